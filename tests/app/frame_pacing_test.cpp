#include "app/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/game_system_state.h"

namespace {

// A clock that only moves when the pacing waits or polls, or when the test says time passes.
class FakeClock final : public FrameClock {
  public:
    int64_t micros = 1'000'000;
    int closeAtPoll = -1;  // processMessages reports closing from this call on
    int polls = 0;
    int64_t milliseconds() override { return micros / 1000; }
    int64_t microseconds() override { return micros; }
    int wait(int ms) override {
        micros += static_cast<int64_t>(std::max(0, ms)) * 1000;
        return 0;
    }
    int processMessages() override {
        micros += 10;
        ++polls;
        return closeAtPoll >= 0 && polls >= closeAtPoll ? -1 : 0;
    }
    void spend(int ms) { micros += static_cast<int64_t>(ms) * 1000; }
};

// Runs frames: pace, then a frame step of the given cost that resets the accumulator when it draws.
struct PacedRun {
    std::vector<int64_t> starts;  // frameStampHiRes after each pace
    std::vector<bool> drawn;
};
PacedRun runFrames(FakeClock& clock, FramePacer& pacer, int frames, int frameStep, float factor,
                   int stepCostMs) {
    PacedRun run;
    for (int i = 0; i < frames; ++i) {
        EXPECT_TRUE(pacer.pace(factor, frameStep));
        run.starts.push_back(pacer.frameStampHiRes);
        run.drawn.push_back(pacer.drawThisFrame);
        if (pacer.drawThisFrame) pacer.skipAccumulator = 0;
        pacer.previousStepDrew = pacer.drawThisFrame;
        clock.spend(stepCostMs);
    }
    return run;
}

class FramePacing : public ::testing::Test {
  protected:
    void SetUp() override {
        g_frameWaitDebt = 0;
        g_measuredFps = 0;
    }
    void TearDown() override {
        g_frameWaitDebt = 0;
        resetFrameCounter();
    }
};

TEST_F(FramePacing, FrameStepAndPeriods) {
    struct Case {
        int rate, step, period, three;
    };
    for (Case c : {Case{60, 1, 17, 50}, Case{30, 2, 33, 100}, Case{45, 1, 17, 50}, Case{0, 60, 996, 2988},
                   Case{120, 1, 17, 50}, Case{20, 3, 50, 149}}) {
        EXPECT_EQ(frameStepForRate(c.rate), c.step) << c.rate;
        EXPECT_EQ(framePeriodForStep(c.step), c.period) << c.rate;
        EXPECT_EQ(threeFramePeriodsForStep(c.step), c.three) << c.rate;
    }
}

TEST_F(FramePacing, SixtyFpsPathStartsFramesAtFixedIntervalsAndSkipsByFactor) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.begin(1);
    g_measuredFps = 60;
    pacer.frameStampHiRes = clock.micros;
    for (float factor : {1.0f, 0.5f, 0.25f}) {
        const PacedRun run = runFrames(clock, pacer, 12, 1, factor, 4);
        for (size_t i = 1; i < run.starts.size(); ++i) {
            const int64_t gap = run.starts[i] - run.starts[i - 1];
            EXPECT_GT(gap, 16650);
            EXPECT_LT(gap, 16700);
        }
        int drawn = 0;
        for (bool d : run.drawn) drawn += d ? 1 : 0;
        EXPECT_EQ(drawn, static_cast<int>(12 * factor)) << factor;
    }
}

TEST_F(FramePacing, WindowClosedDuringBusyWaitEndsThePace) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.begin(1);
    g_measuredFps = 60;
    pacer.frameStampHiRes = clock.micros + 5000;
    clock.closeAtPoll = 3;
    EXPECT_FALSE(pacer.pace(1.0f, 1));
}

TEST_F(FramePacing, SlowGameKeepsItsOwnRateEvenWhenTheCounterReadsHigh) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.begin(2);
    EXPECT_EQ(pacer.framePeriod, 33);
    EXPECT_EQ(pacer.threePeriods, 100);
    g_measuredFps = 60;  // left over from a 60 fps run: must not make a 30 fps game run at 60
    runFrames(clock, pacer, 3, 2, 1.0f, 2);
    const PacedRun run = runFrames(clock, pacer, 30, 2, 1.0f, 2);
    const int64_t span = run.starts.back() - run.starts.front();
    EXPECT_GE(span, 29 * 33000 - 2000);
    EXPECT_LE(span, 29 * 34000);
    for (bool d : run.drawn) EXPECT_TRUE(d);
    // Evenly spaced, not a long-short cycle.
    for (size_t i = 1; i < run.starts.size(); ++i) {
        EXPECT_GE(run.starts[i] - run.starts[i - 1], 32000);
        EXPECT_LE(run.starts[i] - run.starts[i - 1], 34000);
    }
}

TEST_F(FramePacing, BehindTimeLeavesAtMostOneFrameInARowUndrawnAndRepaysDebt) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.begin(1);
    pacer.previousStepDrew = true;
    const PacedRun run = runFrames(clock, pacer, 20, 1, 1.0f, 40);
    int undrawnInARow = 0;
    for (bool d : run.drawn) {
        undrawnInARow = d ? 0 : undrawnInARow + 1;
        EXPECT_LE(undrawnInARow, 1);
    }
    // Waiting debt is paid off on time: a frame step that is fast waits the debt.
    FramePacer onTime(clock);
    onTime.begin(1);
    onTime.previousStepDrew = true;
    g_frameWaitDebt = 100;
    const int64_t before = clock.micros;
    EXPECT_TRUE(onTime.pace(1.0f, 1));
    EXPECT_EQ(g_frameWaitDebt, 0);
    EXPECT_GE(clock.micros - before, 50'000);
}

TEST_F(FramePacing, CountFrameMeasuresRateAndPlayTime) {
    FakeClock clock;
    resetFrameCounter();
    const int32_t playBefore = g_gameSystemState.playTimeSeconds;
    for (int i = 0; i < 120; ++i) {
        countFrame(true, clock);
        clock.micros += 16667;
    }
    EXPECT_GE(g_measuredFps, 59);
    EXPECT_LE(g_measuredFps, 61);
    EXPECT_EQ(g_gameSystemState.playTimeSeconds - playBefore, 1);
    clock.micros += 3'500'000;
    countFrame(false, clock);
    EXPECT_EQ(g_gameSystemState.playTimeSeconds - playBefore, 5);
    EXPECT_LT(g_gameSystemState.msSinceSecond, 1000);
    g_gameSystemState.playTimeSeconds = playBefore;
}

}  // namespace
