// What a start removes of what killed runs left in the game folder and in "Save" (the temporary files
// of their writes and downloads, told by the program's check), and what it leaves: every file of the
// game or the player, whatever its name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/scratch_folder.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/files.h"
#include "support/runtime_harness.h"

namespace {

void killOnceFilled(platform::AtomicWriteStep step) {
    if (step == platform::AtomicWriteStep::TemporaryFilled) raise(SIGKILL);
}

// Runs the write in a child process; true when the child was killed in it.
bool killedInChild(const std::function<void()>& write) {
    const pid_t child = fork();
    if (child == 0) {
        write();
        _exit(1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

// The names below the folder (its own and those of "Save"), relative to it.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string sub : {"", "Save/"})
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/" + sub))
            names.push_back(sub + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StartUpLeftovers, AStartRemovesWhatKilledRunsLeftAndNothingOfTheGamesOrThePlayers) {
    ScratchFolder folder;
    ASSERT_TRUE(writeGameFolder(folder.path(), GameFolderPlan()));
    // Files of the player and of the game with names like those of temporaries: a named save, a
    // string write, a picture, empty flags, a finished download's kept body, a copy of the settings.
    const std::vector<std::string> theirs = {
        "Save/mine.tmp-5", "Save/notes.tmp-12", "Save/photo.png.tmp-2024", "flag_tmp",
        "level_tmp3",      "news.txt_tmp",      "Game.ini.tmp-7"};
    for (const std::string& name : theirs) folder.write(name, name == "flag_tmp" ? "" : "their own");
    folder.write("Save/SaveData01.sav", "old");
    const std::vector<std::string> before = namesIn(folder.path());

    // Killed runs: a save and the settings killed half way through their replacement (with temporaries
    // named from the start, as on a file system without unnamed files), and a download killed while it
    // wrote its temporary file.
    struct Back {
        ~Back() { platform::useNamedTemporaryFilesForTests(false); }
    } back;
    platform::useNamedTemporaryFilesForTests(true);
    const auto killedReplacing = [](const char* path, const char* bytes) {
        return killedInChild([=] {
            platform::setAtomicWriteObserver(killOnceFilled);
            platform::writeFileAtomicInGameFolder(path, bytes);
        });
    };
    ASSERT_TRUE(killedReplacing("Save/SaveData01.sav", "new"));
    ASSERT_TRUE(killedReplacing("Game.ini", "[Game]\r\n"));
    ASSERT_TRUE(killedInChild([] {
        platform::ExclusiveWriteFile file;
        if (file.open("big.bin_tmp") == 0 && file.write("part of a body")) raise(SIGKILL);
    }));
    platform::useNamedTemporaryFilesForTests(false);
    std::vector<std::string> left;
    for (const std::string& name : namesIn(folder.path()))
        if (!std::binary_search(before.begin(), before.end(), name)) left.push_back(name);
    // Two temporaries of replacements, the download's file and its mark.
    ASSERT_EQ(left.size(), 4u);
    EXPECT_TRUE(std::find(left.begin(), left.end(), "big.bin_tmp") != left.end());

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    for (const std::string& name : left) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : theirs) {
        std::string bytes;
        EXPECT_TRUE(platform::readFile(folder / name, bytes)) << name;
        EXPECT_EQ(bytes, name == "flag_tmp" ? "" : "their own") << name;
    }
    std::string save;
    EXPECT_TRUE(platform::readFile(folder / "Save/SaveData01.sav", save));
    EXPECT_EQ(save, "old");
    harness.stop();
}

}  // namespace
