// Characters move on a map loaded by the running game: an opening event moves the player and a map
// event through their character properties, and the frames carry them there.
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/main_loop.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

TEST(MapRuntime, CharactersMoveOnTheLoadedMap) {
    ScratchFolder folder;
    GameFolderPlan plan;
    MapData map;
    map.header.width = 30;
    map.header.height = 20;
    map.resetLayers();
    MapEvent sign;
    sign.id = 3;
    sign.name = "sign";
    sign.x = 2;
    sign.y = 2;
    map.events.push_back(sign);
    map.header.eventCount = 1;
    plan.maps = {map};
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {9180002, 10, 0, 0});  // the player's X in cells
    opening.add(121, {9100033, 9, 0, 0});   // map event 3's Y in cells
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(folder.path(), plan));

    RuntimeHarness harness;
    ASSERT_EQ(harness.start(folder.path()), 0);
    // The frames run the map scene's step, as the program's entry sets it.
    g_frameStepFunction = &runMapSceneFrameFor<FramePacer>;
    g_frameLoopEntryFunction = resetRunningGameScene;
    harness.stepFrames(2);
    ASSERT_EQ(harness.sceneState(), 1);
    EXPECT_EQ(g_mapState.mapId, 0);
    EXPECT_EQ(g_mapState.width(), 30);
    ASSERT_EQ(g_mapState.events.size(), 1u);
    EXPECT_EQ(g_player.cellX, 10);
    EXPECT_TRUE(g_player.isMoving());  // on its way from cell 0
    harness.stepFrames(120);
    EXPECT_FALSE(g_player.isMoving());
    EXPECT_EQ(g_player.drawX, 10 * 2 * g_tileSize);
    const Game_Event& event = g_mapState.events[0];
    EXPECT_EQ(event.cellY, 9);
    EXPECT_EQ(event.drawY, 9 * 2 * g_tileSize);
    EXPECT_EQ(harness.number(9100032), 4);  // its X in cells, from its tile (2, 2)

    // Test play's data reload sets the map up again from its files and keeps the scroll.
    g_mapState.scrollX = 40;
    reloadGameData();
    EXPECT_EQ(g_mapState.mapId, 0);
    EXPECT_EQ(g_mapState.scrollX, 40);
    ASSERT_EQ(g_mapState.events.size(), 1u);
    EXPECT_EQ(g_mapState.events[0].cellY, 4);  // built anew on its tile
    harness.stop();
    g_frameStepFunction = nullptr;
    g_frameLoopEntryFunction = nullptr;
}

}  // namespace
