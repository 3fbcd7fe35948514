/*
 * Elapsed time is measured on a steady clock from a start fixed at first use, while the coarse
 * reading keeps the system's own zero point, so values of the two must not be subtracted from each
 * other. The message-handling wait runs on the first of these; the plain sleep handles no
 * messages. Calendar time comes from the real-time clock, which can be set back or forward.
 */
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/events.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point epoch() {
    static const Clock::time_point start = Clock::now();
    return start;
}

}  // namespace

int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch()).count();
}

int64_t coarseMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t nowMilliseconds() {
    return nowMicroseconds() / 1000;
}

int waitMilliseconds(int milliseconds) {
    // Longest sleep between two looks at the message queue.
    constexpr int64_t SliceMicroseconds = 4000;
    const int64_t end = nowMicroseconds() + static_cast<int64_t>(std::max(milliseconds, 0)) * 1000;
    for (;;) {
        // Messages are handled before the time is checked, so even a wait of 0 handles them once.
        if (processMessages() != 0) return -1;
        int64_t remaining = end - nowMicroseconds();
        if (remaining <= 0) return 0;
        // A 10 ms wait sleeps about 4, 4 and 2 ms, handling messages between.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(remaining, SliceMicroseconds)));
    }
}

void sleepMilliseconds(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CalendarTime localCalendarTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    CalendarTime result;
    // tm counts years from 1900 and months from 0.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    result.weekday = local.tm_wday;
    return result;
}

}  // namespace platform
