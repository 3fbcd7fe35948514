// Move routes: the route codes, the completion rule of steps, the route end, forced routes that give
// back the route they interrupted, operand rewriting and skipped commands.
#include <functional>

#include "map_fixture.h"
#include "support/event_builder.h"
#include "uitext/ui_text.h"

namespace {

// Moves characters around a small map by route commands and compares their cell, facing, switches
// and route state with what each command should leave. A route is either given to the character
// and advanced one runMoveRoute call at a time, or started with startForcedRoute, which runs its
// first commands at once, sets routeForced and keeps the interrupted route in savedRoute until it
// ends. Longer forced routes are driven frame by frame through runForced. The tests share the
// global settings, variable store and player, so values are set before the route that reads them
// starts.
class MoveRoutes : public MapVariablesFixture {
  protected:
    void SetUp() override {
        MapVariablesFixture::SetUp();
        g_gameSettings.settingBytes[2] = 8;
        g_gameSettings.settingBytes[7] = 3;
    }
    // Runs the character's frames (the forced route among them) until the route is done or limit.
    static void runForced(Game_Character& c, int limit = 400) {
        // The route can end while its last step is still being walked, so a second loop lets the
        // movement finish. Each loop has its own limit, and reaching it is silent, so callers must
        // look at routeForced themselves.
        for (int i = 0; i < limit && c.routeForced; ++i) c.updateFrame();
        for (int i = 0; i < limit && c.isMoving(); ++i) c.updateFrame();
    }
};

TEST_F(MoveRoutes, EveryRouteCodeOnASmallMap) {
    // A wall on tile (8, 5): cell (16, 10).
    flags(1, 0x0F);
    // A tile is two cells wide and high, so this one covers cells 16..17 by 10..11.
    paint(8, 5, 0, 1);
    // Code 21 and code 58 look this variable up and get 2, while code 30 takes the same number
    // literally.
    g_variableStore.setNumber(2000005, 2);
    addEvent(30, 30, 20, false);  // steps toward a character look for one only on a map with events
    struct Case {
        const char* what;
        std::vector<RouteStep> steps;
        std::function<void(const Game_Character&)> check;
    };
    const Case cases[] = {
        {"straight steps",
         {{0, {}}, {2, {}}, {2, {}}, {3, {}}, {1, {}}},
         [](const Game_Character& c) {
             // Down, right, right, up, left from (10, 10): x is 10 + 2 - 1 = 11, y returns to 10,
             // and the last step leaves the facing at 4.
             EXPECT_EQ(c.cellX, 11);
             EXPECT_EQ(c.cellY, 10);
             EXPECT_EQ(c.direction, 4);
         }},
        {"diagonal steps",
         {{4, {}}, {5, {}}, {7, {}}, {6, {}}},
         [](const Game_Character& c) {
             // The four diagonals cancel out, so a wrong direction in one of them would leave the
             // character off its starting cell.
             EXPECT_EQ(c.cellX, 10);
             EXPECT_EQ(c.cellY, 10);
         }},
        {"turns",
         {{8, {}}, {9, {}}, {11, {}}, {22, {}}},
         [](const Game_Character& c) { EXPECT_EQ(c.direction, 6); }},
        {"counterclockwise", {{23, {}}}, [](const Game_Character& c) { EXPECT_EQ(c.direction, 6); }},
        {"jump by a variable",
         {{21, {2000005, 0}}},
         [](const Game_Character& c) {
             // The operand resolves to 2 through the variable, so the jump goes from cell 10 to
             // 12.
             EXPECT_EQ(c.cellX, 12);
             EXPECT_EQ(c.jumpTime, 0);
         }},
        {"speed, frequency, animation used directly",
         {{29, {5}}, {30, {2000005}}, {31, {4}}},
         [](const Game_Character& c) {
             EXPECT_EQ(c.moveSpeed, 5);
             // The operand is not looked up, only narrowed to 16 bits: 2000005 becomes -31611, not
             // the variable's value 2.
             EXPECT_EQ(c.moveFrequency, static_cast<int16_t>(2000005));
             EXPECT_EQ(c.animSpeed, 4);
         }},
        {"switches on",
         {{32, {}}, {34, {}}, {36, {}}, {38, {}}, {40, {}}},
         [](const Game_Character& c) {
             EXPECT_EQ(c.stepAnim, 1);
             EXPECT_EQ(c.walkAnim, 1);
             EXPECT_EQ(c.directionFix, 1);
             EXPECT_EQ(c.passThrough, 1);
             EXPECT_EQ(c.onTop, 1);
         }},
        {"switches off",
         {{32, {}}, {33, {}}, {35, {}}, {37, {}}, {39, {}}, {41, {}}, {42, {}}, {43, {}}},
         [](const Game_Character& c) {
             // Code 32 turned this on first, so the 0 has to come from code 33.
             EXPECT_EQ(c.stepAnim, 0);
             EXPECT_EQ(c.walkAnim, 0);
             EXPECT_EQ(c.directionFix, 0);
             EXPECT_EQ(c.passThrough, 0);
         }},
        {"opacity clamped high", {{45, {300}}}, [](const Game_Character& c) { EXPECT_EQ(c.opacity, 255); }},
        {"opacity clamped low", {{45, {-5}}}, [](const Game_Character& c) { EXPECT_EQ(c.opacity, 0); }},
        {"step lengths",
         {{49, {}}, {0, {}}, {48, {}}},
         [](const Game_Character& c) {
             // Code 49 makes the one step down two cells long, from 10 to 12; code 48 then sets
             // the length back to 1.
             EXPECT_EQ(c.cellY, 12);
             EXPECT_EQ(c.stepLength, 1);
         }},
        {"rest patterns",
         {{52, {}}},
         [](const Game_Character& c) {
             EXPECT_EQ(c.restPattern, 2);
             EXPECT_EQ(c.pattern, 2);
         }},
        {"rest pattern 4", {{57, {}}}, [](const Game_Character& c) { EXPECT_EQ(c.restPattern, 4); }},
        {"toward tile",
         {{54, {13, 5}}, {54, {13, 5}}},
         [](const Game_Character& c) {
             // The operands count tiles: tile (13, 5) starts at cell (26, 10). The row already
             // matches, so both steps go right.
             EXPECT_EQ(c.cellX, 12);
             EXPECT_EQ(c.cellY, 10);
         }},
        {"toward the player",
         {{53, {-2}}},
         [](const Game_Character& c) {
             // The player stands up and to the left, so a single step changes both coordinates.
             EXPECT_EQ(c.cellX, 9);
             EXPECT_EQ(c.cellY, 9);
         }},
        {"away from the player",
         {{18, {}}},
         [](const Game_Character& c) {
             EXPECT_EQ(c.cellX, 11);
             EXPECT_EQ(c.cellY, 11);
         }},
        {"forward and backward",
         {{10, {}}, {19, {}}, {19, {}}, {20, {}}},
         [](const Game_Character& c) {
             // Two steps forward and one back give 10 + 2 - 1 = 11; stepping back keeps the
             // facing.
             EXPECT_EQ(c.cellX, 11);
             EXPECT_EQ(c.direction, 6);
         }},
        {"height", {{58, {2000005}}}, [](const Game_Character& c) { EXPECT_EQ(c.height, 2); }},
        {"an unknown code goes on",
         {{99, {}}, {0, {}}},
         [](const Game_Character& c) { EXPECT_EQ(c.cellY, 11); }},
        {"into the wall with skip",
         {{2, {}}, {2, {}}, {2, {}}, {2, {}}, {2, {}}, {2, {}}, {2, {}}, {0, {}}},
         [](const Game_Character& c) {
             // A character covers columns x and x + 1, so at x = 14 the next step right would
             // enter column 16. Four steps succeed, three are skipped, and the step down still
             // runs.
             EXPECT_EQ(c.cellX, 14);
             EXPECT_EQ(c.cellY, 11);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        g_player.moveTo(4, 4, 1);
        Game_Character c = placed(10, 10);
        c.applyMovementSettings();
        // The route given back afterwards holds only an unknown code, so it can't disturb the
        // state being compared.
        c.route = makeMoveRoute({{99, {}}});
        MoveRoute forced;
        // Flag 2 skips blocked steps; without it the wall case would retry its fifth step until
        // the limit. Flag 1, repeat, stays off so that the route can end.
        forced.routeFlags = 2;
        for (const RouteStep& s : test.steps) forced.commands.push_back({s.code, s.args, s.text});
        c.startForcedRoute(forced, false);
        runForced(c);
        EXPECT_EQ(c.routeForced, 0);
        test.check(c);
    }
}

TEST_F(MoveRoutes, ContinueCommandsRunInOneCallAndTheForcedRouteGivesBackTheRoute) {
    Game_Character c = placed(10, 10);
    c.route = makeMoveRoute({{0, {}}, {0, {}}, {0, {}}});
    // A nonzero index tells a resumed route from one restarted at its beginning.
    c.routeIndex = 2;
    // No frame is run here: all four commands finish inside this call, since a wait of 0 does not
    // hold the route.
    c.startForcedRoute(makeMoveRoute({{36, {}}, {45, {100}}, {47, {0}}, {38, {}}}), false);
    EXPECT_EQ(c.routeForced, 0);
    EXPECT_EQ(c.directionFix, 1);
    EXPECT_EQ(c.opacity, 100);
    EXPECT_EQ(c.passThrough, 1);
    EXPECT_EQ(c.route.commands.size(), 3u);  // the route it interrupted, at its index
    EXPECT_EQ(c.routeIndex, 2);
    EXPECT_TRUE(c.savedRoute.commands.empty());

    // A second forced route while one runs replaces it and keeps the first saved route.
    c.startForcedRoute(makeMoveRoute({{0, {}}, {0, {}}}), false);
    c.startForcedRoute(makeMoveRoute({{3, {}}}), false);
    // Three commands mean the original route is still the saved one; saving again would have left
    // the two-step forced route here.
    EXPECT_EQ(c.savedRoute.commands.size(), 3u);
    runForced(c);
    EXPECT_EQ(c.route.commands.size(), 3u);
}

TEST_F(MoveRoutes, RepeatTurnsAndWaitsEndACallAsThePartSays) {
    Game_Character c = placed(10, 10);
    // With repeat, the end only rewinds: one pass of continue commands per call.
    c.route = makeMoveRoute({{45, {2000005}}}, 3);
    g_variableStore.setNumber(2000005, 7);
    c.runMoveRoute();
    EXPECT_EQ(c.opacity, 7);
    EXPECT_EQ(c.routeIndex, 0);
    // Changing the variable between calls shows that the operand is read each time the command
    // runs.
    g_variableStore.setNumber(2000005, 8);
    c.runMoveRoute();
    EXPECT_EQ(c.opacity, 8);

    // A turn ends the call, also when the facing is fixed.
    c.route = makeMoveRoute({{8, {}}, {11, {}}});
    c.routeIndex = 0;
    c.directionFix = 1;
    c.direction = 4;
    c.runMoveRoute();
    // The turn is used up although the facing stayed at 4, and code 11 waits for the next call.
    EXPECT_EQ(c.routeIndex, 1);
    EXPECT_EQ(c.direction, 4);
    c.directionFix = 0;
    c.runMoveRoute();
    EXPECT_EQ(c.direction, 8);

    // A wait of 30 holds the route for 30 frame-step units.
    c.route = makeMoveRoute({{47, {30}}, {45, {1}}});
    c.routeIndex = 0;
    c.runMoveRoute();
    EXPECT_EQ(c.routeWait, 30);
    c.runMoveRoute();
    // Opacity is still 8 from the repeated route, so code 45 has not run yet.
    EXPECT_NE(c.opacity, 1);
    c.routeWait = 0;
    c.runMoveRoute();
    EXPECT_EQ(c.opacity, 1);
}

TEST_F(MoveRoutes, AStepIntoAWallIsRetriedUnlessSkipIsSet) {
    flags(1, 0x0F);
    // Covers cell rows 12..13. The feet are on row 11, one below cellY, so the first step down is
    // already blocked.
    paint(5, 6, 0, 1);  // the tile below the character's feet
    for (uint8_t flagsByte : {uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(flagsByte));
        Game_Character c = placed(10, 10);
        c.route = makeMoveRoute({{0, {}}, {2, {}}}, flagsByte);
        c.runMoveRoute();
        EXPECT_EQ(c.cellY, 10);
        // The skipped step still ends the call, so the step right has to wait for the next one.
        EXPECT_EQ(c.routeIndex, flagsByte ? 1 : 0);
        c.runMoveRoute();
        // Without skip the second call tries the step down again and never reaches the step right.
        EXPECT_EQ(c.cellX, flagsByte ? 11 : 10);
        EXPECT_EQ(c.routeIndex, flagsByte ? 2 : 0);
    }
    // A jump in place counts as done; a blocked jump is tried again.
    Game_Character c = placed(10, 10);
    c.route = makeMoveRoute({{21, {0, 0}}}, 0);
    c.runMoveRoute();
    EXPECT_EQ(c.routeIndex, 1);
    // Landing two cells lower would put the feet on row 13, inside the wall tile.
    c.route = makeMoveRoute({{21, {0, 2}}}, 0);
    c.routeIndex = 0;
    c.jumpTime = 0;
    c.runMoveRoute();
    EXPECT_EQ(c.routeIndex, 0);
}

TEST_F(MoveRoutes, OperandsNamingTheCharacterAreRewrittenOrRefused) {
    Game_Event& event = addEvent(12, 10, 10, true);
    event.startForcedRoute(makeMoveRoute({{28, {1100003, 41}}, {55, {1100003, 1}}}), false);
    // For event 12, 1100003 becomes 1000000 + 12 * 10 + 3 = 1000123; code 28 stores 41 there and
    // code 55 adds 1.
    EXPECT_EQ(g_variableStore.getNumber(1000123), 42);
    EXPECT_TRUE(ReportCapture::reports().empty());

    // The player has no self variables: reported, and the command runs with 0 as its variable.
    g_player.moveTo(2, 2, 0);
    g_player.startForcedRoute(makeMoveRoute({{28, {1100003, 9}}}), false);
    ASSERT_FALSE(ReportCapture::reports().empty());
    const std::string refused =
        translateUiText(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
    EXPECT_NE(ReportCapture::reports()[0].find(refused), std::string::npos);
    EXPECT_EQ(g_variableStore.getNumber(1000123), 42);

    // Common self variables are refused for everyone; the player's own property names its party slot.
    const std::size_t before = ReportCapture::reports().size();
    event.startForcedRoute(makeMoveRoute({{45, {1600001}}}), false);
    EXPECT_EQ(ReportCapture::reports().size(), before + 1);
    // The refused operand counts as 0, which here becomes the opacity.
    EXPECT_EQ(event.opacity, 0);
    g_player.startForcedRoute(makeMoveRoute({{28, {2000003, 9190002}}}), false);
    EXPECT_EQ(g_variableStore.getNumber(2000003), 4);
}

TEST_F(MoveRoutes, ACommandMissingItsOperandsIsSkippedWithAReport) {
    Game_Character c = placed(10, 10);
    c.startForcedRoute(makeMoveRoute({{45, {}}, {21, {1}}, {29, {5}}}), false);
    // Code 45 has no operand and code 21 has one of its two, giving one report each; code 29 after
    // them still runs.
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
    EXPECT_EQ(c.moveSpeed, 5);
    EXPECT_EQ(c.routeForced, 0);
}

TEST_F(MoveRoutes, PatternCodesLeaveThePatternInOldGames) {
    g_gameSettings.settingWords.resize(16);
    g_gameSettings.settingWords[15] = 305;
    Game_Character c = placed(10, 10);
    c.pattern = 1;
    c.startForcedRoute(makeMoveRoute({{50, {}}}), false);
    // Only the rest pattern follows the code here; under the fixture's settings, code 52 above
    // changes the current pattern as well.
    EXPECT_EQ(c.restPattern, 0);
    EXPECT_EQ(c.pattern, 1);
}

TEST_F(MoveRoutes, ALongRouteRunsPastSixteenBitIndexes) {
    Game_Character c = placed(10, 10);
    MoveRoute route;
    // 40000 is above 32767, so a signed 16-bit index could not reach the last command. Code 42
    // does not end a call, so the whole route finishes inside startForcedRoute.
    route.commands.assign(40000, RouteCommand{42, {}, {}});
    route.commands.push_back(RouteCommand{45, {3}, {}});
    c.startForcedRoute(route, false);
    EXPECT_EQ(c.opacity, 3);
    EXPECT_EQ(c.routeForced, 0);
}

}  // namespace
