#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/global_objects.h"
#include "app/main_globals.h"
#include "data/game_settings.h"
#include "data/scratch_folder.h"
#include "picture/scene_control.h"
#include "platform/files.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

TEST(RuntimeStartup, WrittenGameStartsRunsItsEventsAndWritesGameIniAtShutdown) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.frameRate = 30;
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path(), "Test_Of_Main"), 0);
    EXPECT_EQ(g_isTestPlay, 1);
    EXPECT_EQ(g_frameStep, 2);
    EXPECT_EQ(g_exeFolder, std::filesystem::canonical(folder.path()).string() + "/");
    harness.stepFrames(3);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(harness.number(2000000), 1);
    EXPECT_EQ(harness.number(2000001), 42);
    EXPECT_EQ(harness.number(2000002), 50);

    // A return to the title re-creates the game state: the opening event runs again from fresh values.
    g_sceneControl.g_sceneState = 0;
    harness.stepFrames(2);
    EXPECT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(harness.number(2000001), 42);
    harness.stop();

    std::string ini;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", ini));
    EXPECT_EQ(ini.rfind("Start=0\r\n", 0), 0u);
}

}  // namespace
