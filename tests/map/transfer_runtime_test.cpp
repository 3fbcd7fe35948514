// The transfer and tone commands in the running game: the opening event moves the player to another
// map under a fade, and the frame steps carry out the map change, the fade and the tone change.
#include <gtest/gtest.h>

#include "data/scratch_folder.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

MapData plainMap(int width, int height) {
    MapData map;
    map.header.width = width;
    map.header.height = height;
    map.resetLayers();
    return map;
}

TEST(TransferRuntime, TheTransferMovesThePlayerToAnotherMapUnderItsTransition) {
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.maps = {plainMap(20, 15), plainMap(30, 20)};
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(160, {-1, 10});              // a plain fade of 10 frames
    opening.add(130, {-1, 12, 9, 1, 0x10});  // the player to tile (12, 9) of map 1, with the fade
    opening.add(121, {2000001, 7, 0, 0});    // runs once the map has changed
    opening.add(151, {50 | (100 << 8) | (200 << 16), 3});  // tone (-127, 0, 255) over 3 frames
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    {
        MapSceneFrames frames;
        harness.stepFrames(1);
        ASSERT_EQ(harness.sceneState(), 1);
        // The command set the transfer; the same frame step carried it out, and the fade runs.
        EXPECT_EQ(g_mapState.mapId, 1);
        EXPECT_EQ(g_mapState.width(), 30);
        EXPECT_EQ(g_player.cellX, 24);
        EXPECT_EQ(g_player.cellY, 18);
        EXPECT_EQ(g_sceneControl.transferPending, 0);
        EXPECT_EQ(g_sceneControl.transitionRunning, 1);
        EXPECT_EQ(g_sceneControl.runningFade, 1);
        EXPECT_EQ(harness.number(2000001), 0);  // the runner waits the transfer's frame

        harness.stepFrames(2);
        EXPECT_EQ(harness.number(2000001), 7);
        EXPECT_EQ(g_gameSystemState.toneTarget[0], -127);
        EXPECT_EQ(g_gameSystemState.toneTarget[2], 255);
        harness.stepFrames(12);
        EXPECT_EQ(g_sceneControl.transitionRunning, 0);
        EXPECT_EQ(g_gameSystemState.toneCurrent[0], -127);
        EXPECT_EQ(g_gameSystemState.toneCurrent[1], 0);
        EXPECT_EQ(g_gameSystemState.toneCurrent[2], 255);
        EXPECT_EQ(g_mapState.mapId, 1);
    }
    harness.stop();
}

TEST(TransferRuntime, ATransitionRunTwiceFadesThroughTheClearedScreen) {
    // A white colour box over the map marks the scene: the first run fades the old screen over a
    // cleared screen, and that cleared screen, not the scene, is what the second run fades out.
    ScratchFolder folder;
    GameFolderPlan plan;
    plan.maps = {plainMap(20, 15)};
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(160, {-1, 4});
    opening.add(151, {0x1000000 | 200 | (200 << 8) | (200 << 16), 1000});
    opening.add(130, {-1, 2, 3, 0, 0x20});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    {
        MapSceneFrames frames;
        auto snapshotPixel = [] {
            int pitch = 0;
            const uint32_t* pixels = platform::imagePixels(g_sceneControl.screenSnapshot, &pitch);
            return pixels ? pixels[100 * pitch + 100] & 0xFFFFFF : 0xDEADu;
        };
        harness.stepFrames(1);
        ASSERT_EQ(g_sceneControl.transitionRunning, 1);
        EXPECT_EQ(g_sceneControl.snapshotRequest, 1);
        int runningFrames = 1;
        while (g_sceneControl.snapshotRequest != 0 && runningFrames < 20) {
            harness.stepFrames(1);
            ++runningFrames;
        }
        EXPECT_EQ(g_sceneControl.snapshotRequest, 0);
        EXPECT_EQ(g_sceneControl.transitionRunning, 1);  // the second run has begun
        EXPECT_EQ(snapshotPixel(), 0u);
        harness.stepFrames(8);
        EXPECT_EQ(g_sceneControl.transitionRunning, 0);
        EXPECT_EQ(runningFrames, 4);  // the first run lasts its four frames
        EXPECT_EQ(g_player.cellX, 4);
    }
    harness.stop();
}

}  // namespace
