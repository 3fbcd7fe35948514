// The runner record, its run loop and waits, the per-frame command limit and the runner-relative IDs.
#include "interp/event_runner.h"

#include "interp/runner_fixture.h"

namespace {

using EventRunnerTest = RunnerTest;

TEST_F(EventRunnerTest, RelativeIdsAreRewrittenPerAccessor) {
    EventRunner runner;
    runner.beginOwnRun({endOfListCommand()}, 7, 2);
    struct Case {
        int32_t relative, absolute;
    };
    // Map-event self variables and common self numbers, through setNumber then read back both ways.
    for (const Case c :
         {Case{1100003, 1000073}, Case{1100000, 1000070}, Case{1600004, 15000204}, Case{1600099, 15000299}}) {
        SCOPED_TRACE(c.relative);
        runner.setNumber(c.relative, 41);
        EXPECT_EQ(g_variableStore.getNumber(c.absolute), 41);
        EXPECT_EQ(runner.getNumber(c.relative), 41);
    }
    // Common self strings through the string accessors.
    runner.setString(1600006, "abc");
    EXPECT_EQ(g_variableStore.getString(15000206), "abc");
    EXPECT_EQ(runner.getString(1600006), "abc");
    // Literals are returned without the store; string reads of literals name nothing.
    EXPECT_EQ(runner.getNumber(999999), 999999);
    EXPECT_EQ(runner.getNumber(-5), -5);
    EXPECT_EQ(runner.getString(5), "<<ERROR>>");
}

TEST_F(EventRunnerTest, RelativeIdsWithoutTheirEventNameNothing) {
    EventRunner runner;
    runner.beginOwnRun({endOfListCommand()}, -1, -1);
    EXPECT_EQ(runner.getNumber(1100003), 0);  // not the literal 999,993
    EXPECT_EQ(runner.getNumber(9190002), 0);
    EXPECT_EQ(runner.getString(1600005), "<<ERROR>>");
    runner.setNumber(1100003, 9);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].part1.find("1100003"), std::string::npos);
    EXPECT_TRUE(g_variableStore.mapSelfVariables.empty());
}

TEST_F(EventRunnerTest, SelfVariablesKeepTheMapTheRunStartedOn) {
    testMapId() = 3;
    EventRunner runner;
    runner.beginOwnRun({endOfListCommand()}, 5, -1);
    testMapId() = 4;  // the player moved during the run
    runner.setNumber(1100001, 12);
    ASSERT_GT(g_variableStore.mapSelfVariables.size(), 3u);
    EXPECT_EQ(g_variableStore.mapSelfVariables[3][5][1], 12);
    EXPECT_EQ(runner.getNumber(1100001), 12);
    EXPECT_EQ(g_variableStore.getNumber(1000051), 0);  // map 4 reads nothing
}

TEST_F(EventRunnerTest, WaitFramesCountTheCurrentFrameAndTheFrameStep) {
    struct Case {
        int frameStep, wait, framesHeld;
    };
    for (const Case c : {Case{1, 1, 1}, Case{1, 3, 3}, Case{2, 5, 3}, Case{1, 0, 0}, Case{1, -4, 0}}) {
        SCOPED_TRACE(c.wait);
        g_frameStep = c.frameStep;
        setVar(0, 0);
        EventRunner runner;
        EventListBuilder b;
        b.add(180, {c.wait});
        varOp(b, 2000000, 1, 0, opWord(0, 0));
        runner.beginOwnRun(closed(b), -1, -1);
        int frames = 0;
        while (var(0) == 0 && frames < 10) {
            frame(runner);
            ++frames;
        }
        EXPECT_EQ(frames - 1, c.framesHeld);
    }
}

TEST_F(EventRunnerTest, WaitsAreTestedInOrderMessageBeforeFrames) {
    EventRunner runner;
    EventListBuilder b;
    b.add(180, {2});
    varOp(b, 2000000, 1, 0, opWord(1, 0));
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);  // the wait is set and this frame counts
    runner.waitingForMessage = true;
    frame(runner);
    frame(runner);
    EXPECT_EQ(runner.waitFrames, 1);  // the message wait holds the frame count as it was
    runner.waitingForMessage = false;
    frame(runner);
    EXPECT_EQ(var(0), 0);
    frame(runner);
    EXPECT_EQ(var(0), 1);
}

TEST_F(EventRunnerTest, WaitForAllMovesHoldsUntilNoForcedRoute) {
    static bool moving = true;
    RunnerMapSeam seam;
    seam.anyForcedRouteActive = [] { return moving; };
    setRunnerMapSeam(seam);
    EventRunner runner;
    EventListBuilder b;
    b.add(202);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    frame(runner);
    EXPECT_EQ(var(0), 0);
    moving = false;
    frame(runner);
    EXPECT_EQ(var(0), 1);
}

TEST_F(EventRunnerTest, EndlessLoopHitsTheFrameLimitReportsAndWaits) {
    EventRunner runner;
    EventListBuilder b;
    b.add(170).in();
    varOp(b, 2000000, 1, 0, opWord(1, 0)).out();
    b.add(498);
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].part1.find("500"), std::string::npos);
    EXPECT_TRUE(reports()[0].part2.empty());  // the frame was not slow
    EXPECT_EQ(runner.waitFrames, 2);          // 3, less this frame
    // Every dispatched command is counted: the loop start, then pairs of operation and loop end.
    EXPECT_GT(var(0), 2400000);
    EXPECT_LT(var(0), 2500001);
    const int32_t afterFirst = var(0);
    frame(runner);
    frame(runner);
    EXPECT_EQ(var(0), afterFirst);  // held by the wait
    frame(runner);
    EXPECT_GT(var(0), afterFirst);
}

TEST_F(EventRunnerTest, ResetRequestStopsTheRunAtOnce) {
    EventRunner runner;
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(1, 0));
    runner.beginOwnRun(closed(b), -1, -1);
    g_resetRequested = true;
    frame(runner);
    EXPECT_EQ(var(0), 0);
    EXPECT_FALSE(runner.isIdle());
    g_resetRequested = false;
    frame(runner);
    EXPECT_EQ(var(0), 1);
    EXPECT_TRUE(runner.isIdle());
}

TEST_F(EventRunnerTest, ListWithoutEndCommandFinishes) {
    EventRunner runner;
    EventListBuilder b;
    varOp(b, 2000000, 4, 0, opWord(0, 0));
    runner.beginOwnRun(b.commands(), -1, -1);  // no end command
    frame(runner);
    EXPECT_EQ(var(0), 4);
    EXPECT_TRUE(runner.isIdle());
}

TEST_F(EventRunnerTest, CopiesOwnTheirChildren) {
    EventRunner runner;
    runner.beginOwnRun({endOfListCommand()}, -1, -1);
    runner.children.push_back(std::make_unique<EventRunner>());
    runner.children.back()->parent = &runner;
    EventRunner copy = runner;
    ASSERT_EQ(copy.children.size(), 1u);
    EXPECT_EQ(copy.children[0]->parent, &copy);
    EXPECT_NE(copy.children[0].get(), runner.children[0].get());
    EventRunner moved = std::move(copy);
    EXPECT_EQ(moved.children[0]->parent, &moved);
}

TEST_F(EventRunnerTest, AutoStartScanRunsReservedThenConditionalCommonEvents) {
    g_commonEvents[1].trigger = 0x21;  // auto start when variable == 3
    g_commonEvents[1].conditionVariable = 2000001;
    g_commonEvents[1].conditionValue = 3;
    EventListBuilder auto1;
    varOp(auto1, 2000001, 0, 0, opWord(0, 0));  // ends its own condition
    varOp(auto1, 2000002, 1, 0, opWord(1, 0));
    g_commonEvents[1].commands = closed(auto1);
    EventListBuilder reserved;
    varOp(reserved, 2000003, 1, 0, opWord(1, 0));
    g_commonEvents[2].commands = closed(reserved);

    EventRunner main;
    main.start(true);
    ASSERT_EQ(main.autoStartCommonEvents.size(), 1u);
    frame(main);
    EXPECT_EQ(var(2), 0);  // the condition does not hold
    setVar(1, 3);
    g_reservedCommonEvent = 2;
    frame(main);
    EXPECT_EQ(var(3), 1);  // the reserved event first...
    EXPECT_EQ(var(2), 1);  // ...then, idle again in the same frame, the automatic one
    EXPECT_EQ(g_reservedCommonEvent, -1);
}

TEST_F(EventRunnerTest, MissingDatabaseReadIsReportedAfterTheCommand) {
    // The cell accessors count a read of a missing cell; the runner reports the count after the command.
    EventRunner runner;
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    runner.beginOwnRun(closed(b), 3, 1);
    g_dbMissingReadCount = 1;
    frame(runner);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NE(reports()[0].part1.find("Ev3 Common1 Line"), std::string::npos) << reports()[0].part1;
    EXPECT_EQ(g_dbMissingReadCount, 0);
}

}  // namespace
