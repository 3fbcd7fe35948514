#include "app/frame_pacing.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/events.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"

int g_measuredFps = 0;
int g_frameWaitDebt = 0;
int64_t g_frameStartHistory[5] = {};
int64_t g_currentSecondStartMs = 0;

namespace {

// The busy wait of the 60 fps path ends this many microseconds after the previous frame's start.
constexpr int64_t FastPathFrameMicroseconds = 16650;
// Measured rates from here on take the 60 fps path.
constexpr int FastPathMinimumFps = 54;

class PlatformFrameClock final : public FrameClock {
  public:
    int64_t milliseconds() override { return platform::nowMilliseconds(); }
    int64_t microseconds() override { return platform::nowMicroseconds(); }
    int wait(int ms) override { return platform::waitMilliseconds(ms); }
    int processMessages() override { return platform::processMessages(); }
};

struct FrameCounter {
    bool started = false;
    int count = 0;
    int64_t windowStart = 0;
    int counts[2] = {0, 0};
    int nextIndex = 0;
};
FrameCounter g_counter;

}  // namespace

FrameClock& platformFrameClock() {
    static PlatformFrameClock clock;
    return clock;
}

int frameStepForRate(int framesPerSecond) {
    return std::max(1, 60 / std::max(1, framesPerSecond));
}

int framePeriodForStep(int frameStep) {
    return static_cast<int>(frameStep * 16.6 + 0.5);
}

int threeFramePeriodsForStep(int frameStep) {
    return static_cast<int>(frameStep * 16.6 * 3 + 0.5);
}

void FramePacer::begin(int frameStep) {
    skipAccumulator = 0;
    frameStamp = clock_->milliseconds();
    basePeriod = framePeriod = framePeriodForStep(frameStep);
    threePeriods = threeFramePeriodsForStep(frameStep);
    std::fill(std::begin(recentDurations), std::end(recentDurations), framePeriod);
    lateCount = 0;
    lateness = 0;
}

void FramePacer::shiftDurations(int newest) {
    recentDurations[2] = recentDurations[1];
    recentDurations[1] = recentDurations[0];
    recentDurations[0] = newest;
}

bool FramePacer::pace(float frameSkipFactor, int frameStep) {
    drawThisFrame = false;
    skipAccumulator += frameSkipFactor;
    const int64_t now = clock_->milliseconds();
    // The 60 fps path spins to 16.65 ms per frame; only a game whose own rate is 60 may take it, so
    // a slower game never runs faster than its frame rate.
    if (g_measuredFps >= FastPathMinimumFps && frameStep <= 1) {
        shiftDurations(static_cast<int>(now - frameStamp));
        lateness = 0;
        if (clock_->wait(std::max(0, g_frameWaitDebt - recentDurations[0] + 16)) < 0) return false;
        while (clock_->microseconds() <= frameStampHiRes + FastPathFrameMicroseconds) {
            if (clock_->processMessages() != 0) return false;
        }
        g_frameWaitDebt = 0;
        if (skipAccumulator >= 1.0f) drawThisFrame = true;
    } else {
        const int64_t behind = now - framePeriod - frameStamp;
        lateness += std::max<int64_t>(0, behind);
        if (!previousStepDrew) lateness = behind;
        shiftDurations(static_cast<int>(now - frameStamp));
        if (lateness > 0) {
            ++lateCount;
            drawThisFrame = false;
            if (lateCount > 1) {
                if (skipAccumulator >= 1.0f) drawThisFrame = true;
                lateCount = 0;
                lateness = 0;
            }
            if (g_frameWaitDebt >= 1) {
                if (g_frameWaitDebt >= lateness) {
                    g_frameWaitDebt -= static_cast<int>(lateness);
                    lateness = 0;
                    const int debt = g_frameWaitDebt;
                    g_frameWaitDebt = 0;
                    if (clock_->wait(debt) < 0) return false;
                } else {
                    lateness -= g_frameWaitDebt;
                    g_frameWaitDebt = 0;
                }
            }
        } else {
            // Wait until the last three frames add up to three periods: a 30 fps game gets 33, 33 and
            // 34 ms, 100 ms every three frames. No frame waits past its share of the three periods
            // (rounded up), so a single short frame is not answered by a long one: without that bound
            // the three-frame sum repeats any uneven triple for ever. While a replay runs fast the
            // shortened period stands for all three. The wait also follows a step that drew nothing
            // (frame skip, a frozen screen): this path is the only pacing a slower game has, and its
            // undrawn frames must not run faster than its frame rate.
            const int three = framePeriod == basePeriod ? threePeriods : 3 * framePeriod;
            const int longest = std::max(framePeriod, (three + 2) / 3);
            const int sum = recentDurations[0] + recentDurations[1] + recentDurations[2];
            const int w = std::max(0, std::min(three - sum, longest - recentDurations[0]));
            if (clock_->wait(w) < 0) return false;
            recentDurations[0] += w;
            // The wait pays off waiting debt but builds no credit: a debt added later is waited in
            // full, and the debt cannot run down without bound.
            g_frameWaitDebt = std::max(0, g_frameWaitDebt - w);
            lateCount = 0;
            if (skipAccumulator >= 1.0f) drawThisFrame = true;
            if (g_frameWaitDebt >= 1) {
                const int debt = g_frameWaitDebt;
                g_frameWaitDebt = 0;
                if (clock_->wait(debt) < 0) return false;
            }
        }
    }
    frameStamp = clock_->milliseconds();
    frameStampHiRes = clock_->microseconds();
    return true;
}

int countFrame(bool count, FrameClock& clock) {
    const int64_t now = clock.milliseconds();
    if (!g_counter.started) {
        g_counter.started = true;
        g_counter.windowStart = now;
        g_currentSecondStartMs = now;
    }
    if (count) {
        ++g_counter.count;
        if (now - g_counter.windowStart >= 500) {
            g_counter.counts[g_counter.nextIndex] = g_counter.count;
            g_counter.nextIndex ^= 1;
            g_counter.count = 0;
            g_counter.windowStart = now;
        }
    }
    if (now - g_currentSecondStartMs >= 1000) {
        const int64_t seconds = (now - g_currentSecondStartMs) / 1000;
        g_gameSystemState.playTimeSeconds += static_cast<int32_t>(seconds);
        g_currentSecondStartMs += seconds * 1000;
    }
    g_gameSystemState.msSinceSecond = static_cast<int32_t>(now - g_currentSecondStartMs);
    g_measuredFps = g_counter.counts[0] + g_counter.counts[1];
    g_gameSystemState.measuredFps = g_measuredFps;
    return g_measuredFps;
}

void resetFrameCounter() {
    g_counter = FrameCounter{};
    g_measuredFps = 0;
}

int64_t frameElapsedMicroseconds() {
    // During the frame's updates the newest frame-start entry still holds the time the frame began.
    return platform::nowMicroseconds() - g_frameStartHistory[0];
}
