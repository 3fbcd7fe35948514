// Loops, branches and case bodies, label jumps, erase and end commands, and the missing-handler table.
#include "base/string_helpers.h"
#include "data/game_settings.h"
#include "interp/map_runner_fixture.h"
#include "interp/runner_fixture.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "runner/runner_map_seam.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"

namespace {

using DispatchTest = RunnerTest;

// A counted loop of count operand n whose body adds 1 to variable 0.
EventListBuilder countedLoop(int32_t n) {
    EventListBuilder b;
    b.add(179, {n}).in();
    varOp(b, 2000000, 1, 0, opWord(1, 0)).out();
    b.add(498);
    return b;
}

TEST_F(DispatchTest, CountedLoopRunsItsBodyCountTimes) {
    for (const int32_t n : {3, 1, 0, -2, INT32_MIN}) {
        SCOPED_TRACE(n);
        setVar(0, 0);
        EventRunner runner;
        runToEnd(runner, countedLoop(n));
        EXPECT_EQ(var(0), n > 0 ? n : 0);
        EXPECT_TRUE(runner.loopIndents.empty());
        EXPECT_TRUE(runner.loopCounters.empty());
    }
}

TEST_F(DispatchTest, LeaveLoopAndNextPass) {
    // Endless loop: add 1; when it reaches 5 leave; skip the second add through a next pass on odd values.
    EventListBuilder b;
    b.add(170).in();
    varOp(b, 2000000, 1, 0, opWord(1, 0));
    b.add(111, {1, 2000000, 5, 0x10 | 2}).add(401, {1}).in().add(171).out().add(499);
    b.add(176);
    varOp(b, 2000001, 1, 0, opWord(1, 0)).out();  // never reached
    b.add(498);
    varOp(b, 2000002, 7, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 5);
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(var(2), 7);
    // A leave with no loop open does nothing and the run goes on.
    EventListBuilder lone;
    lone.add(171);
    varOp(lone, 2000003, 1, 0, opWord(0, 0));
    runToEnd(runner, lone);
    EXPECT_EQ(var(3), 1);
}

TEST_F(DispatchTest, NextPassOnTheLastPassLeavesACountedLoop) {
    EventListBuilder b;
    b.add(179, {2}).in();
    varOp(b, 2000000, 1, 0, opWord(1, 0));
    b.add(176);
    varOp(b, 2000001, 1, 0, opWord(1, 0)).out();
    b.add(498);
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 2);
    EXPECT_EQ(var(1), 0);
    EXPECT_TRUE(runner.loopCounters.empty());
}

TEST_F(DispatchTest, LoopEndWithoutAStartLeavesTheStacksAlone) {
    EventListBuilder b;
    b.add(498);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 1);
}

// A number branch on variable 0 with cases 1 (== 1) and 2 (== 2) and an else; each body writes its
// case number into variable 1; the first case's body falls into the next header.
EventListBuilder threeWayBranch() {
    EventListBuilder b;
    b.add(111, {2, 2000000, 1, 0x10 | 2, 2000000, 2, 0x10 | 2});
    b.add(401, {1}).in();
    varOp(b, 2000001, 1, 0, opWord(1, 0)).out();
    b.add(401, {2}).in();
    varOp(b, 2000001, 2, 0, opWord(1, 0)).out();
    b.add(420, {0}).in();
    varOp(b, 2000001, 10, 0, opWord(1, 0)).out();
    b.add(499);
    varOp(b, 2000002, 1, 0, opWord(1, 0));
    return b;
}

TEST_F(DispatchTest, BranchTakesOneCaseAndGoesOnAfterItsEnd) {
    struct Case {
        int32_t value, body;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 10}}) {
        SCOPED_TRACE(c.value);
        setVar(0, c.value);
        setVar(1, 0);
        setVar(2, 0);
        EventRunner runner;
        runToEnd(runner, threeWayBranch());
        EXPECT_EQ(var(1), c.body);
        EXPECT_EQ(var(2), 1);
    }
}

TEST_F(DispatchTest, NumberBranchOperatorsAndCounts) {
    struct Case {
        int32_t left, right, op;
        bool holds;
    };
    const Case cases[] = {{5, 3, 0, true},  {3, 3, 0, false}, {3, 3, 1, true},  {3, 3, 2, true},
                          {4, 3, 3, false}, {2, 3, 4, true},  {2, 3, 5, true},  {7, 5, 6, true},
                          {6, 5, 6, false}, {1, 1, 7, false}, {1, 1, 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " op " << c.op << " " << c.right);
        setVar(0, c.left);
        EventListBuilder b;
        b.add(111, {1, 2000000, c.right, 0x10 | c.op});
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
        EXPECT_EQ(runner.branchState[0], c.holds ? 1 : 0);
    }
    // Count 0 selects the else case; the right operand may be a variable.
    setVar(0, 4);
    setVar(1, 4);
    EventListBuilder b;
    b.add(111, {0}).add(111, {1, 2000000, 2000001, 2}).in().add(111, {0}).out();
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(runner.branchState[0], 1);
    EXPECT_EQ(runner.branchState[1], 0);
}

TEST_F(DispatchTest, NegativeIndentsReadAsNothing) {
    EventListBuilder b;
    b.add(111, {1, 1, 1, 0x12});
    b.add(401, {1});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(499);
    std::vector<EventCommand> list = closed(b);
    for (size_t i = 0; i + 1 < list.size(); ++i) list[i].indent = -3;
    list[2].indent = -2;
    EventRunner runner;
    runner.beginOwnRun(list, -1, -1);
    frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(0), 0);  // the case of a level that does not exist is never entered
}

TEST_F(DispatchTest, EndAndReturnToTitle) {
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(172);
    varOp(b, 2000001, 1, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(var(1), 0);

    EventListBuilder title;
    title.add(174);
    runner.beginOwnRun(closed(title), -1, -1);
    frame(runner);
    EXPECT_EQ(g_sceneControl.g_sceneState, 0);
    EXPECT_TRUE(runner.isIdle());
}

TEST_F(DispatchTest, GameEndEndsTheMainLoopInsteadOfTheProgram) {
    EventListBuilder b;
    b.add(175);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(0), 0);
}

TEST_F(DispatchTest, EraseWithoutAMapEventGoesOnNextFrame) {
    EventListBuilder b;
    b.add(173, {-1, 0});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, 0);
    frame(runner);
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(var(0), 0);
    frame(runner);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(reports().size(), 1u);  // reported once, not every frame
}

TEST_F(DispatchTest, EraseHandsTheEventAndFadeToTheMap) {
    static std::vector<std::pair<int32_t, int32_t>> erased;
    erased.clear();
    RunnerMapSeam seam;
    seam.eventPageCount = [](int32_t id) { return id == 4 || id == 6 ? 1 : -1; };
    seam.eraseEvent = [](int32_t id, int32_t frames) { erased.push_back({id, frames}); };
    setRunnerMapSeam(seam);
    EventListBuilder other;
    other.add(173, {6, -5}).add(173, {9, 3});
    varOp(other, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runner.beginOwnRun(closed(other), 4, -1);
    frame(runner);
    frame(runner);
    EXPECT_EQ(var(0), 0);  // each erase ends the frame
    frame(runner);
    EXPECT_EQ(var(0), 1);
    EventListBuilder self;
    self.add(173, {-1, 20});
    runner.beginOwnRun(closed(self), 4, -1);
    frame(runner);
    EXPECT_TRUE(runner.isIdle());
    ASSERT_EQ(erased.size(), 2u);
    EXPECT_EQ(erased[0], std::make_pair(6, 0));
    EXPECT_EQ(erased[1], std::make_pair(4, 20));
}

TEST_F(DispatchTest, LabelJumpsForwardAndBackThroughLoops) {
    // Forward out of a counted loop: the loop is popped.
    EventListBuilder out;
    out.add(179, {5}).in();
    varOp(out, 2000000, 1, 0, opWord(1, 0));
    out.add(213, {}, {"after"}).out();
    out.add(498);
    out.add(212, {}, {"after"});
    varOp(out, 2000001, 1, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, out);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(var(1), 1);
    EXPECT_TRUE(runner.loopIndents.empty());

    // Back into an endless loop's body from after it: the loop is pushed again.
    setVar(0, 0);
    EventListBuilder into;
    into.add(170).in();
    into.add(212, {}, {"body"});
    varOp(into, 2000000, 1, 0, opWord(1, 0));
    into.add(111, {1, 2000000, 3, 0x10 | 1}).add(401, {1}).in().add(171).out().add(499).out();
    into.add(498);
    into.add(111, {1, 2000000, 6, 0x10 | 4}).add(401, {1}).in().add(213, {}, {"body"}).out().add(499);
    runToEnd(runner, into, 50);
    EXPECT_EQ(var(0), 6);  // 3 passes; then each jump back runs one pass and leaves again
    EXPECT_TRUE(runner.loopIndents.empty());
}

TEST_F(DispatchTest, FirstLabelInListOrderWinsAndMissingLabelsDoNothing) {
    EventListBuilder b;
    b.add(111, {1, 2000000, 0, 0x10 | 2}).add(401, {1}).in();  // first pass only
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(213, {}, {"x"}).out().add(499);
    b.add(213, {}, {"nowhere"});  // skipped by the jump to x
    varOp(b, 2000002, 1, 0, opWord(1, 0));
    b.add(212, {}, {"x"});
    varOp(b, 2000001, 1, 0, opWord(1, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(2), 0);  // jumped over
    EXPECT_EQ(var(1), 1);
    // The same label before the jump wins over the one after it.
    setVar(0, 0);
    EventListBuilder twice;
    twice.add(212, {}, {"x"});
    varOp(twice, 2000000, 1, 0, opWord(1, 0));
    twice.add(111, {1, 2000000, 3, 0x10 | 4}).add(401, {1}).in().add(213, {}, {"x"}).out().add(499);
    twice.add(212, {}, {"x"});
    runToEnd(runner, twice);
    EXPECT_EQ(var(0), 3);
    // A jump to a label that does not exist goes on after the jump.
    EventListBuilder missing;
    missing.add(213, {}, {"nowhere"});
    varOp(missing, 2000003, 1, 0, opWord(0, 0));
    runToEnd(runner, missing);
    EXPECT_EQ(var(3), 1);
}

TEST_F(DispatchTest, ReserveEventNamesACommonEventOrAMapEventThatMayStart) {
    // Common events: absolute, and relative to the running one, clamped to the list.
    struct CommonCase {
        int32_t v, running, reserved;
    };
    for (const CommonCase c : {CommonCase{500002, -1, 2}, CommonCase{600100, 2, 2}, CommonCase{600099, 2, 1},
                               CommonCase{600100, -1, 0}, CommonCase{600900, 1, 3}}) {
        SCOPED_TRACE(c.v);
        g_reservedCommonEvent = -1;
        EventRunner runner;
        runner.beginOwnRun(closed(EventListBuilder().add(211, {c.v, 0})), -1, c.running);
        runner.update();
        EXPECT_EQ(g_reservedCommonEvent, c.reserved);
    }

    // Map events: on the map, the page number within its pages, a current page with commands and
    // not erased. Event 3 may start; 5 is being erased; 6 shows an empty page; 8 is not on the map.
    static std::vector<int32_t> started;
    started.clear();
    RunnerMapSeam seam;
    seam.eventPageCount = [](int32_t id) { return id == 3 || id == 5 || id == 6 ? 2 : -1; };
    seam.eventCurrentCommands = [](int32_t id, std::vector<EventCommand>* out) {
        *out = {};
        if (id != 6) out->push_back(endOfListCommand());
        return true;
    };
    seam.eventEraseLength = [](int32_t id) { return id == 5 ? 10 : -1; };
    seam.requestEventStart = [](int32_t id) { started.push_back(id); };
    setRunnerMapSeam(seam);
    struct MapCase {
        int32_t event, page;
        bool starts;
    };
    for (const MapCase c : {MapCase{3, 1, true}, MapCase{3, 2, false}, MapCase{5, 0, false},
                            MapCase{6, 0, false}, MapCase{8, -5, false}}) {
        SCOPED_TRACE(c.event);
        started.clear();
        EventRunner runner;
        runner.beginOwnRun(closed(EventListBuilder().add(211, {c.event, c.page})), -1, -1);
        runner.update();
        EXPECT_EQ(started, c.starts ? std::vector<int32_t>{c.event} : std::vector<int32_t>{});
    }
}

TEST_F(DispatchTest, TransitionSettingsAreKeptInTheGameState) {
    const GameSystemState saved = g_gameSystemState;
    setVar(5, 30);
    struct Case {
        std::vector<int32_t> args;
        int32_t image, frames, flag;
    };
    // Frames from the low 16 bits of the second operand (its bit 16 the wait flag), or from the third
    // operand when there is one; an image transition whose image is not found is still recorded.
    for (const Case& c : {Case{{-1, 12 | (1 << 16)}, -1, 12, 1},
                          Case{{-1, 99 | (1 << 16), 2000005}, -1, 30, 1}, Case{{4, 45}, 4, 45, 0}}) {
        SCOPED_TRACE(c.frames);
        EventCommand command;
        command.args = {160};
        command.args.insert(command.args.end(), c.args.begin(), c.args.end());
        EventRunner runner;
        runner.beginOwnRun({command, endOfListCommand()}, -1, -1);
        frame(runner);
        EXPECT_EQ(g_gameSystemState.transitionId, c.image);
        EXPECT_EQ(g_gameSystemState.transitionFrames, c.frames);
        EXPECT_EQ(g_gameSystemState.transitionFlag, c.flag);
        EXPECT_EQ(g_sceneControl.transitionFrames, c.frames);
        EXPECT_EQ(g_sceneControl.transitionFlag, c.flag);
    }
    g_gameSystemState = saved;
}

TEST_F(DispatchTest, FreezeHoldsTheLastScreenUntilUnfreeze) {
    const GameSystemState savedState = g_gameSystemState;
    const SceneControl savedScene = g_sceneControl;
    const int savedSize[3] = {g_screenWidth, g_screenHeight, g_screenScale};
    g_screenWidth = 32;
    g_screenHeight = 24;
    g_screenScale = 1;
    ASSERT_TRUE(platform::startGraphics(32, 24));
    g_sceneControl.makeScreenBuffers();
    platform::drawBox(0, 0, 32, 24, 0x123456, true);
    platform::drawBox(30, 20, 32, 24, 0xABCDEF, true);

    // Both commands let the run go on in the same frame.
    EventListBuilder freeze;
    freeze.add(177);
    varOp(freeze, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    EXPECT_EQ(runToEnd(runner, freeze), 1);
    EXPECT_EQ(var(0), 1);
    EXPECT_EQ(g_gameSystemState.mapDrawSwitch, 0);
    int pitch = 0;
    const uint32_t* held = platform::imagePixels(g_sceneControl.screenHold, &pitch);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held[0] & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(held[23 * pitch + 31] & 0xFFFFFF, 0xABCDEFu);

    EventListBuilder unfreeze;
    unfreeze.add(178);
    varOp(unfreeze, 2000001, 1, 0, opWord(0, 0));
    EXPECT_EQ(runToEnd(runner, unfreeze), 1);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(g_gameSystemState.mapDrawSwitch, 1);

    platform::stopGraphics();
    g_screenWidth = savedSize[0];
    g_screenHeight = savedSize[1];
    g_screenScale = savedSize[2];
    g_gameSystemState = savedState;
    g_sceneControl = savedScene;
}

TEST_F(DispatchTest, CodesWithoutHandlersRunAsNothing) {
    EventListBuilder b;
    for (int32_t code : {1, 99, 12345}) b.add(code, {1, 2, 3});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 1);
}

// After each command the dispatch either goes on with the next command itself or hands back to the run
// loop, which then looks at the runner's children and waits before the next command. The command runs
// with arguments that leave the game alone; a marker after it shows whether the same dispatch call went
// on to it.
using DispatchTableTest = MapRunnerTest;

TEST_F(DispatchTableTest, EachCodeGoesOnOrHandsBackToTheRunLoop) {
    enum After { GoOn, Return };
    struct Case {
        int32_t code;
        std::vector<int32_t> args;
        std::vector<std::string> texts;
        After after;
    };
    // A string variable naming a file outside the game folder: the save-slot commands refuse it.
    g_variableStore.setString(3000001, "../outside");
    const Case cases[] = {
        {-1, {}, {}, Return},
        {0, {}, {}, GoOn},
        {103, {}, {"comment"}, GoOn},
        {108, {}, {}, GoOn},
        {109, {}, {}, GoOn},
        {110, {}, {}, GoOn},
        {212, {}, {"label"}, GoOn},
        {1000, {}, {}, GoOn},
        {1001, {}, {}, GoOn},
        {101, {}, {"message"}, Return},
        {102, {}, {"yes", "no"}, Return},
        {104, {}, {}, Return},
        {105, {}, {}, Return},
        {106, {}, {""}, GoOn},
        {107, {}, {}, GoOn},
        {111, {0}, {}, GoOn},
        {112, {0}, {}, GoOn},
        {121, {2000007, 1, 0, opWord(0, 0)}, {}, GoOn},
        {122, {}, {}, Return},
        {123, {}, {}, Return},
        {124, {}, {}, GoOn},
        {125, {}, {}, GoOn},
        {126, {}, {}, GoOn},
        {130, {}, {}, Return},
        {140, {1 << 24, 0, -2}, {}, GoOn},  // a sound number of -2 skips the sound
        {141, {}, {}, GoOn},
        {150, {}, {}, GoOn},
        {151, {}, {}, Return},
        {160, {}, {}, Return},
        {161, {}, {}, Return},
        {162, {}, {}, Return},
        {170, {}, {}, GoOn},
        {171, {}, {}, GoOn},
        {172, {}, {}, Return},
        {173, {}, {}, Return},
        {174, {}, {}, Return},
        {175, {}, {}, Return},
        {176, {}, {}, GoOn},
        {177, {}, {}, Return},
        {178, {}, {}, Return},
        {179, {1}, {}, GoOn},
        {180, {0}, {}, Return},
        {201, {-2}, {}, Return},
        {202, {}, {}, Return},
        {210, {500001}, {}, Return},
        {211, {-5}, {}, Return},
        {213, {}, {"nowhere"}, GoOn},
        {220, {3}, {}, Return},                    // no such operation
        {221, {2000006, 3000001, 0}, {}, Return},  // a file outside the game folder: refused
        {222, {2000006, 3000001, 0}, {}, Return},
        {230, {}, {}, Return},
        {231, {}, {}, Return},
        {240, {0, 0}, {}, Return},
        {241, {-1}, {}, Return},
        {242, {-1}, {}, Return},
        {250, {}, {}, GoOn},
        {251, {}, {}, GoOn},
        {252, {}, {}, GoOn},
        {260, {0, -1}, {}, Return},          // no variable for the result: nothing to do
        {270, {4 | (11 << 4)}, {}, Return},  // a party-wide operation without effect
        {280, {}, {}, Return},
        {281, {3}, {}, Return},   // unlock the view
        {290, {15}, {}, Return},  // an effect on nothing
        {300, {}, {"no such event"}, Return},
        {401, {0}, {}, GoOn},
        {402, {0}, {}, GoOn},
        {420, {0}, {}, GoOn},
        {421, {0}, {}, GoOn},
        {498, {}, {}, GoOn},
        {499, {}, {}, GoOn},
        {1002, {}, {}, Return},
        {10001, {19}, {}, Return},  // the system command's operation without effect
        // Fast codes met without their compiled parts run as nothing and go on.
        {103000, {}, {}, GoOn},
        {111000, {}, {}, GoOn},
        {111006, {}, {}, GoOn},
        {171000, {}, {}, GoOn},
        {176000, {}, {}, GoOn},
        {179000, {}, {}, GoOn},
        {210000, {}, {}, GoOn},
        {210041, {}, {}, GoOn},
        {250100, {}, {}, GoOn},
        {250101, {}, {}, GoOn},
        {420000, {}, {}, GoOn},
        {498000, {}, {}, GoOn},
        {498001, {}, {}, GoOn},
        // Codes without a handler.
        {1, {}, {}, GoOn},
        {99999, {}, {}, GoOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;
        setVar(5, 0);
        EventListBuilder b;
        b.add(c.code);
        varOp(b, 2000005, 1, 0, opWord(0, 0));
        b.add(1002);
        std::vector<EventCommand> list = closed(b);
        std::vector<int32_t> args = {c.code};
        args.insert(args.end(), c.args.begin(), c.args.end());
        list[0].args = args;
        list[0].texts = c.texts;
        EventRunner runner;
        runner.beginOwnRun(std::move(list), -1, 0);
        g_commandsThisFrame = 0;
        g_currentRunner = &runner;
        runner.executeCommands();
        g_currentRunner = nullptr;
        EXPECT_EQ(var(5) == 1 ? GoOn : Return, c.after);
    }
    g_sceneControl = SceneControl();
}

TEST_F(DispatchTest, MissingArgumentsReadAsZero) {
    EventRunner runner;
    EventListBuilder b;
    b.add(121).add(111).add(401).add(180).add(179).add(498);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 1);
}

}  // namespace

namespace {

// What the tile change command hands to the map.
struct TileChangeCall {
    int32_t layer = -9, x = 0, y = 0, width = 0, height = 0;
    int64_t tile = 0;
    bool extended = false;
};
TileChangeCall g_tileChange;

TEST_F(DispatchTest, ChangeTilesConvertsItsTileNumberAndGoesOn) {
    RunnerMapSeam seam;
    seam.changeTiles = [](int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int64_t tile,
                          bool extended) { g_tileChange = {layer, x, y, width, height, tile, extended}; };
    setRunnerMapSeam(seam);
    const GameSettings savedSettings = g_gameSettings;
    g_gameSettings.settingWords.assign(22, 0);
    setVar(7, 40);
    struct Case {
        int32_t layerOperand, tileOperand;
        int version, utf8, extended;
        int32_t layer;
        int64_t tile;
    };
    // A literal goes through the chip-number conversion; a variable's 40 stays 40 in UTF-8 games of
    // version 230 and later, and becomes 56 otherwise.
    const Case cases[] = {
        {1, 40, 300, 1, 0, 0, convertChipNumber(40)},
        {3, 2000007, 300, 1, 1, 2, 40},
        {2, 2000007, 229, 1, 0, 1, 56},
        {2, 2000007, 300, 0, 0, 1, 56},
        {4, 5, 300, 1, 0, -1, convertChipNumber(5)},
        {INT32_MIN, 5, 300, 1, 0, -1, convertChipNumber(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tileOperand);
        g_gameSettings.settingWords[15] = static_cast<int16_t>(c.version);
        g_gameSettings.textsAreUtf8 = c.utf8;
        g_gameSystemState.sysValue121 = c.extended;
        g_tileChange = TileChangeCall{};
        EventListBuilder b;
        b.add(242, {c.layerOperand, 2, 3, 4, 5, c.tileOperand});
        varOp(b, 2000000, 1, 0, opWord(1, 0));
        setVar(0, 0);
        EventRunner runner;
        EXPECT_EQ(runToEnd(runner, b), 1);
        EXPECT_EQ(var(0), 1);
        EXPECT_EQ(g_tileChange.layer, c.layer);
        EXPECT_EQ(g_tileChange.x, 2);
        EXPECT_EQ(g_tileChange.height, 5);
        EXPECT_EQ(g_tileChange.tile, c.tile);
        EXPECT_EQ(g_tileChange.extended, c.extended == 1);
    }
    g_gameSystemState.sysValue121 = 0;
    g_gameSettings = savedSettings;
}

}  // namespace
