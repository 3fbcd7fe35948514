#pragma once
// A test of the mixer started offline: nothing is played, and the test renders the mix itself.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio.h"

class OfflineAudioTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline)); }
    void TearDown() override { platform::stopAudio(); }

    // The next `frames` frames of the mix, interleaved stereo.
    static std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        platform::renderAudio(out.data(), frames);
        return out;
    }
};
