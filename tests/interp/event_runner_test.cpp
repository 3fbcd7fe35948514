// The runner record, its run loop and waits, the per-frame command limit and the runner-relative IDs.
#include "runner/event_runner.h"

#include "interp/runner_fixture.h"
#include "platform/window.h"
#include "platform/text_input.h"
#include "runner/common_event_start.h"
#include "state/scene_control.h"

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

TEST_F(EventRunnerTest, StringAccessorsLeaveMapEventSelfIdsAsTheyAre) {
    // Map-event self variables hold numbers only: a string access of 1,100,000+ reaches the store with
    // the ID as written, whether the run has a map event or not, and the store refuses the write.
    for (const int32_t mapEvent : {7, -1}) {
        SCOPED_TRACE(mapEvent);
        reports().clear();
        EventRunner runner;
        runner.beginOwnRun({endOfListCommand()}, mapEvent, -1);
        runner.setString(1100003, "text");
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_NE(reports()[0].part1.find("1100003"), std::string::npos) << reports()[0].part1;
        EXPECT_EQ(runner.getString(1100003), "<<ERROR>>");
    }
    // Map-event properties are still relative for strings.
    EventRunner runner;
    runner.beginOwnRun({endOfListCommand()}, 7, -1);
    reports().clear();
    EXPECT_EQ(runner.getString(9190001), g_variableStore.getString(9100071));
}

TEST_F(EventRunnerTest, EachWaitHoldsTheRunUntilItClears) {
    static bool scrolling = false;
    static bool transferPending = false;
    RunnerMapSeam seam;
    seam.scrollRunning = [] { return scrolling; };
    seam.transferToOtherMapPending = [] { return transferPending; };
    setRunnerMapSeam(seam);
    struct Case {
        const char* name;
        void (*hold)(EventRunner&);
        void (*release)(EventRunner&);
        bool holds;
    };
    const Case cases[] = {
        {"download", [](EventRunner& r) { r.downloadWaiting = 1; },
         [](EventRunner& r) { r.downloadWaiting = 0; }, true},
        {"message", [](EventRunner& r) { r.waitingForMessage = true; },
         [](EventRunner& r) { r.waitingForMessage = false; }, true},
        {"transition with its wait flag",
         [](EventRunner&) { g_sceneControl.transitionRunning = g_sceneControl.transitionFlag = 1; },
         [](EventRunner&) { g_sceneControl.transitionRunning = g_sceneControl.transitionFlag = 0; }, true},
        {"transition without its wait flag", [](EventRunner&) { g_sceneControl.transitionRunning = 1; },
         [](EventRunner&) { g_sceneControl.transitionRunning = 0; }, false},
        {"scroll",
         [](EventRunner& r) {
             r.waitingForScroll = true;
             scrolling = true;
         },
         [](EventRunner&) { scrolling = false; }, true},
        {"transfer to another map", [](EventRunner&) { transferPending = true; },
         [](EventRunner&) { transferPending = false; }, true},
        {"restart", [](EventRunner&) { g_sceneControl.g_sceneState = 0; },
         [](EventRunner&) { g_sceneControl.g_sceneState = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVar(0, 0);
        EventListBuilder b;
        varOp(b, 2000000, 1, 0, opWord(1, 0));
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        c.hold(runner);
        frame(runner);
        frame(runner);
        EXPECT_EQ(var(0), c.holds ? 0 : 1);
        c.release(runner);
        frame(runner);
        EXPECT_EQ(var(0), 1);
        EXPECT_TRUE(runner.isIdle());
        EXPECT_FALSE(runner.waitingForScroll);
    }
}

TEST_F(EventRunnerTest, FrameLimitReportShowsTheFrameTimeOnlyForASlowFrame) {
    struct Case {
        int frameStep;
        int64_t elapsedMs;
        const char* timing;  // empty: no timing line
    };
    for (const Case c :
         {Case{1, 0, ""}, Case{1, 16, ""}, Case{1, 17, "16ms"}, Case{2, 33, ""}, Case{2, 40, "32ms"}}) {
        SCOPED_TRACE(c.elapsedMs);
        g_frameStep = c.frameStep;
        std::unique_ptr<EventRunner> runner;
        // The frame began elapsedMs ago, on the real clock. A run that took a millisecond or more (the
        // machine was busy) may have read a later time: it is run again, as its reading is unknown.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 1000) << "never ran within a millisecond";
            reports().clear();
            runner = std::make_unique<EventRunner>();
            runner->beginOwnRun({endOfListCommand()}, -1, -1);
            // The next command passes the limit.
            g_commandsThisFrame = kCommandsPerFrameLimit;
            const int64_t before = platform::nowMicroseconds();
            g_frameStartHistory[0] = before - c.elapsedMs * 1000;
            runner->update();
            if (platform::nowMicroseconds() - before < 1000) break;
        }
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_NE(reports()[0].part1.find("500"), std::string::npos);
        if (*c.timing) {
            EXPECT_NE(reports()[0].part2.find(std::to_string(c.elapsedMs) + " ms"), std::string::npos)
                << reports()[0].part2;
            EXPECT_NE(reports()[0].part2.find(c.timing), std::string::npos) << reports()[0].part2;
        } else {
            EXPECT_TRUE(reports()[0].part2.empty()) << reports()[0].part2;
        }
        EXPECT_EQ(g_commandsThisFrame, 0);
        EXPECT_EQ(runner->waitFrames, 3 - c.frameStep);  // the wait counts this frame
        EXPECT_FALSE(runner->isIdle());
    }
}

TEST_F(EventRunnerTest, ACopyOrMoveNeverTakesTheLiveTextInputAway) {
    // A child waits on an open text input. Moving its parent keeps the field; a copy (a save snapshot)
    // has no field, so the copy going away leaves the live one open.
    g_variableStore.setString(3000002, "typing");
    g_textInputActive = 1;
    g_textInputState = 1;
    {
        EventRunner runner;
        runner.beginOwnRun({endOfListCommand()}, -1, -1);
        runner.children.push_back(std::make_unique<EventRunner>());
        EventRunner& child = *runner.children.back();
        child.parent = &runner;
        child.textInputHandle = 5;
        child.textInputVariable = 3000002;
        child.textInputText = "before";
        EventRunner moved = std::move(runner);
        ASSERT_EQ(moved.children.size(), 1u);
        EXPECT_EQ(moved.children[0]->textInputHandle, 5);
        {
            EventRunner copy = moved;
            EXPECT_EQ(copy.children[0]->textInputHandle, 0);
            EXPECT_EQ(copy.children[0]->textInputText, "before");
        }
        EXPECT_EQ(g_textInputState, 1);
        EXPECT_EQ(g_textInputActive, 1);
        EXPECT_EQ(g_variableStore.getString(3000002), "typing");
    }
    // The runner that owns the field abandons it when it goes away: the variable gets its former text.
    EXPECT_EQ(g_textInputState, -1);
    EXPECT_EQ(g_textInputActive, 0);
    EXPECT_EQ(g_variableStore.getString(3000002), "before");
    g_textInputState = 0;
}

TEST_F(EventRunnerTest, ARunnerReplacedByAnotherRunClosesTheTextInputItOpened) {
    // A restart puts a fresh runner in the main runner's place (a move), a snapshot put back a copy,
    // a test play's data refresh starts the main runner again: the field the replaced run had open is
    // deleted, so typing no longer reaches it, and the variable is left to the state that replaces the
    // run.
    ASSERT_EQ(platform::startUp(), 0);
    enum class Replaced { ByMove, ByCopy, ByStart };
    for (const Replaced how : {Replaced::ByMove, Replaced::ByCopy, Replaced::ByStart}) {
        SCOPED_TRACE(how == Replaced::ByMove   ? "moved in"
                     : how == Replaced::ByCopy ? "copied in"
                                               : "started again");
        g_variableStore.setString(3000002, "fresh");
        EventRunner runner;
        runner.textInputHandle = platform::makeTextInput(40, true);
        ASSERT_GT(runner.textInputHandle, 0);
        ASSERT_EQ(platform::setActiveTextInput(runner.textInputHandle), 0);
        const int field = runner.textInputHandle;
        runner.textInputVariable = 3000002;
        runner.textInputText = "before";
        g_textInputActive = 1;
        g_textInputState = 0;
        const EventRunner other;
        if (how == Replaced::ByMove) {
            runner = EventRunner();
        } else if (how == Replaced::ByCopy) {
            runner = other;
        } else {
            runner.start(true);
        }
        EXPECT_EQ(runner.textInputHandle, 0);
        EXPECT_EQ(platform::textInputStatus(field), -1);
        EXPECT_EQ(platform::activeTextInput(), 0);
        EXPECT_EQ(g_textInputActive, 0);
        EXPECT_EQ(g_textInputState, -1);
        EXPECT_EQ(g_variableStore.getString(3000002), "fresh");
    }
    g_textInputState = 0;
    platform::shutDown();
}

TEST_F(EventRunnerTest, AutoStartScanRefreshesFirstAndStartsThePendingMapEvent) {
    static int refreshes = 0;
    static int32_t reservedVarAtFirstRefresh = -1;
    static bool pending = false;
    static int32_t restored = -1;
    refreshes = 0;
    reservedVarAtFirstRefresh = -1;
    restored = -1;
    RunnerMapSeam seam;
    seam.refreshEventsIfRequested = [] {
        if (refreshes++ == 0) reservedVarAtFirstRefresh = RunnerTest::var(3);
    };
    seam.takePendingEvent = [](std::vector<EventCommand>* out) -> int32_t {
        if (!pending) return -1;
        pending = false;
        EventListBuilder b;
        varOp(b, 1100001, 5, 0, opWord(0, 0));
        *out = RunnerTest::closed(b);
        return 4;
    };
    seam.eventPageCount = [](int32_t id) -> int32_t { return id == 4 ? 1 : -1; };
    seam.restoreEventFacing = [](int32_t id) { restored = id; };
    setRunnerMapSeam(seam);
    EventListBuilder reserved;
    varOp(reserved, 2000003, 1, 0, opWord(1, 0));
    g_commonEvents[2].commands = closed(reserved);

    EventRunner main;
    main.start(true);
    g_reservedCommonEvent = 2;
    frame(main);
    EXPECT_EQ(var(3), 1);
    EXPECT_EQ(reservedVarAtFirstRefresh, 0);  // the refresh came before the reserved event ran

    pending = true;
    frame(main);
    EXPECT_EQ(g_variableStore.getNumber(1000041), 5);  // the event's own self variable
    EXPECT_TRUE(main.isIdle());
    EXPECT_EQ(restored, 4);  // the main runner gives the event its direction back...
    EXPECT_EQ(main.mapEventId, -1);

    // ...a runner that is not the main one does not, and keeps naming its event.
    restored = -1;
    EventRunner parallel;
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    parallel.beginOwnRun(closed(b), 4, -1);
    frame(parallel);
    EXPECT_TRUE(parallel.isIdle());
    EXPECT_EQ(restored, -1);
    EXPECT_EQ(parallel.mapEventId, 4);
}

TEST_F(EventRunnerTest, AutoStartConditionOnTheEventsOwnSelfVariable) {
    // The condition variable 1,600,000+ names the self variable of the automatic event itself.
    g_commonEvents[2].trigger = 0x01;  // auto start when the variable > 0
    g_commonEvents[2].conditionVariable = 1600003;
    g_commonEvents[2].conditionValue = 0;
    EventListBuilder b;
    varOp(b, 1600003, 0, 0, opWord(0, 0));
    varOp(b, 2000004, 1, 0, opWord(1, 0));
    g_commonEvents[2].commands = closed(b);
    EventRunner main;
    main.start(true);
    frame(main);
    EXPECT_EQ(var(4), 0);
    g_variableStore.setNumber(15000203, 1);
    frame(main);
    EXPECT_EQ(var(4), 1);
    EXPECT_EQ(g_variableStore.getNumber(15000203), 0);
}

TEST_F(EventRunnerTest, StartConditionsReadTheCurrentMapWhateverRanBefore) {
    // A runner started on map 3 reads a string last, which leaves the store's map override set; the
    // start conditions still read the self variable of map event 4 on the map being played (map 0).
    g_commonEvents[1].trigger = 0x21;  // auto start when the variable == 7
    g_commonEvents[1].conditionVariable = 1000041;
    g_commonEvents[1].conditionValue = 7;
    g_commonEvents[2].trigger = 0x22;  // parallel while the variable == 7
    g_commonEvents[2].conditionVariable = 1000041;
    g_commonEvents[2].conditionValue = 7;
    EventListBuilder b;
    varOp(b, 1000041, 0, 0, opWord(0, 0));  // ends its own condition
    varOp(b, 2000004, 1, 0, opWord(1, 0));
    g_commonEvents[1].commands = closed(b);
    g_variableStore.setNumber(1000041, 7);
    testMapId() = 3;
    EventRunner other;
    other.beginOwnRun({endOfListCommand()}, -1, -1);
    testMapId() = 0;
    EventRunner main;
    main.start(true);
    other.getString(3000000);
    frame(main);
    EXPECT_EQ(var(4), 1);
    g_variableStore.setNumber(1000041, 7);
    other.getString(3000000);
    CommonEventSlot slot{2, {}};
    checkCommonEventStart(slot);
    EXPECT_EQ(slot.runners.size(), 1u);
}

TEST_F(EventRunnerTest, CharacterReferences) {
    CharacterPropertySeam characters = characterPropertySeam();
    // The player and two followers; map event 8.
    characters.exists = [](CharacterSelector who) {
        return who.isPartySlot ? who.number <= 2 : who.number == 8;
    };
    setCharacterPropertySeam(characters);
    setVar(0, 8);
    struct Case {
        int32_t mapEvent, operand;
        bool found, partySlot;
        int32_t number;
    };
    for (const Case c :
         {Case{-1, -2, true, true, 0}, Case{-1, -3, true, true, 1}, Case{-1, -4, true, true, 2},
          Case{-1, -5, false, false, 0}, Case{-1, -8, false, false, 0}, Case{8, -1, true, false, 8},
          Case{-1, -1, false, false, 0}, Case{-1, 8, true, false, 8}, Case{-1, 9, false, false, 0},
          Case{-1, 2000000, true, false, 8}}) {
        SCOPED_TRACE(testing::Message() << c.mapEvent << " " << c.operand);
        EventRunner runner;
        runner.beginOwnRun({endOfListCommand()}, c.mapEvent, -1);
        const std::optional<CharacterSelector> who = runner.findCharacter(c.operand);
        ASSERT_EQ(who.has_value(), c.found);
        if (!who) continue;
        EXPECT_EQ(who->isPartySlot, c.partySlot);
        EXPECT_EQ(who->number, c.number);
    }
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
