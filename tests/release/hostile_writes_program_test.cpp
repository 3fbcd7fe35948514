// The shipped program on a game folder that lays traps for the files the program writes: the
// screenshot command aimed at a named pipe and at a link leading out of the folder, temporary files
// that killed saves and downloads left behind, and a file-size limit smaller than a save. The program
// runs its frames and ends by itself; nothing outside the folder changes, the pipe is left as it was,
// and the leftovers are gone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../data/scratch_folder.h"
#include "platform/files/files.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

namespace fs = std::filesystem;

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
    game.write("Save/SaveData01.sav.tmp-1234567", std::string(4096, 's'));
    game.write("Game.ini.tmp-42", "Start=1\r\n");
    // Downloads' temporary files: one that a killed run left empty, one kept with its body.
    game.write("news.txt_tmp", "");
    game.write("news.txt_tmp2", "");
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
    EXPECT_FALSE(fs::exists(game / "Save/SaveData01.sav.tmp-1234567"));
    EXPECT_FALSE(fs::exists(game / "Game.ini.tmp-42"));
    EXPECT_FALSE(fs::exists(game / "news.txt_tmp"));
    EXPECT_FALSE(fs::exists(game / "news.txt_tmp2"));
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
