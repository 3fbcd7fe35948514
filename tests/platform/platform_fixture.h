#pragma once
// Starts the platform headless for one test and shuts it down afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window.h"

class HeadlessPlatform : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(platform::startUp(), 0);
        ASSERT_TRUE(platform::isHeadless());
    }
    void TearDown() override { platform::shutDown(); }
};
