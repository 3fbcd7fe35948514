#pragma once
// Clocks and waits. The millisecond and microsecond clocks are monotonic and count from the first use
// in this process; waits keep the window's messages flowing.
#include <cstdint>

namespace platform {

int64_t nowMilliseconds();
int64_t nowMicroseconds();
// A cheaper monotonic clock for frequent checks of long spans: microseconds that advance in steps of a
// few milliseconds (the kernel's tick). Not comparable with nowMicroseconds.
int64_t coarseMicroseconds();

// Waits the given milliseconds while processing window messages (in slices of a few ms). Returns 0, or
// -1 at once when the window is closing. Before start-up it only sleeps. Non-positive values return at
// once after processing messages once.
int waitMilliseconds(int milliseconds);

// Sleeps without processing messages.
void sleepMilliseconds(int milliseconds);

// The local calendar time.
struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 0 Sunday .. 6 Saturday
};
CalendarTime localCalendarTime();

}  // namespace platform
