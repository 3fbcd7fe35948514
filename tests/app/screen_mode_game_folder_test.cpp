// A game switching the screen mode back and forth keeps its game folder's place: each switch rebuilds
// the graphics, and nothing else; what stands at the game folder's path meanwhile is never looked at,
// and the current folder is never the game folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../data/scratch_folder.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "app/system_keys.h"
#include "support/event_builder.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kDone = 2000000;
constexpr int32_t kScreenMode = 9000138;  // the system value: 0 a window, 2 full screen
constexpr int32_t kString = 3000000;      // string variable 0
constexpr int32_t StringOperation(int operation) {
    return operation << 8;  // the source is the command's own text
}

// Steps frames until the opening is done: a frame whose commands pass the frame's time budget (each
// switch rebuilds the graphics, slow on a busy machine) ends early, and the opening goes on in the next.
void stepUntilDone(RuntimeHarness& harness) {
    for (int frame = 0; frame < 200 && harness.number(kDone) != 1; ++frame) harness.stepFrames(1);
}

TEST(ScreenModeGameFolder, SwitchesBackAndForthKeepTheGameFoldersPlace) {
    ScratchFolder game;
    EventListBuilder opening;
    for (int round = 0; round < 12; ++round) {
        opening.add(121, {kScreenMode, 2, 0, 0});
        opening.add(121, {kScreenMode, 0, 0, 0});
    }
    opening.add(121, {kDone, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(game.path()), 0);
    const std::string* const folder = &platform::gameFolder();
    const std::string kept = *folder;
    const int descriptor = platform::gameFolderDescriptor();
    const std::string startedIn = platform::currentFolder();
    stepUntilDone(harness);
    ASSERT_EQ(harness.number(kDone), 1);
    EXPECT_EQ(harness.number(kScreenMode), 0);
    EXPECT_EQ(&platform::gameFolder(), folder);
    EXPECT_EQ(platform::gameFolder(), kept);
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
    EXPECT_EQ(platform::currentFolder(), startedIn);
    harness.stop();
}

// Another program renames the game folder away and puts a link to a folder outside at its path. The game
// then has its graphics rebuilt (a screen-mode switch by the system value, or a restore of the window or
// the graphics), reads a file, writes "w.txt" and "Sub/w.txt" and makes an error report: everything is
// read from and written into the game folder where it now lies, and the folder outside stays as it was.
TEST(ScreenModeGameFolder, AGameFolderSwappedForALinkIsNotTakenByARestore) {
    namespace fs = std::filesystem;
    for (const bool bySystemValue : {true, false}) {
        SCOPED_TRACE(bySystemValue ? "screen-mode switch" : "graphics restore");
        ScratchFolder scratch;
        const std::string game = scratch / "game", moved = scratch / "game.moved", outside = scratch / "outside";
        EventListBuilder opening;
        if (bySystemValue) {
            opening.add(121, {kScreenMode, 2, 0, 0});
            opening.add(121, {kScreenMode, 0, 0, 0});
        }
        opening.add(122, {kString + 1, StringOperation(5), 0}, {"Data/note.txt"});
        opening.add(122, {kString + 2, StringOperation(0), 0}, {"written"});
        opening.add(122, {kString + 2, StringOperation(6), 0}, {"w.txt"});
        opening.add(122, {kString + 2, StringOperation(6), 0}, {"Sub/w.txt"});
        opening.add(121, {kDone + 1, 1300000000 + 50 * 1000000, 0, 0});  // a database type that does not exist
        opening.add(121, {kDone, 1, 0, 0});
        GameFolderPlan plan;
        plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
        ASSERT_TRUE(writeGameFolder(game, plan));
        scratch.write("game/Data/note.txt", "inside");
        fs::create_directories(game + "/Sub");
        scratch.write("outside/Data/note.txt", "outside");
        fs::create_directories(outside + "/Sub");
        ReportCapture capture;
        RuntimeHarness harness;
        ASSERT_EQ(harness.start(game), 0);
        const int descriptor = platform::gameFolderDescriptor();
        fs::rename(game, moved);
        fs::create_directory_symlink(outside, game);
        if (!bySystemValue) onGraphicsRestored();
        stepUntilDone(harness);
        ASSERT_EQ(harness.number(kDone), 1);
        EXPECT_EQ(harness.text(kString + 1), "inside");
        EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
        struct stat current, real;
        ASSERT_EQ(stat(".", &current), 0);
        ASSERT_EQ(stat(moved.c_str(), &real), 0);
        EXPECT_FALSE(current.st_dev == real.st_dev && current.st_ino == real.st_ino);
        harness.stop();
        for (const char* name : {"w.txt", "Sub/w.txt"}) {
            std::ifstream in(moved + "/" + name, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "written")
                << name;
        }
        EXPECT_TRUE(fs::exists(moved + "/Game_ErrorLog.txt"));
        // The folder outside holds what it held: its note and an empty "Sub".
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(outside), fs::recursive_directory_iterator()), 3);
    }
}

}  // namespace
