// A frame whose commands run past the time budget ends early, and every runner goes on in the next
// frame exactly where it stopped. The budget's clock is a fake one here: the costly command of these
// lists (141, which only reports) takes 0.6 s of it through the report sink, so the second costly
// command of a frame spends the one-second budget.
#include "runner/frame_budget.h"

#include "interp/runner_fixture.h"
#include "runner/common_event_compiler.h"
#include "state/scene_control.h"

namespace {

int64_t s_fakeNow = 0;

int64_t fakeClock() {
    return s_fakeNow;
}

void slowReport(const std::string& a, const std::string& b, const std::string& c) {
    RunnerTest::reports().push_back({a, b, c});
    s_fakeNow += 600000;
}

class FrameBudgetTest : public RunnerTest {
  public:
    void SetUp() override {
        RunnerTest::SetUp();  // restores the report sink it found at its TearDown
        s_fakeNow = 1000000;
        previousClock_ = setFrameBudgetClock(fakeClock);
        setRunnerReportSink(slowReport);
    }
    void TearDown() override {
        setFrameBudgetClock(previousClock_);
        RunnerTest::TearDown();
    }

    // One timed frame as the frame loop runs it: the runners in their frame order.
    static void timedFrame(std::initializer_list<EventRunner*> runners) {
        const FrameBudgetScope budget;
        g_commandsThisFrame = frameCommandCountAtStart();
        for (EventRunner* runner : runners) runner->update();
    }

    // v[target] += v[source] (a literal 1 when source is 0), a plain variable operation.
    static EventListBuilder& add(EventListBuilder& b, int target, int source = 0) {
        return varOp(b, 2000000 + target, source == 0 ? 1 : 2000000 + source, 0, opWord(1, 0));
    }

    // loop times { v1 += 1; costly; v2 += v1 }, closed: a list whose every pass spends budget.
    static std::vector<EventCommand> costlyLoop(int times) {
        EventListBuilder b;
        b.add(179, {times}).in();
        add(b, 1);
        b.add(141);
        add(b, 2, 1).out();
        b.add(498);
        return closed(b);
    }

  private:
    FrameBudgetClock previousClock_ = nullptr;
};

// loop 5 { v1 += 1; costly; v2 += v1 }: the frame that spends its budget stops after the costly
// command, and the next one starts with the command after it; nothing is skipped or run twice.
TEST_F(FrameBudgetTest, ASplitFrameGoesOnAtTheNextCommand) {
    EventRunner runner;
    runner.beginOwnRun(costlyLoop(5), -1, -1);

    struct Frame {
        int32_t v1, v2;
        size_t costlyRun;
        bool idle;
    };
    const Frame frames[] = {{2, 1, 2, false}, {4, 6, 4, false}, {5, 15, 5, true}};
    for (const Frame& f : frames) {
        timedFrame({&runner});
        EXPECT_EQ(var(1), f.v1);
        EXPECT_EQ(var(2), f.v2);
        EXPECT_EQ(reports().size(), f.costlyRun);
        EXPECT_EQ(runner.isIdle(), f.idle);
        if (!f.idle) {
            EXPECT_EQ(runner.commandIndex, 3);  // v2 += v1 runs first in the next frame
        }
    }
}

// A called common event spends the budget: its caller waits for it across the split and takes its
// return value once it ends, and a runner later in the frame runs nothing in the spent frame but runs
// in the next.
TEST_F(FrameBudgetTest, CalledEventsAndLaterRunnersWaitForTheNextFrame) {
    EventListBuilder called;
    called.add(179, {3}).in();
    called.add(141);
    add(called, 3).out();
    called.add(498);
    varOp(called, 1600000, 2000003, 0, opWord(0, 0));  // its return value: v3
    g_commonEvents[1].commands = closed(called);
    g_commonEvents[1].returnValueSlot = 0;

    EventListBuilder caller;
    caller.add(210, {500001, 1 << 24, 2000004});  // call common event 1, its value into v4
    add(caller, 5);
    EventRunner first;
    first.beginOwnRun(closed(caller), -1, -1);

    EventListBuilder parallel;
    parallel.add(170).in();
    add(parallel, 6);
    parallel.add(180, {1}).out();
    parallel.add(498);
    EventRunner later;
    later.beginOwnRun(closed(parallel), -1, -1);

    timedFrame({&first, &later});
    EXPECT_EQ(var(3), 1);
    EXPECT_EQ(first.children.size(), 1u);
    EXPECT_EQ(var(5), 0);
    EXPECT_EQ(var(6), 0);  // held: the frame was spent before its turn

    timedFrame({&first, &later});
    EXPECT_EQ(var(3), 3);
    EXPECT_EQ(var(4), 3);  // the return value, passed once the call ended
    EXPECT_EQ(var(5), 1);
    EXPECT_TRUE(first.isIdle());
    EXPECT_EQ(var(6), 1);
    EXPECT_EQ(reports().size(), 3u);
}

// The per-frame command limit counts the commands of a frame across its splits: an endless loop of
// costly commands still meets it (and reports), as it would have in one long frame.
TEST_F(FrameBudgetTest, TheCommandLimitCountsOnAcrossASplit) {
    EventListBuilder b;
    b.add(170).in();
    b.add(141).out();
    b.add(498);
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    {
        const FrameBudgetScope budget;
        g_commandsThisFrame = kCommandsPerFrameLimit - 40;  // as if the frame had run most of them
        runner.update();
    }
    EXPECT_EQ(reports().size(), 2u);
    int frames = 1;
    while (!reported("500") && frames < 100) {
        timedFrame({&runner});
        ++frames;
    }
    EXPECT_TRUE(reported("500")) << "the limit was never met";
    EXPECT_GT(frames, 2);
    EXPECT_EQ(runner.waitFrames, 2);  // the limit's wait of 3, counting the frame it was met in

    // A frame that was not split starts from 0.
    timedFrame({});
    timedFrame({});
    const FrameBudgetScope budget;
    EXPECT_EQ(frameCommandCountAtStart(), 0);
}

// A range of tens of thousands of targets is one command that spends the budget by itself: its frame
// ends before the next target and the range goes on from there in the next frame, each target written
// once, and the command after it runs once the range is done. A shorter budget splits it more often.
TEST_F(FrameBudgetTest, ARangeSplitByTheBudgetGoesOnAtItsNextTarget) {
    constexpr int32_t kTargets = 50001;  // v0 .. v50000
    g_variableStore.variableSets[0].assign(60000, 0);
    // Every look at the clock (one per 1,024 targets) finds 0.1 s gone.
    setFrameBudgetClock([] { return s_fakeNow += 100000; });
    struct Case {
        int64_t budget;
        int fewestFrames, mostFrames;
    };
    for (const Case c : {Case{0, 4, 6}, Case{200000, 12, 26}}) {
        const int64_t previousBudget = setFrameBudgetMicroseconds(c.budget);
        std::fill(g_variableStore.variableSets[0].begin(), g_variableStore.variableSets[0].end(), 0);
        EventListBuilder b;
        b.add(121, {2000000, 1, 0, opWord(1, 0, 0x4 | 0x8 | 0x10000), kTargets - 1});  // v0..v50000 += 1
        add(b, 59000);
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        int frames = 0;
        while (!runner.isIdle() && frames < 100) {
            timedFrame({&runner});
            ++frames;
            if (!runner.isIdle()) {
                EXPECT_EQ(var(59000), 0) << "the command after the range ran before its end";
            }
        }
        setFrameBudgetMicroseconds(previousBudget);
        EXPECT_GE(frames, c.fewestFrames) << c.budget;
        EXPECT_LE(frames, c.mostFrames) << c.budget;
        int wrong = 0;
        for (int32_t v = 0; v < kTargets; ++v) wrong += var(v) != 1;
        EXPECT_EQ(wrong, 0) << "targets skipped or written twice across the splits";
        EXPECT_EQ(var(kTargets), 0);
        EXPECT_EQ(var(59000), 1);
    }
}

// A compiled endless loop runs its fast codes back to back, and still looks at the clock as often as
// the dispatch loop does: its frame ends on the budget, thousands of commands in, not at the frame's
// limit of millions, and the loop goes on in the next frame.
TEST_F(FrameBudgetTest, ACompiledEndlessLoopEndsItsFrameOnTheBudget) {
    // Every look at the clock finds 0.3 s gone: the fourth look of a frame finds the budget spent.
    setFrameBudgetClock([] { return s_fakeNow += 300000; });
    EventListBuilder b;
    b.add(170).in();
    add(b, 1).out();
    b.add(498);
    setCommonEvents(1);
    g_commonEvents[0].commands = closed(b);
    compileCommonEvents();
    EventRunner runner;
    runner.beginCommonEventRun(0, -1);
    int32_t before = 0;
    for (int frame = 0; frame < 3; ++frame) {
        timedFrame({&runner});
        const int32_t passes = var(1) - before;
        before = var(1);
        EXPECT_GT(passes, 0) << frame;
        EXPECT_LE(passes, 8 * kCommandsPerClockCheck) << frame;
        EXPECT_FALSE(runner.isIdle());
    }
    EXPECT_TRUE(reports().empty()) << "the frame's command limit was met";
}

// Runners run outside a timed frame are never held, however long their commands take.
TEST_F(FrameBudgetTest, NoSplitOutsideATimedFrame) {
    EventListBuilder b;
    b.add(179, {5}).in();
    b.add(141);
    add(b, 1).out();
    b.add(498);
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(1), 5);
}

// A clock made of the work counted (a millisecond for each costly command, a tenth of one for each
// cheap one, as the command fuzz target counts its own) ends a frame at the same command however long
// the commands took: loop { v1 += 1; costly; v2 += v1 } finds a budget of 10 ms spent at its eighth
// costly command, with 8 costly and 23 cheap commands counted (the loop's start and, for each pass,
// its two additions and its end, but the last pass's second addition and end), in every run.
TEST_F(FrameBudgetTest, AClockOfTheWorkCountedEndsAFrameAtTheSameCommandEveryTime) {
    setFrameBudgetClock([] {
        const FrameBudgetWork work = frameBudgetWork();
        return work.costlyCommands * 1000 + work.cheapCommands * 100;
    });
    const int64_t previousBudget = setFrameBudgetMicroseconds(10000);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        g_variableStore.variableSets[0].assign(10, 0);
        reports().clear();
        EventRunner runner;
        runner.beginOwnRun(costlyLoop(100), -1, -1);
        // A look outside a frame takes in the cheap commands counted before (by earlier tests).
        checkFrameBudget();
        const FrameBudgetWork before = frameBudgetWork();
        timedFrame({&runner});
        const FrameBudgetWork after = frameBudgetWork();
        EXPECT_EQ(reports().size(), 8u);
        EXPECT_EQ(var(1), 8);
        EXPECT_EQ(var(2), 28);  // 1 + 2 + ... + 7
        EXPECT_EQ(after.costlyCommands - before.costlyCommands, 8);
        EXPECT_EQ(after.cheapCommands - before.cheapCommands, 23);
        EXPECT_FALSE(runner.isIdle());
    }
    setFrameBudgetMicroseconds(previousBudget);
}

}  // namespace
