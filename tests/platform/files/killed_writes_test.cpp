// A writer killed between naming its temporary file and the rename leaves that file behind: the next
// start (for the game folder and "Save") or the run's first write into its folder removes it, for
// every kind of write and every name length a folder takes, while the temporary of a writer that
// still lives (another process, or this one half way through a write) stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "platform/files/exclusive_file.h"
#include "platform/files/files.h"
#include "platform/files/temporary_files.h"
#include "support/temp_folder_test.h"

namespace {

using Step = platform::AtomicWriteStep;

// What a child process does at the chosen step: dies there, or (with a pipe to tell the parent) says
// it has arrived and waits to be killed, holding its temporary file.
Step g_stopAt = Step::TemporaryNamed;
int g_arrivedPipe = -1;
void stopAtStep(Step step) {
    if (step != g_stopAt) return;
    if (g_arrivedPipe < 0) raise(SIGKILL);
    const char arrived = 1;
    if (write(g_arrivedPipe, &arrived, 1) != 1) raise(SIGKILL);
    for (;;) pause();
}

// A name of the given length in bytes, of Japanese characters as a Windows-made game gives them,
// padded with "x" before the ".txt".
std::string nameOfBytes(size_t bytes) {
    std::string name;
    while (name.size() + 3 + 4 <= bytes) name += "\xE6\x9B\xB8";  // "書"
    name.append(bytes - 4 - name.size(), 'x');
    return name + ".txt";
}

struct Back {
    ~Back() {
        platform::setAtomicWriteObserver(nullptr);
        platform::useNamedTemporaryFilesForTests(false);
        platform::refuseReadOnlyLocksForTests(false);
    }
};

class KilledWrites : public TempFolderTest {
  protected:
    std::vector<std::string> temporaries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the write in a child process stopped at the step: killed there, or left alive there (its pid
    // given back, 0 when it was killed). The temporary it leaves in the folder is given too.
    pid_t stopWriterAt(Step step, bool staysAlive, const std::function<bool()>& writeFile,
                       const std::string& folder, std::string& temporary) {
        const std::vector<std::string> before = temporaries(folder);
        int arrived[2] = {-1, -1};
        if (staysAlive) {
            EXPECT_EQ(pipe(arrived), 0);
        }
        const pid_t child = fork();
        if (child == 0) {
            if (staysAlive) close(arrived[0]);
            g_stopAt = step;
            g_arrivedPipe = staysAlive ? arrived[1] : -1;
            platform::setAtomicWriteObserver(stopAtStep);
            writeFile();
            _exit(1);  // the step was never reached
        }
        EXPECT_GT(child, 0);
        if (staysAlive) {
            close(arrived[1]);
            char byte = 0;
            EXPECT_EQ(::read(arrived[0], &byte, 1), 1) << "the writer did not reach its step";
            close(arrived[0]);
        } else {
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer did not reach its step";
        }
        std::vector<std::string> left;
        for (const std::string& name : temporaries(folder))
            if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
        EXPECT_EQ(left.size(), 1u);
        temporary = left.empty() ? std::string() : left.front();
        EXPECT_LE(temporary.size(), 255u);
        return staysAlive ? child : 0;
    }

    static void endWriter(pid_t child) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
};

// The sweep that follows: the next start's for the game folder and "Save", the next write's elsewhere.
void sweepAsANewRunWould(const std::string& folder) {
    platform::startTemporarySweeps();
    if (folder.empty()) {
        platform::removeStaleTemporaryFilesInGameFolder("");
    } else if (folder == "Save") {
        platform::removeStaleTemporaryFilesInGameFolder("Save");
    } else {
        ASSERT_TRUE(platform::writeFileInGameFolder(folder + "/other.txt", "other"));
        platform::waitForTemporarySweepsForTests();
    }
}

TEST_F(KilledWrites, ATemporaryAKilledWriterNamedGoesAtTheNextStartOrWriteWhileALiveWritersStays) {
    ScopedGameFolder game(root_);
    write("source.bin", "copied");
    Back back;
    struct Case {
        const char* kind;
        std::string folder;  // "" for the game folder
        size_t nameBytes;
        bool (*writeFile)(const std::string& path);
        bool unnamedToo;  // whether it has a temporary name where temporaries start unnamed
    };
    const Case cases[] = {
        {"command write", "Data", 255, [](const std::string& p) { return platform::writeFileInGameFolder(p, "new"); },
         true},
        {"command write", "", 20, [](const std::string& p) { return platform::writeFileInGameFolder(p, "new"); },
         true},
        {"copy", "Copies", 254, [](const std::string& p) { return platform::copyFileInGameFolder("source.bin", p); },
         true},
        {"save", "Save", 253, [](const std::string& p) { return platform::writeFileAtomicInGameFolder(p, "new"); },
         true},
        {"new file", "Shots", 255,
         [](const std::string& p) {
             const std::string folder = p.substr(0, p.find('/'));
             const std::string name = p.substr(p.find('/') + 1);
             std::string written;
             return platform::writeNewFileInGameFolder(
                 folder, [&](int attempt) { return attempt == 0 ? name : std::string(); }, "new", written);
         },
         false},
    };
    for (const bool named : {false, true}) {
        platform::useNamedTemporaryFilesForTests(named);
        // Named from the start, a temporary is left by a writer killed once it is filled.
        const Step step = named ? Step::TemporaryFilled : Step::TemporaryNamed;
        for (const Case& c : cases) {
            if (!named && !c.unnamedToo) continue;
            SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.nameBytes) + " bytes in \"" + c.folder +
                         (named ? "\", named temporaries" : "\""));
            const std::string prefix = c.folder.empty() ? std::string() : c.folder + "/";
            const std::string path = prefix + nameOfBytes(c.nameBytes);
            if (!c.folder.empty()) std::filesystem::create_directories(root_ + c.folder);
            if (c.unnamedToo) write(path, "old");
            // The folder is swept for this run first, so that the writers, which inherit that, do not
            // sweep it themselves.
            sweepAsANewRunWould(c.folder);
            const auto writeFile = [&] { return c.writeFile(path); };

            std::string killed;
            std::string live;
            stopWriterAt(step, false, writeFile, c.folder, killed);
            const pid_t liveWriter = stopWriterAt(step, true, writeFile, c.folder, live);
            ASSERT_GT(liveWriter, 0);
            sweepAsANewRunWould(c.folder);
            EXPECT_EQ(temporaries(c.folder), std::vector<std::string>{live});
            endWriter(liveWriter);
            sweepAsANewRunWould(c.folder);
            EXPECT_EQ(temporaries(c.folder), std::vector<std::string>());
            if (c.unnamedToo) {
                EXPECT_EQ(read(path), "old");
            }
        }
    }
}

// A sweep that meets a write of this very process half way leaves its temporary alone, and the write
// ends whole; files that only look like temporaries (without the program's check) stay in a folder
// that the game's commands write.
bool g_sweepInside = false;
void sweepWhenNamed(Step step) {
    if (step != Step::TemporaryNamed || !g_sweepInside) return;
    g_sweepInside = false;
    platform::startTemporarySweeps();
    EXPECT_TRUE(platform::writeFileInGameFolder("Data/other.txt", "other"));
    platform::waitForTemporarySweepsForTests();
}

TEST_F(KilledWrites, TheSweepLeavesThisProcesssWriteInProgressAndFilesOfTheGame) {
    ScopedGameFolder game(root_);
    write("Data/file.txt", "old");
    write("Data/game.tmp-12345", "the game's own");
    write("Data/file.txt.tmp-01234567890123456789", "the game's own too");
    Back back;
    platform::setAtomicWriteObserver(sweepWhenNamed);
    g_sweepInside = true;
    ASSERT_TRUE(platform::writeFileInGameFolder("Data/file.txt", "new"));
    EXPECT_FALSE(g_sweepInside);
    EXPECT_EQ(read("Data/file.txt"), "new");
    EXPECT_EQ(read("Data/other.txt"), "other");
    EXPECT_EQ(temporaries("Data"),
              (std::vector<std::string>{"file.txt.tmp-01234567890123456789", "game.tmp-12345"}));
}

// A child process opens the file as a download's temporary is opened and writes part of a body: then
// it is killed (0 given back), or stays alive holding the file (its pid given back).
pid_t openExclusiveInChild(const std::string& path, bool staysAlive) {
    int arrived[2] = {-1, -1};
    EXPECT_EQ(pipe(arrived), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(arrived[0]);
        platform::ExclusiveWriteFile file;
        if (file.open(path) != 0 || !file.write("part of a body")) _exit(1);
        const char byte = 1;
        if (::write(arrived[1], &byte, 1) != 1 || !staysAlive) raise(SIGKILL);
        for (;;) pause();
    }
    EXPECT_GT(child, 0);
    close(arrived[1]);
    char byte = 0;
    EXPECT_EQ(::read(arrived[0], &byte, 1), 1) << "the writer did not open " << path;
    close(arrived[0]);
    if (staysAlive) return child;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return 0;
}

// A download's temporary file ("<file>_tmp") that a killed run left is removed at the next start with
// the mark that shows it is the program's, whatever its name's length, and whether the sweep's lock
// needs the file opened for writing (as over NFS) or not; one that a live writer holds stays. The
// game's own files of such names stay: empty flags, a finished download's kept body. The file that
// stood at the name before the download took it was not written into: its other name outside the game
// folder keeps its bytes.
TEST_F(KilledWrites, ADownloadsTemporaryGoesWithItsMarkAndTheGamesFilesOfSuchNamesStay) {
    // Long names whose temporaries' stems are cut to whole characters: at a character's end, and (one
    // byte ahead) inside one, which shortens the stem.
    const std::vector<std::string> longNames = {nameOfBytes(236) + "_tmp", "x" + nameOfBytes(235) + "_tmp"};
    const std::vector<std::string> games = {"flag_tmp", "level_tmp3", "news.txt_tmp", "Save/mine.tmp-5"};
    for (const std::string& name : games) write("game/" + name, name == "news.txt_tmp" ? "a kept body" : "");
    ScopedGameFolder game(root_ + "game");
    Back back;
    const auto marks = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "game"))
            if (entry.path().filename().string().find(".own-") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    };
    for (const bool nfsLocks : {false, true}) {
        SCOPED_TRACE(nfsLocks ? "locks as over NFS" : "local locks");
        platform::refuseReadOnlyLocksForTests(nfsLocks);
        write("outside/linked.bin", "the outside name's bytes");
        ASSERT_EQ(link((root_ + "outside/linked.bin").c_str(), (root_ + "game/old.bin_tmp").c_str()), 0);

        openExclusiveInChild("old.bin_tmp", false);
        for (const std::string& longName : longNames) openExclusiveInChild(longName, false);
        const pid_t live = openExclusiveInChild("live.bin_tmp", true);
        ASSERT_GT(live, 0);
        EXPECT_EQ(read("game/old.bin_tmp"), "part of a body");
        EXPECT_EQ(read("outside/linked.bin"), "the outside name's bytes");
        EXPECT_EQ(marks().size(), 4u);

        platform::startTemporarySweeps();
        EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder(""), 6);
        EXPECT_FALSE(std::filesystem::exists(root_ + "game/old.bin_tmp"));
        for (const std::string& longName : longNames)
            EXPECT_FALSE(std::filesystem::exists(root_ + "game/" + longName)) << longName.size();
        EXPECT_EQ(read("game/live.bin_tmp"), "part of a body");
        EXPECT_EQ(marks().size(), 1u);
        endWriter(live);
        platform::startTemporarySweeps();
        EXPECT_EQ(platform::removeStaleTemporaryFilesInGameFolder(""), 2);
        EXPECT_FALSE(std::filesystem::exists(root_ + "game/live.bin_tmp"));
        EXPECT_EQ(marks(), std::vector<std::string>());

        for (const std::string& name : games)
            EXPECT_TRUE(std::filesystem::exists(root_ + "game/" + name)) << name;
        EXPECT_EQ(read("game/news.txt_tmp"), "a kept body");
        EXPECT_EQ(read("outside/linked.bin"), "the outside name's bytes");
    }
}

// A download's temporary file goes before its mark: removed whole, it leaves nothing; a writer killed
// between the two (its name gone, the mark still there) leaves the mark alone, which the next start
// removes. A mark names only a download's temporary: one forged beside a player's file (a hard link
// with the program's check, for a short name and for a long one whose mark carries a hash of it)
// takes only itself, and a download's temporary beside a mark that is another file stays.
TEST_F(KilledWrites, ADownloadsTemporaryGoesBeforeItsMarkAndAMarkTakesNothingButItsOwnTemporary) {
    ScopedGameFolder game(root_);
    Back back;
    const auto names = [&] {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            list.push_back(entry.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    {
        platform::ExclusiveWriteFile file;
        ASSERT_EQ(file.open("whole.bin_tmp"), 0);
        ASSERT_TRUE(file.write("a body"));
        EXPECT_EQ(names().size(), 2u);  // the file and its mark
        file.remove();
        EXPECT_EQ(names(), std::vector<std::string>());
    }
    const pid_t child = fork();
    if (child == 0) {
        platform::ExclusiveWriteFile file;
        if (file.open("gone.bin_tmp") != 0 || !file.write("a body")) _exit(1);
        if (unlink((root_ + "gone.bin_tmp").c_str()) != 0) _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(names().size(), 1u);  // the mark alone

    // Forged marks: a file made under a mark's name for the target, then replaced by a hard link.
    const int folder = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto forgeMark = [&](const std::string& target, const std::string& linkedTo) {
        std::string mark;
        const int made = platform::createNamedTemporary(folder, target, mark, platform::CheckedName::Mark);
        ASSERT_GE(made, 0);
        close(made);
        ASSERT_EQ(unlinkat(folder, mark.c_str(), 0), 0);
        ASSERT_EQ(linkat(folder, linkedTo.c_str(), folder, mark.c_str(), 0), 0);
    };
    const std::string longName = nameOfBytes(240);
    const std::vector<std::string> players = {"player.txt", longName, "other.bin_tmp"};
    for (const std::string& name : players) write(name, "the player's own");
    forgeMark("player.txt", "player.txt");
    forgeMark(longName, longName);
    write("stray.bin", "another file");
    forgeMark("other.bin_tmp", "stray.bin");
    ASSERT_EQ(names().size(), 8u);

    platform::startTemporarySweeps();
    platform::removeStaleTemporaryFilesInGameFolder("");
    close(folder);
    std::vector<std::string> left = players;
    left.push_back("stray.bin");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(), left);
    for (const std::string& name : players) EXPECT_EQ(read(name), "the player's own") << name;
}

}  // namespace
// What a second name with the program's check (a mark) takes with it, when another program makes one
// (the check is worked out from the name) and hard-links a player's file under it: the file at the name
// the mark was made for, where that name is a download temporary's ("<file>_tmp" and up to ten digits),
// and nothing of any other name. The mark itself always goes.
TEST_F(KilledWrites, AForgedMarkTakesAFileOnlyAtADownloadTemporarysName) {
    ScopedGameFolder game(root_);
    Back back;
    const int folder = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        {"x_tmp", true},         {"x_tmp123", true},          {"Save_tmp", true},   {"x_tmp0123456789", true},
        {"_tmp", false},         {"x_tmp01234567890", false}, {"x_tmp.txt", false}, {"x_tmpa", false},
        {"notes.tmp-12", false}, {"flag_TMP", false},
    };
    for (const Case& c : cases) {
        write(c.name, "the player's own");
        std::string mark;
        const int made = platform::createNamedTemporary(folder, c.name, mark, platform::CheckedName::Mark);
        ASSERT_GE(made, 0) << c.name;
        close(made);
        ASSERT_EQ(unlinkat(folder, mark.c_str(), 0), 0);
        ASSERT_EQ(linkat(folder, c.name, folder, mark.c_str(), 0), 0) << c.name;
    }
    platform::startTemporarySweeps();
    platform::removeStaleTemporaryFilesInGameFolder("");
    close(folder);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (!c.taken) expected.push_back(c.name);
        EXPECT_EQ(platform::isMarkableName(c.name), c.taken) << c.name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

