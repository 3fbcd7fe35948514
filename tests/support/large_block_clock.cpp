#include "support/large_block_clock.h"

#include <algorithm>
#include <atomic>

#include "platform/large_blocks.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::duration::rep> g_now{0};

Clock::time_point stoppedNow() {
    return Clock::time_point(Clock::duration(g_now.load()));
}

}  // namespace

StoppedLargeBlockClock::StoppedLargeBlockClock() {
    // It starts where the steady clock stands, or where the last stopped clock was moved to when that
    // is later, so that no block is dated after it.
    g_now = std::max(g_now.load(), Clock::now().time_since_epoch().count());
    platform::setLargeBlockClockForTests(stoppedNow);
}

StoppedLargeBlockClock::~StoppedLargeBlockClock() {
    platform::setLargeBlockClockForTests(nullptr);
}

void StoppedLargeBlockClock::advance(Clock::duration by) {
    g_now += by.count();
    release();
}

void StoppedLargeBlockClock::release() {
    platform::waitForLargeBlockReleaseForTests();
}
