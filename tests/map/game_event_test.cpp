// Map events and the player without the running game: the page choice, starts, the erase fade,
// touching steps, and the player's input, decide-key searches and save form.
#include <memory>

#include "base/input_state.h"
#include "base/save_cursor.h"
#include "data/page_conditions.h"
#include "map_fixture.h"
#include "runner/runner_map_seam.h"
#include "support/event_builder.h"

namespace {

constexpr int32_t kVar = 2000010;

EventPage conditionPage(int32_t value, int trigger = 0) {
    EventPage p;
    p.graphicFile = "page" + std::to_string(value) + ".png";
    p.triggerKind = static_cast<uint8_t>(trigger);
    p.conditionOps[0] = 0x21;  // variable == value
    p.conditionLeft[0] = kVar;
    p.conditionRight[0] = value;
    return p;
}

std::vector<EventCommand> someCommands() {
    EventCommand first;
    first.args = {121, 2000001, 1, 0, 0};
    return {first, endOfListCommand()};
}

class MapEvents : public MapVariablesFixture {
  protected:
    void SetUp() override {
        MapVariablesFixture::SetUp();
        resetInputState(g_inputState);
        g_gameSettings.settingBytes[2] = 8;
    }
    void TearDown() override {
        resetInputState(g_inputState);
        MapVariablesFixture::TearDown();
    }
    // A map event built from its definition on tile (x, y), added to the map.
    static Game_Event& defineEvent(int32_t id, int32_t x, int32_t y, std::vector<EventPage> pages) {
        auto definition = std::make_shared<MapEvent>();
        definition->id = id;
        definition->x = x;
        definition->y = y;
        definition->pages = std::move(pages);
        MapEvent head;
        head.id = id;
        g_mapState.map.events.push_back(head);
        g_mapState.events.emplace_back(g_mapState.mapId, definition);
        return g_mapState.events.back();
    }
};

TEST_F(MapEvents, TheHighestPageWhoseConditionsHoldIsShown) {
    g_variableStore.setNumber(kVar, 1);
    ASSERT_EQ(g_variableStore.getNumber(kVar), 1);
    ASSERT_TRUE(checkEventPageConditions(conditionPage(1), 5));
    EventPage first = conditionPage(1, 0);
    first.commands = someCommands();
    Game_Event& e = defineEvent(5, 3, 3, {first, conditionPage(2, 3)});
    EXPECT_EQ(e.currentPage, 0);
    EXPECT_EQ(e.graphicName, "page1.png");
    EXPECT_EQ(e.passThrough, 0);
    g_variableStore.setNumber(kVar, 2);
    e.refresh();
    EXPECT_EQ(e.currentPage, 1);
    EXPECT_EQ(e.trigger, 3);
    EXPECT_EQ(e.graphicName, "page2.png");
    // No page holds: no graphic, pass-through, never started.
    g_variableStore.setNumber(kVar, 3);
    e.refresh();
    EXPECT_EQ(e.currentPage, -1);
    EXPECT_FALSE(e.hasGraphic());
    EXPECT_EQ(e.passThrough, 1);
    EXPECT_TRUE(e.commands().empty());
    e.start();
    EXPECT_EQ(e.startPending, 0);
}

TEST_F(MapEvents, AnAutorunPageOfOnlyItsEndMarkerIsNeverPending) {
    EventPage empty;
    empty.triggerKind = 1;
    empty.commands = {endOfListCommand()};
    EXPECT_EQ(defineEvent(1, 2, 2, {empty}).startPending, 0);
    EventPage full = empty;
    full.commands = someCommands();
    EXPECT_EQ(defineEvent(2, 4, 2, {full}).startPending, 1);
    // Empty extension data reads as no extra graphic and no range extension.
    full.extraBytes.clear();
    Game_Event& bare = defineEvent(3, 6, 2, {full});
    EXPECT_EQ(bare.rangeExtension(1), 0);
    ASSERT_EQ(bare.extraGraphic.size(), 1u);
    EXPECT_EQ(bare.extraGraphic[0], 255);
}

TEST_F(MapEvents, APageChangeKeepsTheForcedRouteAndReplacesTheRouteItGivesBack) {
    g_variableStore.setNumber(kVar, 1);
    EventPage a = conditionPage(1), b = conditionPage(2);
    a.moveRoute = makeMoveRoute({{8, {}}});
    b.moveRoute = makeMoveRoute({{9, {}}, {10, {}}});
    Game_Event& e = defineEvent(7, 5, 5, {a, b});
    e.startForcedRoute(makeMoveRoute({{0, {}}, {0, {}}}), false);
    g_variableStore.setNumber(kVar, 2);
    e.refresh();
    EXPECT_EQ(e.routeForced, 1);
    EXPECT_EQ(e.route.commands.size(), 2u);
    EXPECT_EQ(e.route.commands[0].code, 0);
    EXPECT_EQ(e.savedRoute.commands.size(), 2u);
    EXPECT_EQ(e.savedRoute.commands[0].code, 9);
    EXPECT_EQ(e.savedRouteIndex, 0);
}

TEST_F(MapEvents, TheEraseFadeLowersTheOpacityToZeroAndLeavesNoPage) {
    EventPage p = conditionPage(0);
    p.conditionOps[0] = 0x20;  // no condition
    p.opacity = 200;
    p.commands = someCommands();
    Game_Event& e = defineEvent(4, 5, 5, {p});
    runnerMapSeam().eraseEvent(4, 10);
    int last = 200;
    for (int frame = 1; frame <= 10; ++frame) {
        e.update();
        EXPECT_LT(e.opacity, last);
        EXPECT_GE(e.opacity, 0);
        last = e.opacity;
        e.start();
        EXPECT_EQ(e.startPending, 0);  // nothing starts while it fades
    }
    EXPECT_EQ(e.opacity, 0);
    EXPECT_EQ(e.erased, 0);
    e.update();
    EXPECT_EQ(e.erased, 1);
    EXPECT_EQ(e.currentPage, -1);
    EXPECT_EQ(e.passThrough, 1);
    EXPECT_EQ(e.opacity, 0);
    e.refresh();
    EXPECT_EQ(e.currentPage, -1);  // erased for the rest of the visit
}

TEST_F(MapEvents, AnEraseWithoutFadeHidesTheEventAtOnce) {
    EventPage p = conditionPage(0);
    p.conditionOps[0] = 0x20;  // no condition
    p.opacity = 200;
    p.commands = someCommands();
    for (int32_t frames : {0, -5}) {
        g_mapState.events.clear();
        g_mapState.map.events.clear();
        Game_Event& e = defineEvent(4, 5, 5, {p});
        ASSERT_EQ(e.opacity, 200);
        runnerMapSeam().eraseEvent(4, frames);
        EXPECT_EQ(e.opacity, 0) << frames;  // before any update of the event
        EXPECT_EQ(e.eraseStartOpacity, 200);
        e.update();
        EXPECT_EQ(e.erased, 1);
        EXPECT_EQ(e.opacity, 0);
    }
    // A fade leaves the opacity to the fade's first step.
    g_mapState.events.clear();
    g_mapState.map.events.clear();
    Game_Event& faded = defineEvent(4, 5, 5, {p});
    runnerMapSeam().eraseEvent(4, 1);
    EXPECT_EQ(faded.opacity, 200);
}

TEST_F(MapEvents, EventTouchStartsFromEitherSide) {
    g_player.moveTo(10, 10, 1);
    // A walk-over event with event touch starts when the player stands on it.
    EventPage walkOver = conditionPage(0, 4);
    walkOver.conditionOps[0] = 0x20;
    walkOver.graphicFile.clear();
    walkOver.commands = someCommands();
    Game_Event& under = defineEvent(1, 5, 5, {walkOver});
    EXPECT_EQ(under.startPending, 1);
    // A solid one starts when it walks into the player.
    EventPage solid = walkOver;
    solid.graphicFile = "chip.png";
    Game_Event& walker = defineEvent(2, 5, 3, {solid});  // cells (10, 6)
    EXPECT_EQ(walker.startPending, 0);
    for (int i = 0; i < 3; ++i) walker.stepTouching(2, true);
    EXPECT_EQ(walker.cellY, 9);
    EXPECT_EQ(walker.startPending, 0);
    walker.stepTouching(2, true);
    EXPECT_EQ(walker.cellY, 9);  // the player blocks the step
    EXPECT_EQ(walker.startPending, 1);
}

// ---- the player ----

void pressDecide() {
    g_inputState.buttonsPressed[ButtonDecide] = true;
}

TEST_F(MapEvents, ADiagonalWithOneKeyDisabledStepsAlongTheOther) {
    g_player.moveTo(10, 10, 1);
    g_inputState.dir8 = 1;
    g_inputState.playerEnabled[InputLeft] = false;
    g_player.update(true, false);
    EXPECT_EQ(g_player.cellX, 10);
    EXPECT_EQ(g_player.cellY, 11);
}

TEST_F(MapEvents, WalkingIntoASolidTouchEventStartsItThoughTheStepIsRefused) {
    g_player.moveTo(10, 10, 1);
    EventPage touch = conditionPage(0, 3);
    touch.conditionOps[0] = 0x20;
    touch.commands = someCommands();
    Game_Event& e = defineEvent(1, 6, 5, {touch});  // cells (12, 10)
    g_inputState.dir8 = 6;
    g_player.update(true, false);
    EXPECT_EQ(g_player.cellX, 10);
    EXPECT_EQ(g_player.direction, 6);
    EXPECT_EQ(e.startPending, 1);
}

TEST_F(MapEvents, TheDecideKeySearchesInFrontAcrossCountersAndTwoCellsUpForATallPlayer) {
    EventPage talk = conditionPage(0, 0);
    talk.conditionOps[0] = 0x20;
    talk.commands = someCommands();
    // An event three cells up, beyond a counter tile in front of the player.
    g_mapState.tileFlags[33] = 0x80;
    paint(5, 4, 0, 1);
    Game_Event& clerk = defineEvent(1, 0, 0, {talk});
    clerk.cellX = 10;
    clerk.cellY = 7;
    g_player.moveTo(10, 10, 1);
    g_player.direction = 8;
    pressDecide();
    EXPECT_TRUE(g_player.update(true, false));
    EXPECT_EQ(clerk.startPending, 1);

    // Without the counter, a tall player facing up reaches the event two cells up; a short one not.
    makeMap(20, 15);
    Game_Event& sign = defineEvent(2, 5, 4, {talk});  // cells (10, 8)
    g_player.moveTo(10, 10, 1);
    g_player.direction = 8;
    EXPECT_FALSE(g_player.update(true, false));
    g_player.tall = 1;
    EXPECT_TRUE(g_player.update(true, false));
    EXPECT_EQ(sign.startPending, 1);
}

TEST_F(MapEvents, ThePlayerWrapsAroundALoopingMapWithoutAJump) {
    g_mapState.loopX = 1;
    for (int locked : {0, 1}) {
        SCOPED_TRACE(locked);
        g_gameSystemState.scrollSwitch = locked;
        g_mapState.scrollX = 0;
        g_player.moveTo(0, 10, 1);
        g_player.stepLeft(true);
        EXPECT_EQ(g_player.cellX, -1);
        const int32_t scrollBefore = g_mapState.scrollX;
        for (int i = 0; i < 20; ++i) g_player.update(false, true);
        EXPECT_EQ(g_player.cellX, 39);
        EXPECT_EQ(g_player.drawX, 39 * 64);
        // Unlocked, the scroll moves by the map's width with the player, so the picture stays.
        const int32_t moved = g_mapState.scrollX - scrollBefore;
        EXPECT_EQ(moved, locked ? 0 : 40 * 64);
    }
}

// The followers replay the player's slides: with the spacing 2, follower n repeats the slide the player
// made 6n frames before (none until there is one), and the history keeps 36 slides. Gathered on the
// player, every follower repeats the newest slide at once, from the second slide after the gathering.
TEST_F(MapEvents, FollowersReplayThePlayersSlides) {
    g_player.moveTo(10, 10, 1);
    g_player.gatherFollowers();
    const int32_t start = g_player.drawX / 4;
    auto slid = [&](int k) { return g_player.followers[static_cast<size_t>(k)].drawX / 4 - start; };
    // Frame i slides (i mod 3) + 1 pixels: 2, 3, 1, 2, 3, 1, ...
    auto slideFrames = [](int from, int to) {
        for (int i = from; i <= to; ++i) {
            g_player.slideBy(i % 3 + 1, 0);
            g_player.update(false, true);
        }
    };
    slideFrames(1, 14);
    EXPECT_EQ(g_player.drawX / 4 - start, 29);
    EXPECT_EQ(slid(0), 17);  // the slides of frames 1 to 8
    EXPECT_EQ(slid(1), 5);   // frames 1 and 2
    EXPECT_EQ(slid(2), 0);
    slideFrames(15, 40);
    EXPECT_EQ(g_player.slideHistoryX.size(), 36u);
    EXPECT_EQ(g_player.slideHistoryY.size(), 36u);
    EXPECT_EQ(g_player.slideHistoryX.front(), 40 % 3 + 1);
    EXPECT_EQ(slid(4), 2 + 3 + 1 + 2 + 3 + 1 + 2 + 3 + 1 + 2);  // frames 1 to 10

    // Gathered: the first slide finds one entry only and moves no follower; the second is repeated.
    g_player.gatherFollowers();
    g_player.followersGathered = 1;
    const int32_t gathered = g_player.drawX / 4;
    g_player.slideBy(2, 0);
    g_player.update(false, true);
    for (const Game_Character& f : g_player.followers) EXPECT_EQ(f.drawX / 4, gathered);
    g_player.slideBy(3, 1);
    g_player.update(false, true);
    for (const Game_Character& f : g_player.followers) {
        EXPECT_EQ(f.drawX / 4, gathered + 3);
        EXPECT_EQ(f.subOffsetY, 1);
    }
    EXPECT_EQ(g_player.drawX / 4, gathered + 5);
}

std::vector<uint8_t> savedPlayer(const Game_Player& p) {
    return saveBytes([&] { p.save(); });
}

TEST_F(MapEvents, ThePlayersSaveFormKeepsFiveFollowersAndTheHistories) {
    Game_Player p;
    p.moveTo(3, 4, 0);
    p.followers[4].moveTo(6, 7, 0);
    p.followersGathered = 1;
    p.stepHistory = {6, 2, 0};
    p.slideHistoryX = {1, 2};
    p.slideHistoryY = {3, 4};
    const std::vector<uint8_t> bytes = savedPlayer(p);

    Game_Player back;
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    g_saveCursor.version = kSaveFormatVersion;
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.cellX, 6);
    ASSERT_EQ(back.followers.size(), 5u);
    EXPECT_EQ(back.followers[4].cellY, 14);
    EXPECT_EQ(back.followers[4].isFollower, 1);
    EXPECT_EQ(back.followersGathered, 1);
    EXPECT_EQ(back.stepHistory, p.stepHistory);
    EXPECT_EQ(back.slideHistoryY, p.slideHistoryY);

    // A stored count above the five slots: the extra followers are read past, the slots stay five.
    Game_Player seven;
    seven.stepHistory = {8};
    std::vector<uint8_t> more = savedPlayer(seven);
    // Patch the stored count (just after the player's own form) from 5 to 7 and append two followers.
    const std::vector<uint8_t> own = [] {
        Game_Character c;
        g_saveCursor.beginMeasure();
        g_saveCursor.version = kSaveFormatVersion;
        c.save();
        return std::vector<uint8_t>(static_cast<size_t>(g_saveCursor.position));
    }();
    const size_t countAt = own.size();
    const std::vector<uint8_t> oneFollower = saveBytes([] { Game_Character().save(); });
    more[countAt] = 7;
    const size_t afterFollowers = countAt + 4 + 5 * oneFollower.size();
    more.insert(more.begin() + static_cast<long>(afterFollowers), oneFollower.begin(), oneFollower.end());
    more.insert(more.begin() + static_cast<long>(afterFollowers), oneFollower.begin(), oneFollower.end());
    Game_Player many;
    g_saveCursor.beginRead(more.data(), static_cast<int32_t>(more.size()), true);
    g_saveCursor.version = kSaveFormatVersion;
    ASSERT_TRUE(many.load());
    EXPECT_EQ(many.followers.size(), 5u);
    EXPECT_EQ(many.stepHistory, std::vector<int32_t>{8});
}

}  // namespace
