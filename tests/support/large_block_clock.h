#pragma once
// The clock of the large blocks' release (platform/large_blocks.h), stopped for a test: it moves only
// when the test moves it, so what the release thread gives back does not depend on how long the test
// takes. One at a time; the steady clock comes back when it goes, and a later one starts no earlier
// than this one was moved to.
#include <chrono>

class StoppedLargeBlockClock {
  public:
    StoppedLargeBlockClock();
    ~StoppedLargeBlockClock();
    StoppedLargeBlockClock(const StoppedLargeBlockClock&) = delete;
    StoppedLargeBlockClock& operator=(const StoppedLargeBlockClock&) = delete;

    // Moves the clock on and returns once the release thread has given back what is due then.
    void advance(std::chrono::steady_clock::duration by);
    // Returns once the release thread has given back what is due now (what passes the bound).
    void release();
};
