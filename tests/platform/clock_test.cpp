/*
 * Checks the platform's clocks, its waits and its calendar time. The waits are timed with the
 * millisecond clock, and a loaded machine can stretch them, so a full wait is held only to a
 * minimum.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform_fixture.h"

TEST(PlatformClock, ClocksNeverGoBackAndAgree) {
    int64_t previousMicro = platform::nowMicroseconds();
    int64_t previousMilli = platform::nowMilliseconds();
    for (int i = 0; i < 10000; ++i) {
        int64_t micro = platform::nowMicroseconds();
        int64_t milli = platform::nowMilliseconds();
        ASSERT_GE(micro, previousMicro);
        ASSERT_GE(milli, previousMilli);
        previousMicro = micro;
        previousMilli = milli;
    }
    // The milliseconds were read first, so the later microseconds cut down to milliseconds may be
    // ahead but not behind: 7 ms, then 7999 us, still gives 7.
    EXPECT_LE(previousMilli, platform::nowMicroseconds() / 1000);
}

TEST(PlatformClock, WaitsReturnBeforeStartUp) {
    int64_t start = platform::nowMilliseconds();
    EXPECT_EQ(platform::waitMilliseconds(5), 0);
    EXPECT_EQ(platform::waitMilliseconds(-3), 0);
    platform::sleepMilliseconds(2);
    // 5 + 2: the negative wait returns 0 and adds nothing to the minimum.
    EXPECT_GE(platform::nowMilliseconds() - start, 7);
}

TEST_F(HeadlessPlatform, WaitsReturnAndStopEarlyWhenClosing) {
    int64_t start = platform::nowMilliseconds();
    EXPECT_EQ(platform::waitMilliseconds(10), 0);
    EXPECT_GE(platform::nowMilliseconds() - start, 10);
    // Requested before the wait begins, so the wait has to notice a close already pending.
    platform::requestClose();
    start = platform::nowMilliseconds();
    EXPECT_EQ(platform::waitMilliseconds(5000), -1);
    EXPECT_LT(platform::nowMilliseconds() - start, 5000);  // it did not wait its time out
}

TEST(PlatformClock, CalendarFieldsAreInRange) {
    platform::CalendarTime now = platform::localCalendarTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // 60 leaves room for a leap second.
    EXPECT_LE(now.second, 60);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_LE(now.weekday, 6);
}
