// Map events, the player and move routes in the running game, on written maps: page switches,
// the decide-key, touch, automatic and parallel triggers, walking with scripted arrow keys against
// walls and events, followers trailing, and a forced route that the next command waits for.
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/main_loop.h"
#include "app/system_keys.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "map/game_event.h"
#include "map/game_player.h"
#include "map/map_state.h"
#include "platform/key_scan_codes.h"
#include "save/save_manager.h"
#include "state/variable_store.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kWallCell = 1;  // base tile 1, ID 33

// A map of w x h tiles of base tile 0, with walls where listed (tile coordinates).
MapData floorMap(int32_t w, int32_t h, std::vector<std::pair<int, int>> walls = {}) {
    MapData map;
    map.header.width = w;
    map.header.height = h;
    map.resetLayers();
    for (auto& column : map.layers[0]) std::fill(column.begin(), column.end(), 0);
    for (auto [x, y] : walls) map.layers[0][static_cast<size_t>(x)][static_cast<size_t>(y)] = kWallCell;
    return map;
}

// Variable operations: target := value, target += value.
EventListBuilder& assign(EventListBuilder& b, int32_t target, int32_t value) {
    return b.add(121, {target, value, 0, 0});
}
EventListBuilder& addTo(EventListBuilder& b, int32_t target, int32_t value) {
    return b.add(121, {target, value, 0, 0x100});
}

class MapEventsRuntime : public ::testing::Test {
  protected:
    void TearDown() override {
        harness_.stop();
        g_frameStepFunction = nullptr;
        g_frameLoopEntryFunction = nullptr;
    }
    // Writes the game with the map and an opening that puts the player on tile (x, y) with the
    // followers gathered on it, then starts it and lets the player arrive.
    void start(MapData map, int32_t x, int32_t y, EventListBuilder opening = EventListBuilder()) {
        map.header.eventCount = static_cast<int32_t>(map.events.size());
        plan_.maps = {map};
        plan_.tilesets[0].tileFlags.assign(64, 0);
        plan_.tilesets[0].tileFlags[33] = 0x0F;
        plan_.tilesets[0].tileTags.assign(64, 0);
        EventListBuilder first;
        assign(first, 2000000, 1);
        first.add(121, {9180002, 2 * x, 0, 0});
        first.add(121, {9180003, 2 * y, 0, 0});
        first.add(270, {4 | (2 << 4)});  // the followers onto the player
        std::vector<EventCommand> list = first.commands();
        list.insert(list.end(), opening.commands().begin(), opening.commands().end());
        list.push_back(EventListBuilder().build().back());
        plan_.commonEvents.push_back(autoStartCommonEvent(list));
        ASSERT_TRUE(writeGameFolder(folder_.path(), plan_));
        ASSERT_EQ(harness_.start(folder_.path()), 0);
        g_frameStepFunction = &runMapSceneFrameFor<FramePacer>;
        g_frameLoopEntryFunction = resetRunningGameScene;
        harness_.stepFrames(200);
        ASSERT_EQ(harness_.sceneState(), 1);
    }
    // Holds a key for some frames, then releases it and lets the frames settle.
    void press(int scan, int frames, int settle = 20) {
        harness_.setKey(scan, true);
        harness_.stepFrames(frames);
        harness_.setKey(scan, false);
        harness_.stepFrames(settle);
    }

    ScratchFolder folder_;
    GameFolderPlan plan_;
    RuntimeHarness harness_;
};

TEST_F(MapEventsRuntime, PagesAndTriggersStartTheirRunners) {
    MapData map = floorMap(20, 15);
    // Event 1 (tile 5, 5): page 0 talks on the decide key and sets variable 10; page 1, chosen while
    // variable 10 is 1, runs at once and puts variable 10 to 2, which brings page 0 back.
    EventListBuilder talk;
    assign(talk, 2000001, 1);
    assign(talk, 2000010, 1);
    EventListBuilder automatic;
    addTo(automatic, 2000011, 7);
    assign(automatic, 2000010, 2);
    EventPage second = makeEventPage(1, automatic.build(), "other.png");
    second.conditionOps[0] = 0x21;  // variable 10 == 1
    second.conditionLeft[0] = 2000010;
    second.conditionRight[0] = 1;
    map.events.push_back(makeMapEvent(1, 5, 5, {makeEventPage(0, talk.build(), "chip.png"), second}));
    // Event 2 (tile 7, 6): starts when the player walks into it.
    EventListBuilder touched;
    assign(touched, 2000002, 1);
    map.events.push_back(makeMapEvent(2, 7, 6, {makeEventPage(3, touched.build(), "chip.png")}));
    // Event 3: a parallel counter without a graphic.
    EventListBuilder counter;
    addTo(counter, 2000003, 1);
    map.events.push_back(makeMapEvent(3, 15, 1, {makeEventPage(2, counter.build(), "")}));
    // Event 4 (tile 6, 7): a walk-over touch event; it starts only under the player.
    EventListBuilder trodden;
    assign(trodden, 2000004, 1);
    map.events.push_back(makeMapEvent(4, 6, 7, {makeEventPage(3, trodden.build(), "")}));
    start(map, 5, 6);
    EXPECT_EQ(g_player.cellX, 10);
    EXPECT_EQ(g_player.cellY, 12);

    // The parallel event runs once every frame.
    const int32_t counted = harness_.number(2000003);
    EXPECT_GT(counted, 0);
    harness_.stepFrames(10);
    EXPECT_EQ(harness_.number(2000003), counted + 10);

    // Up: the event above blocks the step, the player turns to it; the decide key starts it.
    ASSERT_EQ(g_mapState.events[0].currentPage, 0);
    press(platform::ScanUp, 1);
    press(platform::ScanUp, 1);
    EXPECT_EQ(g_player.direction, 8);
    EXPECT_EQ(g_player.cellY, 11);
    EXPECT_EQ(harness_.number(2000001), 0);
    press(platform::ScanZ, 1);
    EXPECT_EQ(harness_.number(2000001), 1);
    // Its variable chose page 1, which ran by itself once and handed back to page 0.
    EXPECT_EQ(harness_.number(2000011), 7);
    EXPECT_EQ(harness_.number(2000010), 2);
    EXPECT_EQ(g_mapState.events[0].currentPage, 0);
    EXPECT_EQ(g_mapState.events[0].graphicName, "chip.png");

    // Back down, then right: the player walks until event 2 stops it, and touching it starts it.
    press(platform::ScanDown, 1);
    EXPECT_EQ(g_player.cellY, 12);
    EXPECT_EQ(harness_.number(2000002), 0);
    press(platform::ScanRight, 40);
    EXPECT_EQ(harness_.number(2000002), 1);
    EXPECT_EQ(g_player.cellX, 12);

    // Down onto the walk-over event: it starts once the player stands on it.
    press(platform::ScanDown, 1);
    EXPECT_EQ(g_player.cellY, 13);
    EXPECT_EQ(harness_.number(2000004), 0);
    press(platform::ScanDown, 1);
    EXPECT_EQ(g_player.cellY, 14);
    EXPECT_EQ(harness_.number(2000004), 1);
}

TEST_F(MapEventsRuntime, ThePlayerWalksIntoWallsAndTheFollowersTrail) {
    // A wall on tile (9, 3): the player walking right along row 3 stops before it.
    MapData map = floorMap(20, 15, {{9, 3}});
    start(map, 3, 3);
    ASSERT_EQ(g_player.cellX, 6);
    for (const Game_Character& f : g_player.followers) EXPECT_EQ(f.cellX, 6);
    // Six steps right, one at a time.
    for (int i = 0; i < 6; ++i) press(platform::ScanRight, 1);
    EXPECT_EQ(g_player.cellX, 12);
    // Follower n replays the step 2n before the newest: follower 1 has taken four, follower 2 two.
    EXPECT_EQ(g_player.followers[0].cellX, 10);
    EXPECT_EQ(g_player.followers[1].cellX, 8);
    EXPECT_EQ(g_player.followers[2].cellX, 6);
    // Held right: the wall stops the player with its feet before tile 9.
    press(platform::ScanRight, 60);
    EXPECT_EQ(g_player.cellX, 16);
    EXPECT_EQ(g_player.direction, 6);
}

TEST_F(MapEventsRuntime, AForcedRouteWithWaitFinishesBeforeTheNextCommand) {
    MapData map = floorMap(20, 15);
    EventListBuilder opening;
    opening.add(201, {-2}).route(makeMoveRoute({{2, {}}, {2, {}}, {2, {}}, {0, {}}}, 2 | 4));
    opening.add(121, {2000005, 9180002, 0, 0});
    opening.add(121, {2000006, 9180003, 0, 0});
    start(map, 2, 2, opening);
    EXPECT_EQ(harness_.number(2000005), 7);
    EXPECT_EQ(harness_.number(2000006), 5);
    EXPECT_EQ(g_player.routeForced, 0);
}

}  // namespace

namespace {

TEST_F(MapEventsRuntime, ThePlayerWalksUpAndTalksToAnEvent) {
    MapData map = floorMap(20, 15);
    EventListBuilder talk;
    talk.add(101, {}, {"Hello."});
    assign(talk, 2000001, 1);
    map.events.push_back(makeMapEvent(1, 5, 3, {makeEventPage(0, talk.build(), "chip.png")}));
    start(map, 5, 6);
    // Up until the event stops the player, then the decide key: the message waits for the key.
    press(platform::ScanUp, 60);
    EXPECT_EQ(g_player.cellY, 7);
    press(platform::ScanZ, 1, 60);
    EXPECT_EQ(harness_.number(2000001), 0);
    EXPECT_TRUE(mainRunnerBusy());
    press(platform::ScanZ, 1, 60);
    EXPECT_EQ(harness_.number(2000001), 1);
    EXPECT_FALSE(mainRunnerBusy());
    // The player walks again once the talk is over.
    press(platform::ScanDown, 1);
    EXPECT_EQ(g_player.cellY, 8);
}

// An event whose look a command changed (its graphic, written through its character property): a
// save keeps that look, and loading the save brings it back although the events then choose their
// page again from the loaded variables; a test-play reload of the data files builds the events anew
// from the files, and the page choices after it apply the pages' looks again.
TEST_F(MapEventsRuntime, ACommandedLookSurvivesALoadAndTheDataReloadTakesThePagesAgain) {
    MapData map = floorMap(20, 15);
    EventPage second = makeEventPage(0, EventListBuilder().build(), "second.png");
    second.conditionOps[0] = 0x21;  // variable 1 == 1
    second.conditionLeft[0] = 2000001;
    second.conditionRight[0] = 1;
    map.events.push_back(
        makeMapEvent(1, 5, 5, {makeEventPage(0, EventListBuilder().build(), "first.png"), second}));
    EventListBuilder opening;
    assign(opening, 2000001, 1);
    opening.add(180, {5});                               // the page changes meanwhile
    opening.add(122, {9100019, 0, 0}, {"changed.png"});  // event 1's graphic
    start(map, 2, 2, opening);
    const Game_Event& event = g_mapState.events[0];
    ASSERT_EQ(event.currentPage, 1);
    ASSERT_EQ(event.graphicName, "changed.png");
    ASSERT_TRUE(saveGameToSlot(1, "Save/SaveData"));

    // The reload key of test play.
    g_isTestPlay = 1;
    g_inputState.fKeyPressed[11] = true;
    updateSystemKeys(false);
    g_inputState.fKeyPressed[11] = false;
    g_isTestPlay = 0;
    harness_.stepFrames(2);
    ASSERT_EQ(g_mapState.events.size(), 1u);
    EXPECT_EQ(g_mapState.events[0].currentPage, 1);
    EXPECT_EQ(g_mapState.events[0].graphicName, "second.png");
    EXPECT_EQ(g_keepEventAppearance, 0);
    // A later page change puts on the page's look.
    harness_.stepFrames(1);
    g_variableStore.setNumber(2000001, 0);
    g_mapState.refreshRequested = 1;
    harness_.stepFrames(1);
    EXPECT_EQ(g_mapState.events[0].currentPage, 0);
    EXPECT_EQ(g_mapState.events[0].graphicName, "first.png");

    // The load: the map is set up before the variables are read, so its events first take page 0; the
    // restart refresh that follows chooses page 1 and keeps the saved look.
    ASSERT_TRUE(g_saveManager.loadSlot(1, true, false, "Save/SaveData"));
    harness_.stepFrames(2);
    ASSERT_EQ(g_mapState.events.size(), 1u);
    EXPECT_EQ(g_mapState.events[0].currentPage, 1);
    EXPECT_EQ(g_mapState.events[0].graphicName, "changed.png");
    EXPECT_EQ(g_keepEventAppearance, 0);
}

}  // namespace

namespace {

// An action page started by a command turns to the player and is put back at its end; the event's
// autorun page then gives it a facing of its own, which the end of that run leaves alone.
TEST_F(MapEventsRuntime, OnlyARunThatTurnedAnEventPutsItsFacingBack) {
    MapData map = floorMap(20, 15);
    EventListBuilder action;
    action.add(121, {2000011, 9190006, 0, 0});  // the facing during the run
    assign(action, 2000010, 1);
    EventPage first = makeEventPage(0, action.build(), "chip.png");
    first.conditionOps[0] = 0x21;  // variable 10 == 0
    first.conditionLeft[0] = 2000010;
    first.conditionRight[0] = 0;
    EventListBuilder automatic;
    automatic.add(121, {2000012, 9190006, 0, 0});  // the facing after the first run
    assign(automatic, 9190006, 6);
    assign(automatic, 2000010, 2);  // no page applies after this run: the facing stays as it is
    EventPage second = makeEventPage(1, automatic.build(), "chip.png");
    second.conditionOps[0] = 0x21;  // variable 10 == 1
    second.conditionLeft[0] = 2000010;
    second.conditionRight[0] = 1;
    map.events.push_back(makeMapEvent(1, 5, 8, {first, second}));
    EventListBuilder opening;
    opening.add(211, {1, 0});
    start(map, 5, 6, opening);
    const Game_Event& event = g_mapState.events[0];
    EXPECT_EQ(harness_.number(2000010), 2);
    EXPECT_EQ(harness_.number(2000011), 8);
    EXPECT_EQ(harness_.number(2000012), 2);
    EXPECT_EQ(event.direction, 6);
    EXPECT_EQ(event.turnedToPlayer, 0);
}

}  // namespace
