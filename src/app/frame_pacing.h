#pragma once
// Frame pacing of the frame loop: when each frame starts and whether it is drawn, with the clock and
// waits behind an interface so that tests drive them. The frame counter (measured frames per second,
// play time) lives here too.
#include <cstdint>

// Frames counted in the last two completed half-second windows.
extern int g_measuredFps;
// Milliseconds the frame loop still has to wait; other code adds to it, the frame loop pays it off.
extern int g_frameWaitDebt;
// High-resolution start times of the last five frames in microseconds, newest first.
extern int64_t g_frameStartHistory[5];
// Start of the current second of the frame counter (milliseconds of the frame clock).
extern int64_t g_currentSecondStartMs;

// The clocks and waits the pacing uses. The default one is the platform's.
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    virtual int64_t milliseconds() = 0;
    virtual int64_t microseconds() = 0;
    // Waits while processing window messages; -1 when the window is closing.
    virtual int wait(int milliseconds) = 0;
    // Processes window messages; -1 when the window is closing.
    virtual int processMessages() = 0;
};
FrameClock& platformFrameClock();

// 60 divided by the game's frame rate, at least 1 (a rate of 0 or less counts as 1 frame a second).
int frameStepForRate(int framesPerSecond);
// The frame period in milliseconds for a frame step, and three of them.
int framePeriodForStep(int frameStep);
int threeFramePeriodsForStep(int frameStep);

class FramePacer {
  public:
    explicit FramePacer(FrameClock& clock) : clock_(&clock) {}

    // Sets the pacing up for a frame loop run of the given frame step.
    void begin(int frameStep);
    // Waits until the next frame is due and decides whether it is drawn. Adds the frame-skip factor to
    // the accumulator. False when the window closed during the wait.
    bool pace(float frameSkipFactor, int frameStep);

    bool drawThisFrame = false;
    float skipAccumulator = 0;
    int64_t frameStamp = 0;  // ms at the end of the previous pacing step
    int framePeriod = 16;
    int basePeriod = 16;
    int threePeriods = 50;
    int recentDurations[3] = {16, 16, 16};  // newest first
    int64_t frameStampHiRes = 0;            // µs at the end of the previous pacing step
    bool previousStepDrew = false;          // set by the frame step
    int lateCount = 0;
    int64_t lateness = 0;

  private:
    void shiftDurations(int newest);
    FrameClock* clock_;
};

// Counts a frame (when count is set) into the half-second windows, advances the play-time seconds of
// g_gameSystemState, and returns g_measuredFps.
int countFrame(bool count, FrameClock& clock);
// Forgets the counter's windows (a new run of tests).
void resetFrameCounter();
