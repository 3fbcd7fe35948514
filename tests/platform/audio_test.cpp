// The mixer: decoding every container, sample-exact gapless loops, voices that sum, pitch by
// resampling, the handle rules (tri-state playing, stale handles, positions) and queued streams.
#include "platform/audio/audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/large_blocks.h"
#include "support/offline_audio_test.h"
#include "support/sound_fixtures.h"

namespace {

class AudioTest : public OfflineAudioTest {
  protected:
    // An effect, ready to play: one longer than a second is decoded on the sound-file worker.
    static int load(const std::string& bytes) {
        const int handle = platform::loadSoundFromMemory(bytes.data(), bytes.size());
        platform::waitForSoundFileWorkForTests();
        return handle;
    }
};

// Sign changes of the left channel from one sample to the next.
int zeroCrossings(const std::vector<float>& stereo) {
    int count = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++count;
    return count;
}

TEST_F(AudioTest, EveryContainerDecodesToItsLengthAndRate) {
    const std::vector<float> sine = sineStereo(440, 44100, 44100);
    struct Case {
        const char* name;
        std::string bytes;
        int rate;
    };
    std::vector<Case> cases = {
        {"wav 16-bit", encodeWithSndfile(sine, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 44100},
        {"wav float mono", encodeWithSndfile(sine, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1), 44100},
        {"flac", encodeWithSndfile(sine, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 44100},
        {"ogg vorbis", encodeOggVorbis(sine, 44100), 44100},
        {"ogg opus", encodeWithSndfile(sineStereo(440, 48000, 48000), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS),
         48000},
        {"mp3", encodeWithSndfile(sine, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty()) {
            // The system's libsndfile has no encoder for it; nothing to decode.
            continue;
        }
        const int handle = load(c.bytes);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(platform::soundFrequency(handle), c.rate);
        // One second, give or take the codecs' padding.
        EXPECT_NEAR(platform::soundLengthMilliseconds(handle), 1000, 60);
        std::unique_ptr<platform::DecodedSound> decoded =
            platform::decodeSound(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(static_cast<double>(decoded->frames), 48000.0, 48000 * 0.06);
        // A file at another rate is converted once: 440 Hz stays 440 Hz at the mixer's rate.
        std::vector<float> middle(decoded->samples.begin() + 9600, decoded->samples.begin() + 9600 + 48000);
        EXPECT_NEAR(zeroCrossings(middle), 2 * 440 / 2, 4);
        // Cut short or damaged, a file loads what can be read or nothing, and never reads past its end.
        for (size_t keep : {c.bytes.size() / 2, size_t{200}, size_t{40}}) {
            std::string damaged = c.bytes.substr(0, keep);
            const int partial = load(damaged);
            if (partial != -1) { EXPECT_LE(platform::soundLengthMilliseconds(partial), 1000); }
            for (size_t i = 30; i < damaged.size(); i += 97) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
            load(damaged);
        }
    }
    const std::string png("\x89PNG\r\n\x1a\n0000000000000000", 24);
    EXPECT_EQ(load(png), -1);
    EXPECT_EQ(load(std::string(64, '\0')), -1);
    EXPECT_EQ(platform::loadSoundFromMemory(nullptr, 0), -1);
}

TEST_F(AudioTest, LoopedOggCrossesItsLoopPointWithoutAGap) {
    const std::string ogg = encodeOggVorbis(sineStereo(523.25, 48000, 48000 * 2, 0.6f), 48000);
    std::unique_ptr<platform::DecodedSound> reference = platform::decodeSound(ogg.data(), ogg.size());
    ASSERT_TRUE(reference);
    const int handle = load(ogg);
    ASSERT_NE(handle, -1);
    // Loop the stretch from 0.25 s to 1.5 s; render across the loop point twice.
    const int64_t start = 12000, end = 72000;
    platform::setSoundLoopStartFrames(handle, start);
    platform::setSoundLoopEndFrames(handle, end);
    ASSERT_TRUE(platform::playSound(handle, true, true));
    const int frames = static_cast<int>(end + (end - start) + 5000);
    std::vector<float> out;
    for (int done = 0; done < frames; done += 1000) {
        const std::vector<float> block = render(1000);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (int f = 0; f < frames; ++f) {
        int64_t source = f;
        while (source >= end) source -= end - start;
        ASSERT_EQ(out[static_cast<size_t>(f) * 2], reference->samples[static_cast<size_t>(source) * 2])
            << "frame " << f;
        ASSERT_EQ(out[static_cast<size_t>(f) * 2 + 1],
                  reference->samples[static_cast<size_t>(source) * 2 + 1]);
    }
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
}

TEST_F(AudioTest, OverlappingSoundsSumAndVolumeScales) {
    const std::vector<float> ramp = rampStereo(4800);
    const std::vector<float> sine = sineStereo(1000, 48000, 4800, 0.25f);
    const int a = load(encodeFloatWav(ramp, 48000));
    const int b = load(encodeFloatWav(sine, 48000));
    const int a2 = platform::duplicateSound(a);
    ASSERT_NE(a2, -1);
    platform::setSoundVolume(b, 51);  // a fifth
    platform::playSound(a, false, true);
    platform::playSound(b, false, true);
    platform::playSound(a2, false, true);
    const std::vector<float> out = render(4800);
    for (size_t i = 0; i < out.size(); i += 97) {
        const float expected = 2 * ramp[i] + sine[i] * (51.0f / 255.0f);
        ASSERT_NEAR(out[i], expected, 1e-6) << i;
    }
    // Played to the end once: no longer playing; the handles are still known.
    render(16);
    EXPECT_EQ(platform::soundPlayingState(a), 0);
    EXPECT_EQ(platform::soundPlayingState(a2), 0);
    EXPECT_TRUE(platform::deleteSound(a));
    EXPECT_EQ(platform::soundPlayingState(a), -1);
    EXPECT_EQ(platform::soundPlayingState(a2), 0);  // the duplicate keeps the samples
    EXPECT_FALSE(platform::playSound(a, false, true));
}

TEST_F(AudioTest, FrequencyOneAndAHalfTimesTheFileRatePlaysOneAndAHalfTimesFaster) {
    const int handle = load(encodeFloatWav(sineStereo(1000, 48000, 48000 * 3), 48000));
    ASSERT_NE(handle, -1);
    ASSERT_EQ(platform::soundFrequency(handle), 48000);
    platform::setSoundFrequency(handle, 72000);
    EXPECT_EQ(platform::soundFrequency(handle), 72000);
    platform::playSound(handle, false, true);
    render(4800);
    const std::vector<float> second = render(48000);
    EXPECT_NEAR(zeroCrossings(second), 3000, 6);  // 1500 Hz
    EXPECT_NEAR(platform::soundPositionMilliseconds(handle), 1.5 * 1100, 5);
    platform::setSoundFrequency(handle, -1);
    EXPECT_EQ(platform::soundFrequency(handle), 48000);
    EXPECT_NEAR(zeroCrossings(render(48000)), 2000, 6);
}

TEST_F(AudioTest, MusicKeepsItsRateAndLoopsWithoutAClickWhileItIsConverted) {
    // 100 Hz at 44.1 kHz: 441 frames a period. The loop runs from period 10 to period 100, so the
    // wave goes on through the seam without a jump.
    const std::string wav = encodeFloatWav(sineStereo(100, 44100, 44100 * 2), 44100);
    const int handle = platform::loadSoundFromMemory(wav.data(), wav.size(), platform::SoundUse::Music);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(platform::soundFrequency(handle), 44100);
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 2000);
    platform::setSoundLoopStartFrames(handle, 4410);
    platform::setSoundLoopEndFrames(handle, 44100);
    platform::playSound(handle, true, true);
    render(480);  // past the resampler's start
    const std::vector<float> out = render(48000 * 2);
    float largestStep = 0;
    for (size_t i = 2; i < out.size(); i += 2) largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 2]));
    EXPECT_LT(largestStep, 0.01f);  // a 100 Hz wave of 0.5 moves at most 0.0066 a frame
    EXPECT_NEAR(zeroCrossings(out), 400, 4);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    // Twice the file's rate: an octave up, still converted to the mixer's rate.
    platform::setSoundFrequency(handle, 88200);
    render(480);
    EXPECT_NEAR(zeroCrossings(render(48000)), 400, 4);
    platform::setSoundPositionMilliseconds(handle, 500);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 500);
}

TEST_F(AudioTest, PositionsResumeAndStaleHandlesFailQuietly) {
    const int handle = load(encodeFloatWav(rampStereo(48000), 48000));
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 1000);
    platform::setSoundPositionMilliseconds(handle, 500);
    platform::playSound(handle, false, false);
    EXPECT_FLOAT_EQ(render(1)[0], rampStereo(48000)[24000 * 2]);
    platform::stopSound(handle);
    const int64_t stoppedAt = platform::soundPositionMilliseconds(handle);
    render(4800);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), stoppedAt);
    platform::playSound(handle, false, true);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 0);
    platform::deleteAllSounds();
    EXPECT_EQ(platform::soundCount(), 0);
    EXPECT_FALSE(platform::setSoundVolume(handle, 10));
    EXPECT_EQ(platform::soundFrequency(handle), -1);
    // A number is never given out twice.
    EXPECT_GT(load(encodeFloatWav(rampStereo(100), 48000)), handle);
}

// What a deleted sound held is freed where the hook is called: recorded with the thread.
struct Freed {
    std::thread::id thread;
    std::size_t bytes;
};
std::mutex g_freedLock;
std::vector<Freed> g_freed;

void recordFreed(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(g_freedLock);
    g_freed.push_back({std::this_thread::get_id(), bytes});
}

// A sound of a mebibyte or more (playing music's file image, an effect's samples) is freed off the
// thread that deletes it, whether deleted alone or with every other; a small one where it is deleted.
TEST_F(AudioTest, ALargeSoundIsFreedOffTheThreadThatDeletesIt) {
    const std::string large = encodeFloatWav(sineStereo(440, 48000, 48000 * 4), 48000);  // 1.5 MB
    const std::string small = encodeFloatWav(rampStereo(4800), 48000);
    const struct {
        const char* what;
        const std::string& file;
        platform::SoundUse use;
        bool all;  // deleteAllSounds instead of deleteSound
        bool offThisThread;
    } cases[] = {
        {"playing music", large, platform::SoundUse::Music, false, true},
        {"an effect", large, platform::SoundUse::Effect, false, true},
        {"every sound", large, platform::SoundUse::Music, true, true},
        {"a small effect", small, platform::SoundUse::Effect, false, false},
    };
    platform::setSoundFreedHookForTests(recordFreed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> guard(g_freedLock);
            g_freed.clear();
        }
        const int handle = platform::loadSoundFromMemory(c.file.data(), c.file.size(), c.use);
        ASSERT_GT(handle, 0);
        platform::waitForSoundFileWorkForTests();
        platform::playSound(handle, true, true);
        render(1024);
        if (c.all) {
            platform::deleteAllSounds();
        } else {
            EXPECT_TRUE(platform::deleteSound(handle));
        }
        EXPECT_EQ(platform::soundCount(), 0);
        render(1024);
        platform::waitForLargeBlockReleaseForTests();
        std::lock_guard<std::mutex> guard(g_freedLock);
        ASSERT_EQ(g_freed.size(), 1u);
        EXPECT_EQ(g_freed[0].thread != std::this_thread::get_id(), c.offThisThread);
        EXPECT_GE(g_freed[0].bytes, c.offThisThread ? platform::kLargeBlockBytes : 1);
    }
    platform::setSoundFreedHookForTests(nullptr);
}

TEST_F(AudioTest, StreamsPlayWhatIsQueuedAtTheirGainKeepAtMostASecondAndRunDrySilently) {
    const int stream = platform::openAudioStream();
    ASSERT_GT(stream, 0);
    std::vector<float> samples(2 * 3, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * static_cast<float>(i + 1);
    ASSERT_TRUE(platform::queueAudioStream(stream, samples.data(), 3));
    ASSERT_TRUE(platform::setAudioStreamGain(stream, 0.5f));
    const std::vector<float> out = render(4);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_FLOAT_EQ(out[i], samples[i] * 0.5f);
    EXPECT_EQ(out[6], 0.0f);  // run dry: silence
    EXPECT_EQ(out[7], 0.0f);

    // Two seconds queued keep the newest second.
    std::vector<float> twoSeconds(2 * 96000);
    for (size_t i = 0; i < twoSeconds.size(); ++i) twoSeconds[i] = i < 96000 ? -1.0f : 1.0f;
    platform::queueAudioStream(stream, twoSeconds.data(), 96000);
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream), 48000);
    EXPECT_FLOAT_EQ(render(1)[0], 0.5f);
    uint64_t clears = 0;
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream, &clears), 47999);  // one frame played
    ASSERT_TRUE(platform::clearAudioStream(stream));
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream), 0);
    // Sound made before the clear, queued after it on the clear count it was made with, is not queued;
    // on the count since the clear it is.
    EXPECT_FALSE(platform::queueAudioStreamUnlessCleared(stream, samples.data(), 3, clears));
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream, &clears), 0);
    EXPECT_TRUE(platform::queueAudioStreamUnlessCleared(stream, samples.data(), 3, clears));
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream), 3);

    ASSERT_TRUE(platform::closeAudioStream(stream));
    EXPECT_FALSE(platform::queueAudioStream(stream, samples.data(), 3));
    EXPECT_EQ(platform::audioStreamQueuedFrames(stream), -1);
}

TEST(AudioStoppedTest, EveryCallIsANoOpBeforeStart) {
    const std::string wav = encodeFloatWav(rampStereo(100), 48000);
    EXPECT_EQ(platform::loadSoundFromMemory(wav.data(), wav.size()), -1);
    EXPECT_EQ(platform::soundPlayingState(1), -1);
    std::vector<float> out(8, 1.0f);
    platform::renderAudio(out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

}  // namespace
