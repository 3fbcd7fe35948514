// The files the game's commands write are replaced whole through a temporary file without waiting for
// the disk (saves and "Game.ini" are still flushed), and a rewritten file keeps its owner, group and
// mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "support/other_appender.h"
#include "support/small_disk.h"
#include "support/temp_folder_test.h"

namespace {

class FileWrites : public TempFolderTest {
  protected:
    struct stat info(const std::string& relative) {
        struct stat result {};
        EXPECT_EQ(lstat((root_ + relative).c_str(), &result), 0) << relative;
        return result;
    }
    // The names in the folder that are not the given ones: temporaries left behind.
    std::vector<std::string> others(const std::string& folder, std::initializer_list<std::string> expected) {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(root_ + folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) result.push_back(name);
        }
        return result;
    }
};

TEST_F(FileWrites, CommandWritesFlushNothingWhileSavesAndSettingsDo) {
    ScopedGameFolder game(root_);
    write("Data/old.txt", "old");
    write("Save/keep", "");
    struct UnnamedBack {
        ~UnnamedBack() { platform::useNamedTemporaryFilesForTests(false); }
    } unnamedBack;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        platform::useNamedTemporaryFilesForTests(named);
        const std::uint64_t start = platform::diskFlushes();
        const std::uint64_t startHere = platform::diskFlushesOnThisThread();
        ASSERT_TRUE(platform::writeFileInGameFolder("Data/log.txt", "one"));
        ASSERT_TRUE(platform::writeFileInGameFolder("data/OLD.txt", "new"));
        ASSERT_TRUE(platform::copyFileInGameFolder("Data/old.txt", "Data/copy.txt"));
        ASSERT_TRUE(platform::writeTextFileCrLf("Data/text.txt", "a\n", false));
        EXPECT_EQ(platform::diskFlushes() - start, 0u);
        // Read back at once, under the names written.
        EXPECT_EQ(read("Data/old.txt"), "new");
        EXPECT_EQ(read("Data/copy.txt"), "new");
        EXPECT_EQ(read("Data/text.txt"), "a\r\n");

        // A save and the settings: the file and its folder, each.
        ASSERT_TRUE(platform::writeFileAtomicInGameFolder("Save/Save01.sav", "save"));
        ASSERT_TRUE(platform::writeTextFileCrLf("Game.ini", "[Game]\n", true));
        EXPECT_EQ(platform::diskFlushes() - start, 4u);
        EXPECT_EQ(others("Data", {"old.txt", "log.txt", "copy.txt", "text.txt"}), std::vector<std::string>());
        EXPECT_EQ(others("Save", {"keep", "Save01.sav"}), std::vector<std::string>());
        // Another thread's save counts in all, not for this thread.
        std::thread([] {
            EXPECT_TRUE(platform::writeFileAtomicInGameFolder("Save/Save01.sav", "other"));
        }).join();
        EXPECT_EQ(platform::diskFlushes() - start, 6u);
        EXPECT_EQ(platform::diskFlushesOnThisThread() - startHere, 4u);
    }
}

// Without the flush the replacement is still whole: a write that fails half way (on a full disk, or
// at a file-size limit) leaves the old file and no temporary.
TEST_F(FileWrites, AnUnflushedWriteThatFailsLeavesTheOldFileWhole) {
    ScopedGameFolder game(root_);
    std::filesystem::create_directory(root_ + "full");
    SmallDisk disk(root_ + "full");
    write("full/big.txt", "old");
    disk.fill(1000);
    const bool written = platform::writeFileInGameFolder("full/big.txt", std::string(5000, 'x'));
    disk.empty();
    EXPECT_FALSE(written);
    EXPECT_EQ(read("full/big.txt"), "old");
    EXPECT_EQ(others("full", {"big.txt"}), std::vector<std::string>());
}

TEST_F(FileWrites, ARewrittenFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScopedGameFolder game(root_);
    write("source.bin", "copied");
    struct Case {
        const char* name;
        mode_t mode;
        bool (*rewrite)(const std::string& name);
    } cases[] = {
        {"command.txt", 0600,
         [](const std::string& name) { return platform::writeFileInGameFolder(name, "new"); }},
        {"save.sav", 0640,
         [](const std::string& name) { return platform::writeFileAtomicInGameFolder(name, "new"); }},
        {"copy.bin", 0604,
         [](const std::string& name) { return platform::copyFileInGameFolder("source.bin", name); }},
        // The set-user and set-group bits, which a change of owner clears, are given back.
        {"tool", 06755, [](const std::string& name) { return platform::writeFileInGameFolder(name, "new"); }},
    };
    for (const Case& c : cases) {
        write(c.name, "old");
        ASSERT_EQ(chown((root_ + c.name).c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod((root_ + c.name).c_str(), c.mode), 0);
        ASSERT_TRUE(c.rewrite(c.name)) << c.name;
        const struct stat after = info(c.name);
        EXPECT_EQ(after.st_uid, 4321u) << c.name;
        EXPECT_EQ(after.st_gid, 8765u) << c.name;
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.name;
        EXPECT_NE(read(c.name), "old") << c.name;
    }
}

// A process that may not give a file away (another user's file it may write, in a folder open to all)
// still rewrites it: the file becomes its own.
TEST_F(FileWrites, AnOwnerThatCannotBeKeptIsNoError) {
    if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
    ScopedGameFolder game(root_);
    write("shared.txt", "old");
    ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
    ASSERT_EQ(chown((root_ + "shared.txt").c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod((root_ + "shared.txt").c_str(), 0666), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(5555) != 0 || setuid(5555) != 0) _exit(2);
        _exit(platform::writeFileInGameFolder("shared.txt", "theirs") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("shared.txt"), "theirs");
    EXPECT_EQ(info("shared.txt").st_uid, 5555u);
    EXPECT_EQ(info("shared.txt").st_mode & 07777, 0666u);
}

// In a folder open to all with the sticky bit, another user's file that this process may write cannot be
// replaced (the rename over it is refused): a command write or a copy goes into the file itself, cut to
// its new length. Where the file may not be written either, or has other hard links (whose bytes an
// in-place write would change), the write fails and the old bytes stay; so does an append to such a
// linked file, which is never written in place.
TEST_F(FileWrites, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
    ScopedGameFolder game(root_);
    const std::string old = "the old text";
    write("Shared/source.txt", "copied");
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root_ + "Shared").c_str(), 01777), 0);
    enum class Kind { Write, Copy, Append };
    struct Case {
        const char* name;
        mode_t mode;
        Kind kind;
        const char* written;              // null: the write fails
        const char* otherLink = nullptr;  // a second name of the file, in the shared folder
    } cases[] = {
        {"longer.txt", 0666, Kind::Write, "a text longer than the old one"},
        {"shorter.txt", 0666, Kind::Write, "new"},
        {"copy.txt", 0666, Kind::Copy, "copied"},
        {"theirs.txt", 0644, Kind::Write, nullptr},
        {"theirs-copy.txt", 0644, Kind::Copy, nullptr},
        {"linked.txt", 0666, Kind::Write, nullptr, "linked-other.txt"},
        {"linked-log.txt", 0666, Kind::Append, nullptr, "linked-log-other.txt"},
    };
    std::vector<ino_t> inodes;
    for (const Case& c : cases) {
        const std::string path = "Shared/" + std::string(c.name);
        write(path, old);
        ASSERT_EQ(chown((root_ + path).c_str(), 4321, 4321), 0);
        ASSERT_EQ(chmod((root_ + path).c_str(), c.mode), 0);
        inodes.push_back(info(path).st_ino);
        if (c.otherLink) {
            ASSERT_EQ(link((root_ + path).c_str(), (root_ + "Shared/" + c.otherLink).c_str()), 0);
        }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(5555) != 0 || setuid(5555) != 0) _exit(255);
        int written = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string path = "Shared/" + std::string(cases[i].name);
            const char* bytes = cases[i].written ? cases[i].written : "x";
            bool ok = false;
            switch (cases[i].kind) {
                case Kind::Write:
                    ok = platform::writeFileInGameFolder(path, bytes);
                    break;
                case Kind::Copy:
                    ok = platform::copyFileInGameFolder("Shared/source.txt", path);
                    break;
                case Kind::Append:
                    ok = platform::appendFileInGameFolder(path, bytes, "earlier");
                    break;
            }
            if (ok) written |= 1 << i;
        }
        _exit(written);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string path = "Shared/" + std::string(c.name);
        EXPECT_EQ((WEXITSTATUS(status) >> i & 1) != 0, c.written != nullptr) << c.name;
        EXPECT_EQ(read(path), c.written ? c.written : old) << c.name;
        // The same file, its owner and mode untouched.
        EXPECT_EQ(info(path).st_ino, inodes[i]) << c.name;
        EXPECT_EQ(info(path).st_uid, 4321u) << c.name;
        EXPECT_EQ(info(path).st_mode & 07777, c.mode) << c.name;
        if (c.otherLink) {
            EXPECT_EQ(read("Shared/" + std::string(c.otherLink)), old) << c.name;
        }
    }
    EXPECT_EQ(others("Shared",
                     {"source.txt", "longer.txt", "shorter.txt", "copy.txt", "theirs.txt", "theirs-copy.txt",
                      "linked.txt", "linked-other.txt", "linked-log.txt", "linked-log-other.txt"}),
              std::vector<std::string>());
}

// An append goes in whole or not at all: one that a full disk (or the file-size limit) cuts short is
// taken back, the file cut back to what it held before; once there is room, appends go on after it.
TEST_F(FileWrites, AnAppendGoesInWholeOrNotAtAll) {
    ScopedGameFolder game(root_);
    std::filesystem::create_directory(root_ + "full");
    SmallDisk disk(root_ + "full");
    write("full/log.txt", "first\n");
    disk.fill(1000);
    const bool written = platform::appendFileInGameFolder("full/log.txt", std::string(65536, 'x'), "first\n");
    const std::string afterFailure = read("full/log.txt");
    disk.empty();
    EXPECT_FALSE(written);
    EXPECT_EQ(afterFailure, "first\n");
    EXPECT_TRUE(platform::appendFileInGameFolder("full/log.txt", "second\n", "first\n"));
    EXPECT_EQ(read("full/log.txt"), "first\nsecond\n");
}

// Under a file-size limit, beside another program appending to the same file: an append that the
// limit cuts short is taken back only when the file still ends with its own bytes, and only those; the
// other program's lines stay whole whatever comes between them and the game's bytes, and an append
// whose part had to stay says so. One that would pass the limit is not begun.
TEST_F(FileWrites, AnAppendCutShortNeverTakesBackAnotherWritersBytes) {
    ScopedGameFolder game(root_);
    OtherAppender other(root_ + "log.txt");
    if (!other.usable()) GTEST_SKIP() << "the file-size limit cannot be lifted here";
    const std::string start = "first\n";
    const std::string report = std::string(100, 'r') + "\n";
    const std::string before = "other 1 " + std::string(141, 'o') + "\n";  // ends at 156 bytes
    const std::string past = "other 1 " + std::string(241, 'o') + "\n";    // ends past the limit
    const std::string after = "other 2\n";
    struct Case {
        const char* name;
        rlim_t limit;
        std::string before, after;
        bool written, partLeft, begun;
        std::string expected;
    };
    const Case cases[] = {
        {"no other line, room for the report", 1000, "", "", true, false, true, start + report},
        {"the other's line after the game's whole report", 1000, "", after, true, false, true,
         start + report + after},
        {"the game's report cut short at the end: taken back", 200, before, "", false, false, true,
         start + before},
        {"the other's line after the game's cut part: the part stays", 200, before, after, false, true, true,
         start + before + report.substr(0, 44) + after},
        {"the other's line takes the file past the limit: nothing written", 200, past, after, false, false,
         true, start + past},
        {"a report that would pass the limit is not begun", 100, before, after, false, false, false, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("log.txt", start);
        bool partLeft = !c.partLeft;
        bool written = false;
        int error = 0;
        other.run(c.limit, c.before, c.after, [&] {
            written = platform::appendFileInGameFolder("log.txt", report, start, &partLeft);
            error = errno;
        });
        EXPECT_EQ(written, c.written);
        if (!c.written) {
            EXPECT_EQ(error, EFBIG);
        }
        EXPECT_EQ(partLeft, c.partLeft);
        EXPECT_EQ(other.appendsBegun(), c.begun ? 1 : 0);
        EXPECT_EQ(read("log.txt"), c.expected);
    }
}

// An append to a file that shares its file with another name, however large the shared file is, makes
// a new file of what the caller wrote before and the new bytes: nothing of the shared file is read or
// copied, and its other name keeps it as it was.
TEST_F(FileWrites, AnAppendToASharedFileCopiesNoneOfIt) {
    std::filesystem::create_directory(root_ + "game");
    ScopedGameFolder game(root_ + "game");
    write("outside.bin", "outside bytes");
    constexpr off_t kOutsideSize = off_t{512} << 20;  // unwritten past its first bytes
    ASSERT_EQ(truncate((root_ + "outside.bin").c_str(), kOutsideSize), 0);
    const struct stat before = info("outside.bin");
    ASSERT_EQ(link((root_ + "outside.bin").c_str(), (root_ + "game/log.txt").c_str()), 0);

    EXPECT_TRUE(platform::appendFileInGameFolder("log.txt", "new line\n", "this run's line\n"));
    EXPECT_EQ(read("game/log.txt"), "this run's line\nnew line\n");
    EXPECT_EQ(info("game/log.txt").st_nlink, 1u);
    const struct stat after = info("outside.bin");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, kOutsideSize);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::string head(13, '\0');
    std::ifstream(root_ + "outside.bin", std::ios::binary).read(head.data(), 13);
    EXPECT_EQ(head, "outside bytes");
    EXPECT_EQ(others("game", {"log.txt"}), std::vector<std::string>());
}

// The replacement is a new file at the name: a file's other hard links keep the old bytes (writing in
// place would give up the old file whole on a failed write).
TEST_F(FileWrites, AFilesOtherHardLinksKeepTheOldBytes) {
    ScopedGameFolder game(root_);
    write("a.txt", "old");
    ASSERT_EQ(link((root_ + "a.txt").c_str(), (root_ + "b.txt").c_str()), 0);
    ASSERT_TRUE(platform::writeFileInGameFolder("a.txt", "new"));
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_EQ(read("b.txt"), "old");
    EXPECT_EQ(info("b.txt").st_nlink, 1u);
}

// A rewrite takes the place the confined open of its folder reaches and what is at the name as they
// are: only a link at the name has its real path resolved (the file it leads to is replaced, the link
// stays). A folder link inside the game folder is walked by the kernel, not resolved.
TEST_F(FileWrites, OnlyALinkAtTheNameIsResolvedToItsRealPath) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY;
    how.resolve = RESOLVE_BENEATH;
    const long probe = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (probe < 0) GTEST_SKIP() << "the kernel does not confine the walk here";
    close(static_cast<int>(probe));
    ScopedGameFolder game(root_);
    write("Data/log.txt", "old");
    write("Real/kept.txt", "old");
    ASSERT_EQ(symlink("log.txt", (root_ + "Data/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("Real", (root_ + "Linked").c_str()), 0);
    struct Case {
        const char* path;
        const char* file;  // the file that holds the new bytes
        bool resolved;
    };
    for (const Case& c :
         {Case{"Data/log.txt", "Data/log.txt", false}, Case{"Linked/kept.txt", "Real/kept.txt", false},
          Case{"Data/link.txt", "Data/log.txt", true}}) {
        SCOPED_TRACE(c.path);
        const std::uint64_t start = platform::realPathResolutions();
        ASSERT_TRUE(platform::writeFileInGameFolder(c.path, c.path));
        EXPECT_EQ(platform::realPathResolutions() != start, c.resolved);
        EXPECT_EQ(read(c.file), c.path);
    }
    EXPECT_TRUE(S_ISLNK(info("Data/link.txt").st_mode));
    EXPECT_TRUE(S_ISLNK(info("Linked").st_mode));
}

// A name that another writer takes once the new file is filled, before the file takes a name.
std::string g_takenWhileFilled;
void takeNameWhenFilled(platform::AtomicWriteStep step) {
    if (step == platform::AtomicWriteStep::TemporaryFilled && !g_takenWhileFilled.empty())
        std::ofstream(g_takenWhileFilled) << "theirs";
}

// A new file (a screenshot) takes the first of its names at which nothing stands, and never the place
// of what does: a file, a link leading out, a named pipe or a folder. A name another writer takes
// while the file is being written is passed over, not replaced. When every name is taken the write
// fails and leaves nothing behind.
TEST_F(FileWrites, ANewFileTakesTheFirstFreeNameAndReplacesNothing) {
    ScopedGameFolder game(root_);
    write("shots/a.png", "first");
    ASSERT_EQ(symlink("/nonexistent-quorvel-target", (root_ + "shots/a_2.png").c_str()), 0);
    ASSERT_EQ(mkfifo((root_ + "shots/a_3.png").c_str(), 0644), 0);
    std::filesystem::create_directory(root_ + "shots/a_4.png");
    int most = 20;
    const auto names = [&](int attempt) {
        return attempt >= most ? std::string()
               : attempt == 0  ? "a.png"
                               : "a_" + std::to_string(attempt + 1) + ".png";
    };
    struct Back {
        ~Back() {
            platform::useNamedTemporaryFilesForTests(false);
            platform::setAtomicWriteObserver(nullptr);
            g_takenWhileFilled.clear();
        }
    } back;
    int next = 5;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        platform::useNamedTemporaryFilesForTests(named);
        std::string written;
        ASSERT_TRUE(platform::writeNewFileInGameFolder("shots", names, "new", written));
        EXPECT_EQ(written, "a_" + std::to_string(next) + ".png");
        EXPECT_EQ(read("shots/" + written), "new");
        ++next;
        g_takenWhileFilled = root_ + "shots/a_" + std::to_string(next) + ".png";
        platform::setAtomicWriteObserver(takeNameWhenFilled);
        ASSERT_TRUE(platform::writeNewFileInGameFolder("shots", names, "raced", written));
        platform::setAtomicWriteObserver(nullptr);
        EXPECT_EQ(read("shots/a_" + std::to_string(next) + ".png"), "theirs");
        EXPECT_EQ(written, "a_" + std::to_string(next + 1) + ".png");
        EXPECT_EQ(read("shots/" + written), "raced");
        next += 2;
    }
    most = next - 1;
    std::string written = "x";
    errno = 0;
    EXPECT_FALSE(platform::writeNewFileInGameFolder("shots", names, "none", written));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(written, "");

    EXPECT_EQ(read("shots/a.png"), "first");
    EXPECT_TRUE(S_ISLNK(info("shots/a_2.png").st_mode));
    EXPECT_TRUE(S_ISFIFO(info("shots/a_3.png").st_mode));
    EXPECT_TRUE(S_ISDIR(info("shots/a_4.png").st_mode));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "shots")) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>());
}

// Network and FUSE file systems tell a failure to write a file's bytes back at its close. Every write
// closes its new file once before the file takes its name: a failure told there fails the write with
// its error and leaves the old file whole, however the temporary was made. A save's folder whose flush
// fails after the rename fails the save too (the new file then stands at its name); the writes that
// flush nothing are not touched by it.
TEST_F(FileWrites, AFailureToldAtTheCloseLeavesTheOldFileAndFailsTheWrite) {
    ScopedGameFolder game(root_);
    write("source.bin", "copied");
    struct Back {
        ~Back() {
            platform::failWriteBacksForTests(0, 0);
            platform::useNamedTemporaryFilesForTests(false);
        }
    } back;
    struct Case {
        const char* kind;
        bool (*write)(const std::string& path);
    };
    const Case cases[] = {
        {"command write", [](const std::string& p) { return platform::writeFileInGameFolder(p, "new"); }},
        {"save", [](const std::string& p) { return platform::writeFileAtomicInGameFolder(p, "new"); }},
        {"copy", [](const std::string& p) { return platform::copyFileInGameFolder("source.bin", p); }},
        {"emptied", [](const std::string& p) { return platform::emptyFileInGameFolder(p); }},
        {"new file",
         [](const std::string& p) {
             std::string written;
             return platform::writeNewFileInGameFolder(
                 "w", [&](int attempt) { return attempt == 0 ? p.substr(2) + ".new" : std::string(); }, "new",
                 written);
         }},
    };
    for (const bool named : {false, true}) {
        platform::useNamedTemporaryFilesForTests(named);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + (named ? ", named temporaries" : ""));
            write("w/file.txt", "old");
            platform::failWriteBacksForTests(EIO, 0);
            errno = 0;
            EXPECT_FALSE(c.write("w/file.txt"));
            EXPECT_EQ(errno, EIO);
            platform::failWriteBacksForTests(0, 0);
            EXPECT_EQ(read("w/file.txt"), "old");
            EXPECT_EQ(others("w", {"file.txt"}), std::vector<std::string>());
            EXPECT_TRUE(c.write("w/file.txt"));
            std::filesystem::remove(root_ + "w/file.txt.new");
        }
    }
    platform::useNamedTemporaryFilesForTests(false);
    platform::failWriteBacksForTests(0, EIO);
    errno = 0;
    EXPECT_FALSE(platform::writeFileAtomicInGameFolder("w/file.txt", "saved"));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(read("w/file.txt"), "saved");
    EXPECT_TRUE(platform::writeFileInGameFolder("w/file.txt", "command"));
    EXPECT_EQ(read("w/file.txt"), "command");
}

// Emptying a file (a save slot whose save did not load) puts a new empty file at its name: nothing is
// written into the old file, so its other hard links keep its bytes, and a link at the name is
// replaced, its target left as it was.
TEST_F(FileWrites, EmptyingAFileLeavesItsOtherNamesAndALinksTargetAlone) {
    write("outside/linked.sav", "outside");
    write("game/Save/target.dat", "the game's own");
    ScopedGameFolder game(root_ + "game");
    ASSERT_EQ(link((root_ + "outside/linked.sav").c_str(), (root_ + "game/Save/a.sav").c_str()), 0);
    ASSERT_EQ(symlink("target.dat", (root_ + "game/Save/b.sav").c_str()), 0);
    for (const char* name : {"Save/a.sav", "Save/b.sav", "Save/new.sav"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(platform::emptyFileInGameFolder(name));
        EXPECT_EQ(read(std::string("game/") + name), "");
        EXPECT_TRUE(S_ISREG(info(std::string("game/") + name).st_mode));
    }
    EXPECT_EQ(read("outside/linked.sav"), "outside");
    EXPECT_EQ(info("outside/linked.sav").st_nlink, 1u);
    EXPECT_EQ(read("game/Save/target.dat"), "the game's own");
    EXPECT_EQ(others("game/Save", {"a.sav", "b.sav", "new.sav", "target.dat"}), std::vector<std::string>());
}

}  // namespace
