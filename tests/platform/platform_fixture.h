#pragma once
// Starts the platform headless for one test and shuts it down afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/events_internal.h"
#include "platform/window.h"

class HeadlessPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(platform::startUp(), 0);
        ASSERT_TRUE(platform::isHeadless());
    }
    // A close that a test requested must not reach the next test, which may run with the platform down.
    void TearDown() override {
        platform::shutDown();
        platform::detail::resetEventState();
    }
};
