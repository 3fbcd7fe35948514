// A game folder written by the fixture writers runs frame after frame headless; an error in its event
// is reported, logged with its location, and the game goes on.
#include "app/frame_step.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/main_globals.h"
#include "data/common_event.h"
#include "data/database.h"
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

}  // namespace
