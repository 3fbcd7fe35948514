#include "app/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/main_loop.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"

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
// A frozen screen: the step draws nothing even when the frame is to be drawn.
PacedRun runFrames(FakeClock& clock, FramePacer& pacer, int frames, int frameStep, float factor,
                   int stepCostMs, bool frozen = false) {
    PacedRun run;
    for (int i = 0; i < frames; ++i) {
        EXPECT_TRUE(pacer.pace(factor, frameStep));
        run.starts.push_back(pacer.frameStampHiRes);
        run.drawn.push_back(pacer.drawThisFrame);
        const bool drew = pacer.drawThisFrame && !frozen;
        if (drew) pacer.skipAccumulator = 0;
        pacer.previousStepDrew = drew;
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

// Steps that draw nothing (frame skip, a screen frozen for a transition) are paced like drawn ones:
// the game keeps its frame rate and only the drawing is skipped.
TEST_F(FramePacing, UndrawnFramesKeepTheGamesRateOnThePeriodPath) {
    struct Case {
        int frameStep;
        float factor;
        bool frozen;
        int drawnOf24;  // frames the pacing decides to draw
    };
    for (Case c : {Case{2, 0.5f, false, 12}, Case{2, 0.25f, false, 6}, Case{2, 1.0f, true, 24},
                   Case{1, 0.5f, false, 12}, Case{1, 1.0f, true, 24}}) {
        FakeClock clock;
        FramePacer pacer(clock);
        pacer.begin(c.frameStep);
        g_measuredFps = c.frameStep == 1 ? 30 : 60;
        runFrames(clock, pacer, 3, c.frameStep, c.factor, 2, c.frozen);
        const PacedRun run = runFrames(clock, pacer, 24, c.frameStep, c.factor, 2, c.frozen);
        const int64_t period = pacer.basePeriod * 1000;
        for (size_t i = 1; i < run.starts.size(); ++i) {
            EXPECT_GE(run.starts[i] - run.starts[i - 1], period - 1000) << c.frameStep << " " << c.factor << " " << i;
            EXPECT_LE(run.starts[i] - run.starts[i - 1], period + 1000) << c.frameStep << " " << c.factor << " " << i;
        }
        int drawn = 0;
        for (bool d : run.drawn) drawn += d ? 1 : 0;
        EXPECT_EQ(drawn, c.drawnOf24) << c.frameStep << " " << c.factor;
    }
}

// A 30 fps game waits until its last three frames add up to 100 ms: 240 frames take 8000 ms, whatever
// each frame step costs below the period. One slow frame is caught up without a lasting stutter.
TEST_F(FramePacing, ThirtyFpsGameTakesEightSecondsForTwoHundredFortyFrames) {
    struct Case {
        const char* name;
        std::vector<int> costs;  // step costs in ms, repeated
        int slowFrame;           // this frame's step costs 45 ms instead (-1 none)
    };
    for (const Case& c : {Case{"light", {2}, -1}, Case{"heavy", {30}, -1},
                          Case{"uneven", {2, 25, 10, 31}, -1}, Case{"one slow frame", {2}, 100}}) {
        FakeClock clock;
        FramePacer pacer(clock);
        pacer.begin(2);
        g_measuredFps = 30;
        std::vector<int64_t> starts;
        for (int i = 0; i <= 240; ++i) {
            ASSERT_TRUE(pacer.pace(1.0f, 2)) << c.name;
            starts.push_back(pacer.frameStampHiRes);
            if (pacer.drawThisFrame) pacer.skipAccumulator = 0;
            pacer.previousStepDrew = pacer.drawThisFrame;
            clock.spend(i == c.slowFrame ? 45 : c.costs[static_cast<size_t>(i) % c.costs.size()]);
        }
        const int64_t span = starts[240] - starts[0];
        if (c.slowFrame < 0) {
            EXPECT_EQ(span, 8'000'000) << c.name;
        } else {
            EXPECT_GE(span, 8'000'000) << c.name;
            EXPECT_LE(span, 8'000'000 + 45'000) << c.name;
        }
        // Every frame after the first few (and after the slow frame's catch-up) starts 32 to 34 ms
        // after the one before.
        for (size_t i = 4; i < starts.size(); ++i) {
            if (c.slowFrame >= 0 && i >= static_cast<size_t>(c.slowFrame) &&
                i <= static_cast<size_t>(c.slowFrame) + 4)
                continue;
            EXPECT_GE(starts[i] - starts[i - 1], 32'000) << c.name << " " << i;
            EXPECT_LE(starts[i] - starts[i - 1], 34'000) << c.name << " " << i;
        }
    }
}

TEST_F(FramePacing, BehindTimeLeavesAtMostOneFrameInARowUndrawnAndRepaysDebt) {
    FakeClock clock;
    for (int frameStep : {1, 2}) {
        FramePacer pacer(clock);
        pacer.begin(frameStep);
        pacer.previousStepDrew = true;
        const PacedRun run = runFrames(clock, pacer, 20, frameStep, 1.0f, 40 * frameStep);
        int undrawnInARow = 0, undrawn = 0;
        for (bool d : run.drawn) {
            undrawnInARow = d ? 0 : undrawnInARow + 1;
            undrawn += d ? 0 : 1;
            EXPECT_LE(undrawnInARow, 1) << frameStep;
        }
        EXPECT_GT(undrawn, 0) << frameStep;
    }
    // Waiting debt is paid off on time: a frame step that is fast waits the debt, also after a long
    // run of paced frames (whose own waits leave no credit against it).
    FramePacer onTime(clock);
    onTime.begin(2);
    runFrames(clock, onTime, 60, 2, 1.0f, 2);
    EXPECT_EQ(g_frameWaitDebt, 0);
    g_frameWaitDebt = 100;
    const int64_t before = clock.micros;
    EXPECT_TRUE(onTime.pace(1.0f, 2));
    EXPECT_EQ(g_frameWaitDebt, 0);
    EXPECT_GE(clock.micros - before, 100'000);
    EXPECT_LT(clock.micros - before, 101'000);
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

// The frame loop and the main loop around the pacing: a frame step that records its calls and sets
// the scene state when told to.
struct LoopRecord {
    int steps = 0;
    int setStateAtStep = -1;  // the step of this number (from 1) sets newState
    int newState = 1;
    int restarts = 0;
    bool resetRequestedAtRestart = false;
};
LoopRecord g_loop;

void recordingStep(FramePacer& pacer) {
    ++g_loop.steps;
    if (g_loop.steps == g_loop.setStateAtStep) g_sceneControl.g_sceneState = g_loop.newState;
    if (pacer.drawThisFrame) pacer.skipAccumulator = 0;
    pacer.previousStepDrew = pacer.drawThisFrame;
}

class FrameLoop : public FramePacing {
  protected:
    void SetUp() override { startCase(); }
    void startCase() {
        FramePacing::SetUp();
        g_loop = LoopRecord{};
        g_frameStepFunction = recordingStep;
        g_sceneControl.g_sceneState = 1;
        g_replayPlaying = g_replayStopped = false;
        resetFrameCounter();
        g_currentSecondStartMs = -1;  // the frame counter sets it on its first call
    }
    void TearDown() override {
        g_frameStepFunction = nullptr;
        g_sceneControl.g_sceneState = 1;
        g_replayPlaying = g_replayStopped = false;
        FramePacing::TearDown();
    }
};

TEST_F(FrameLoop, ReturnsOnSceneChangeClosedWindowAndEndedReplay) {
    struct Case {
        const char* name;
        int setStateAtStep, newState;
        int closeAtPoll;  // the loop polls twice on entry, then once at the top of every frame
        bool replayEnded;
        int steps, stateAfter;
        bool counted;  // the frame counter ran
    };
    for (Case c : {Case{"game end", 2, -1, -1, false, 2, -1, true},   // counted in frame 1 only
                   Case{"game end at once", 1, -1, -1, false, 1, -1, false},
                   Case{"title", 3, 0, -1, false, 3, 0, true},
                   Case{"window closed", -1, 1, 5, false, 2, 1, true},
                   Case{"window closed at entry", -1, 1, 3, false, 0, 1, false},
                   Case{"replay ended", -1, 1, -1, true, 0, 0, false}}) {
        startCase();
        g_loop.setStateAtStep = c.setStateAtStep;
        g_loop.newState = c.newState;
        g_replayPlaying = g_replayStopped = c.replayEnded;
        FakeClock clock;
        clock.closeAtPoll = c.closeAtPoll;
        FramePacer pacer(clock);
        runFrameLoop(pacer, clock);
        EXPECT_EQ(g_loop.steps, c.steps) << c.name;
        EXPECT_EQ(g_sceneControl.g_sceneState, c.stateAfter) << c.name;
        EXPECT_EQ(g_currentSecondStartMs != -1, c.counted) << c.name;
        EXPECT_FALSE(g_replayPlaying) << c.name;
        EXPECT_FALSE(g_replayStopped) << c.name;
    }
}

void recordRestart() {
    ++g_loop.restarts;
    g_loop.resetRequestedAtRestart = g_resetRequested;
    g_resetRequested = false;
    g_sceneControl.g_sceneState = 1;
}

// State 0 restarts with the reset request set and runs the frame loop again; state -1 ends the loop.
TEST_F(FrameLoop, MainLoopRestartsAtStateZeroAndEndsAtMinusOne) {
    g_loop.setStateAtStep = 2;
    g_loop.newState = 0;
    g_frameStepFunction = [](FramePacer& pacer) {
        recordingStep(pacer);
        if (g_loop.restarts == 1 && g_loop.steps == 3) g_sceneControl.g_sceneState = -1;
    };
    runMainLoop(recordRestart);
    EXPECT_EQ(g_loop.restarts, 1);
    EXPECT_TRUE(g_loop.resetRequestedAtRestart);
    EXPECT_EQ(g_loop.steps, 3);
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
}

// While a replay plays, the keys held on the keyboard (not the replayed buttons) fast-forward it:
// decide runs frames every 5 ms, decide with sub every 1 ms; cancel stops the replay, and the next
// frame returns to the title.
TEST_F(FrameLoop, ReplayFastForwardAndStopFollowThePhysicalKeys) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(platform::startUp(), 0);
    platform::injectWindowActive(true);
    resetInputState(g_inputState);
    resetInputPollMemory();
    ReplayRecorder replay;
    replay.counts = {ReplaySeedEntry, 200};
    replay.values = {1, ReplayDecide};  // the replayed decide button is held throughout
    g_replayRecorder = replay;
    g_replayPlaying = true;

    FakeClock clock;
    FramePacer pacer(clock);
    pacer.begin(2);
    struct Step {
        std::vector<int> held;
        int period;
        bool stopped;
    };
    for (const Step& step : {Step{{}, 33, false}, Step{{platform::ScanEnter}, 5, false},
                             Step{{platform::ScanEnter, platform::ScanLeftShift}, 1, false},
                             Step{{}, 33, false}, Step{{platform::ScanX}, 33, true}}) {
        for (int scan : step.held) platform::injectKey(scan, true);
        EXPECT_TRUE(runFrameAfterPacing(pacer, clock));
        EXPECT_EQ(pacer.framePeriod, step.period);
        EXPECT_EQ(g_replayStopped, step.stopped);
        for (int scan : step.held) platform::injectKey(scan, false);
    }
    EXPECT_FALSE(runFrameAfterPacing(pacer, clock));
    EXPECT_EQ(g_sceneControl.g_sceneState, 0);
    EXPECT_FALSE(g_replayPlaying);
    EXPECT_EQ(g_loop.steps, 5);

    resetInputState(g_inputState);
    resetInputPollMemory();
    g_replayRecorder = ReplayRecorder();
    platform::shutDown();
}

}  // namespace
