// The shipped program on a game folder that lays traps for the files the program writes: the
// screenshot command aimed at a named pipe and at a link leading out of the folder, temporary files
// that killed saves and downloads left behind, and a file-size limit smaller than a save. The program
// runs its frames and ends by itself; nothing outside the folder changes, the pipe is left as it was,
// the leftovers are gone and the game's own files of like names stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/files.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

namespace fs = std::filesystem;

// A writer of this program killed half way: a child process in the game folder that saves slot 1 and
// dies once its temporary (named from the start) is filled, then opens a download's temporary, writes part of a body and
// dies holding it.
void leaveKilledWritersFiles(const fs::path& game) {
    const pid_t child = fork();
    if (child == 0) {
        if (!platform::setGameFolder(game.string())) _exit(2);
        platform::useNamedTemporaryFilesForTests(true);
        platform::setAtomicWriteObserver([](platform::AtomicWriteStep step) {
            if (step != platform::AtomicWriteStep::TemporaryFilled) return;
            platform::setAtomicWriteObserver(nullptr);
            platform::ExclusiveWriteFile download;
            if (download.open("news.txt_tmp") != 0 || !download.write("part of a body")) _exit(3);
            _exit(0);
        });
        platform::writeFileInGameFolder("Save/SaveData01.sav", std::string(4096, 's'));
        _exit(4);  // the save never named its temporary
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the killed writer ended with " << status;
}

// The names in the folder that carry the program's number and check: temporaries and download marks.
std::vector<std::string> checkedNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_search(name, std::regex("\\.(tmp|own)-[0-9]{20}$"))) names.push_back(name);
    }
    return names;
}

TEST(Program, WritesNeitherFollowALinkOutNorWaitOnAPipeAndKilledSavesLeaveNothing) {
    ScratchFolder game, outside;
    outside.write("target.jpg", "untouched");
    EventListBuilder opening;
    for (const char* name : {"pipe.jpg", "link.jpg", "shot.jpg"}) opening.add(10001, {17}, {name});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    fs::create_symlink(outside / "target.jpg", game / "link.jpg");
    ASSERT_EQ(mkfifo((game / "pipe.jpg").c_str(), 0600), 0);
    fs::create_directories(game / "Save");
    leaveKilledWritersFiles(game.path());
    ASSERT_EQ(checkedNames(game / "Save").size(), 1u);
    ASSERT_EQ(checkedNames(game.path()).size(), 1u);  // the download's mark
    ASSERT_TRUE(fs::exists(game / "news.txt_tmp"));
    // The game's own files, named like temporaries but without the program's check.
    game.write("Save/SaveData02.sav.tmp-1234567", std::string(4096, 's'));
    game.write("Game.ini.tmp-42", "Start=1\r\n");
    game.write("news2.txt_tmp", "");
    game.write("body.bin_tmp", "the body of a finished download");

    ProgramOptions options;
    options.guardSeconds = 300;
    const ProgramOutcome run = runProgram(game.path(), game / "program-output.txt", options);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;

    std::string bytes;
    EXPECT_TRUE(platform::readFile(outside / "target.jpg", bytes));
    EXPECT_EQ(bytes, "untouched");
    EXPECT_TRUE(fs::is_fifo(game / "pipe.jpg"));
    EXPECT_TRUE(platform::readFile(game / "shot.jpg", bytes));
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(checkedNames(game / "Save"), std::vector<std::string>());
    EXPECT_EQ(checkedNames(game.path()), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(game / "news.txt_tmp"));
    EXPECT_FALSE(fs::exists(game / "Save/SaveData01.sav"));
    for (const char* name : {"Save/SaveData02.sav.tmp-1234567", "Game.ini.tmp-42", "news2.txt_tmp"})
        EXPECT_TRUE(fs::exists(game / name)) << name;
    EXPECT_TRUE(platform::readFile(game / "body.bin_tmp", bytes));
    EXPECT_EQ(bytes, "the body of a finished download");
}

// Under a file-size limit smaller than a save, the save fails with its message and the old save stays:
// the signal such a write raises does not end the program, which runs its frames and ends by itself.
TEST(Program, ASaveBeyondTheFileSizeLimitFailsWithItsMessage) {
    ScratchFolder game;
    EventListBuilder opening;
    opening.add(122, {3000001, 0, 0}, {std::string(64 * 1024, 'x')});  // a save of more than 64 KB
    opening.add(220, {0, 1});                                          // save, slot 1
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    game.write("Save/SaveData01.sav", "the old save");

    ProgramOptions options;
    options.guardSeconds = 300;
    options.fileSizeLimit = 16 * 1024;
    const ProgramOutcome run = runProgram(game.path(), game / "program-output.txt", options);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    std::string bytes;
    EXPECT_TRUE(platform::readFile(game / "Save/SaveData01.sav", bytes));
    EXPECT_EQ(bytes, "the old save");
    EXPECT_TRUE(platform::readFile(game / "Game_ErrorLog.txt", bytes));
    EXPECT_NE(bytes.find("ハードディスク容量が足りませんでした"), std::string::npos) << bytes;
    EXPECT_EQ(std::distance(fs::directory_iterator(game / "Save"), fs::directory_iterator()), 1);
}

}  // namespace
