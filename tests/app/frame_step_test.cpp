// A game folder written by the fixture writers runs frame after frame headless; an error in its event
// is reported, logged with its location, and the game goes on.
#include "app/frame_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/main_globals.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/scratch_folder.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "runner/runner_links.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/data_writers/common_event_writer.h"
#include "support/data_writers/map_writer.h"
#include "support/event_builder.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"
#include "support/screen_globals.h"
#include "uitext/ui_text.h"

namespace {

TEST(FrameStep, AGameRunsHeadlessAndItsEventErrorsAreLogged) {
    TempGameFolder folder;
    SavedScreenGlobals screenGlobals;
    ASSERT_TRUE(platform::startGraphics(320, 240));
    g_screenWidth = 320;
    g_screenHeight = 240;
    g_screenScale = 1;
    g_tileSize = 16;
    int previousLanguage = g_uiLanguage;
    g_uiLanguage = 0;

    // Common event 0 reads a cell of a user database type that does not exist; it is reserved for the
    // main runner on the second frame.
    CommonEvent event;
    event.commands = EventListBuilder().add(121, {2000000, 1300000000 + 50 * 1000000, 0, 0}).add(0).build();
    event.commands.back().args = {-1};
    std::filesystem::create_directories(folder.path() + "Data/BasicData");
    ASSERT_TRUE(writeCommonEventFile(folder.path() + "Data/BasicData/CommonEvent.dat", {event}));
    // The first frame transfers the player onto map 0.
    std::filesystem::create_directories(folder.path() + "Data/MapData");
    ASSERT_TRUE(writeMapFile(folder.path() + "Data/" + mapFileNameFor(0), MapData{}));
    g_systemDatabase = Database();
    addMapSettingsType(g_systemDatabase, {mapFileNameFor(0)});

    g_sceneControl.g_sceneState = 1;
    g_resetRequested = true;  // the restart refresh loads the common events
    struct Pacing {           // the frame loop's pacing record as the step sees it
        bool drawThisFrame = false;
        float skipAccumulator = 0.5f;
        bool previousStepDrew = false;
    } pacing;
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 1) g_reservedCommonEvent = 0;
        pacing.drawThisFrame = frame % 2 == 0;
        runMapSceneFrameFor(pacing);
        ASSERT_EQ(g_sceneControl.g_sceneState, 1) << frame;
        EXPECT_EQ(pacing.previousStepDrew, pacing.drawThisFrame);
    }
    EXPECT_EQ(g_commonEvents.size(), 1u);
    std::string log = folder.readFile("Game_ErrorLog.txt");
    EXPECT_NE(log.find("--------------------\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("コモンEv 0"), std::string::npos) << log;

    EXPECT_EQ(g_mapState.mapId, 0);
    g_uiLanguage = previousLanguage;
    g_sceneControl.g_sceneState = 0;
    g_systemDatabase = Database();
    g_mapState = Game_MapState();
    platform::stopGraphics();
}

// A transition with its wait flag holds the runner until SceneControl::draw ends it. The drawing
// countdown runs one frame step ahead of the transition's remaining frames, so at frame step 1 the
// command after a waited transition of n frames runs n frames (system value 28) after it started; a
// transfer adds its own frame.
TEST(FrameStep, AWaitedTransitionHoldsTheRunnerForItsFrames) {
    constexpr int32_t kStart = 2000001;
    constexpr int32_t kEnd = 2000002;
    constexpr int32_t kFrameCounter = 9000028;  // system value 28: the frame steps so far
    constexpr int32_t kWaitFlag = 1 << 16;
    struct Case {
        const char* name;
        int frameRate;
        int frames;
        std::vector<int> commands;  // 161, 162, or 130 for a transfer that starts the transition
        int32_t expectedWait;
    } cases[] = {
        {"162 of 10 frames", 60, 10, {162}, 10},
        {"161 then 162 of 6 frames", 60, 6, {161, 162}, 6},
        {"transfer with its transition of 8 frames", 60, 8, {130}, 9},
        {"162 of 10 frames at frame step 2", 30, 10, {162}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        GameFolderPlan plan;
        plan.frameRate = c.frameRate;
        EventListBuilder opening;
        opening.add(121, {2000000, 1, 0, 0});
        opening.add(160, {-1, c.frames | kWaitFlag});  // a plain fade that the runner waits for
        opening.add(121, {kStart, kFrameCounter, 0, 0});
        for (int code : c.commands) {
            if (code == 130)
                opening.add(130, {-1, 2, 3, -1, 0x10});  // the player within the map, with the transition
            else
                opening.add(code, {});
        }
        opening.add(121, {kEnd, kFrameCounter, 0, 0});
        plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
        ASSERT_TRUE(writeGameFolder(folder.path(), plan));

        RuntimeHarness harness;
        ASSERT_EQ(harness.start(folder.path()), 0);
        {
            MapSceneFrames frames;
            for (int frame = 0; frame < 40 && harness.number(kEnd) == 0; ++frame) harness.stepFrames(1);
            ASSERT_EQ(harness.sceneState(), 1);
            EXPECT_EQ(g_sceneControl.transitionRunning, 0);
            EXPECT_GT(harness.number(kStart), 0);
            EXPECT_EQ(harness.number(kEnd) - harness.number(kStart), c.expectedWait);
        }
        harness.stop();
    }
}

}  // namespace
