// Sound effects, loaded so that no load holds the caller's frame: a short one decoded at once, a longer
// one or one in a large file decoded on the sound-file worker while its handle takes every request, one
// too long to be held decoded (as its header says) played from its file image as music is, and one whose
// length no header tells refused once it passes the cap. No decode asks for more than its cap, whatever
// the rate or the header says, and a preparation stops within a piece once it is no longer wanted.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/sound_preparation.h"
#include "support/allocation_watch.h"
#include "support/counted_source.h"
#include "support/offline_audio_test.h"
#include "support/sound_fixtures.h"

namespace {

class EffectLoadingTest : public OfflineAudioTest {
  protected:
    static bool sounds(const std::vector<float>& block) {
        for (float sample : block)
            if (sample != 0.0f) return true;
        return false;
    }
    static int loadFromSource(const std::string& bytes) {
        return platform::loadEffectFromSource(std::make_unique<CountedSource>(bytes), int64_t{1} << 30);
    }
};

// Each kind of effect file, from a byte source as the game loads it: whether the handle waits for the
// worker, and what it holds once ready (decoded samples at the mixer's rate, or its file image).
TEST_F(EffectLoadingTest, EachEffectIsKeptAsItsLengthAndSizeAsk) {
    const std::string shortWav = encodeFloatWav(sineStereo(440, 44100, 22050), 44100);
    const std::string longWav = encodeFloatWav(sineStereo(440, 48000, 48000 * 3), 48000);
    // 200 s of 8 kHz mono: 1.6 MB of file, 77 MB decoded at the mixer's rate.
    const std::string overCap =
        encodeWithSndfile(sineStereo(440, 8000, 8000 * 200), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1);
    const std::string oneHertz = encodeByteWav(4096, 1);
    const std::string hundredHertz = encodeByteWav(65536, 100);
    struct Case {
        const char* what;
        const std::string& file;
        bool waits;         // in preparation right after the load
        int64_t heldBytes;  // once ready
        int rate;
    };
    const Case cases[] = {
        {"half a second: decoded at once", shortWav, false, 24000 * 8, 44100},
        {"three seconds: decoded on the worker", longWav, true, 48000 * 3 * 8, 48000},
        {"past the cap, in a large file: its image, read on the worker", overCap, true,
         static_cast<int64_t>(overCap.size()), 8000},
        {"1 Hz: its image, at once", oneHertz, false, static_cast<int64_t>(oneHertz.size()), 1},
        {"100 Hz: its image, at once", hundredHertz, false, static_cast<int64_t>(hundredHertz.size()), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int handle = loadFromSource(c.file);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(platform::soundInPreparation(handle), c.waits);
        EXPECT_EQ(platform::soundFrequency(handle), c.rate);
        // Played before it is ready, it starts once it is.
        ASSERT_TRUE(platform::playSound(handle, false, true));
        EXPECT_EQ(platform::soundPlayingState(handle), 1);
        platform::waitForSoundFileWorkForTests();
        EXPECT_FALSE(platform::soundInPreparation(handle));
        EXPECT_NEAR(static_cast<double>(platform::soundHeldBytes(handle)), static_cast<double>(c.heldBytes),
                    static_cast<double>(c.heldBytes) * 0.01);
        EXPECT_TRUE(sounds(render(4800)));
        EXPECT_EQ(platform::soundPlayingState(handle), 1);
        platform::PreparedNews news;
        if (c.waits) {
            ASSERT_TRUE(platform::takePreparedSound(news));
            EXPECT_EQ(news.handle, handle);
            EXPECT_EQ(news.end, platform::PreparedEnd::Ready);
        }
        EXPECT_FALSE(platform::takePreparedSound(news));
        platform::deleteSound(handle);
    }
}

// A file whose length no header tells, decoded on the worker: refused as too long once its samples
// pass the cap (and nothing of it kept), told once; one that holds nothing that plays, told as such.
TEST_F(EffectLoadingTest, AnEffectOfUnknownLengthPastTheCapIsRefused) {
    const std::string flac = flacWithoutItsCount(sineStereo(440, 8000, 8000 * 200), 8000);
    if (flac.empty()) GTEST_SKIP() << "the system's libsndfile writes no FLAC";
    const std::string noSoundWav = encodeFloatWav(sineStereo(440, 48000, 48000), 48000);
    // A WAV header over two megabytes of bytes that are no chunk libsndfile reads.
    const std::string noSound = noSoundWav.substr(0, 12) + std::string(2 << 20, '\x7f');
    for (const auto& [file, end] : {std::pair{&flac, platform::PreparedEnd::TooLong},
                                    std::pair{&noSound, platform::PreparedEnd::NoSound}}) {
        const int handle = loadFromSource(*file);
        if (handle == -1) {
            // Refused by its headers already.
            EXPECT_EQ(end, platform::PreparedEnd::NoSound);
            continue;
        }
        platform::playSound(handle, false, true);
        platform::waitForSoundFileWorkForTests();
        platform::PreparedNews news;
        ASSERT_TRUE(platform::takePreparedSound(news));
        EXPECT_EQ(news.handle, handle);
        EXPECT_EQ(news.end, end);
        EXPECT_EQ(platform::soundPlayingState(handle), 0);
        EXPECT_EQ(platform::soundHeldBytes(handle), 0);
        EXPECT_EQ(platform::takeDamagedSound(), -1);  // an effect with nothing to play is not damaged music
        platform::deleteSound(handle);
    }
}

// However low the rate or however long the header says the sound is, no decode asks for more than its
// cap: the length is checked before the samples are taken, and again as they come.
TEST_F(EffectLoadingTest, NoDecodeAsksForMoreThanItsCap) {
    const std::string oneHertz = encodeByteWav(4096, 1);
    const std::string hundredHertz = encodeByteWav(65536, 100);
    const std::string flac = flacWithoutItsCount(sineStereo(440, 8000, 8000 * 200), 8000);
    AllocationWatch watch;
    for (const std::string* file : {&oneHertz, &hundredHertz, &flac}) {
        if (file->empty()) continue;
        platform::DecodeEnd end = platform::DecodeEnd::Decoded;
        EXPECT_EQ(platform::decodeSound(file->data(), file->size(), platform::SampleRateChoice::MixerRate,
                                        nullptr, &end),
                  nullptr);
        EXPECT_EQ(end, platform::DecodeEnd::TooLong);
        const int handle = loadFromSource(*file);
        platform::playSound(handle, false, true);
        platform::waitForSoundFileWorkForTests();
        render(4800);
        platform::deleteSound(handle);
    }
    if (AllocationWatch::watching()) {
        EXPECT_LE(watch.largest(), static_cast<size_t>(platform::kMostEffectSampleBytes) + (1 << 20));
    }
}

// A duplicate of an effect in preparation waits for the same preparation and gets the same samples;
// the preparation goes on as long as one of its voices waits.
TEST_F(EffectLoadingTest, DuplicatesWaitForTheSamePreparation) {
    const std::string wav = encodeFloatWav(sineStereo(440, 48000, 48000 * 3), 48000);
    const int first = loadFromSource(wav);
    ASSERT_TRUE(platform::soundInPreparation(first));
    const int copy = platform::duplicateSound(first);
    ASSERT_GT(copy, 0);
    EXPECT_TRUE(platform::soundInPreparation(copy));
    platform::deleteSound(first);
    platform::playSound(copy, false, true);
    platform::waitForSoundFileWorkForTests();
    EXPECT_FALSE(platform::soundInPreparation(copy));
    EXPECT_EQ(platform::soundHeldBytes(copy), 48000 * 3 * 8);
    EXPECT_TRUE(sounds(render(4800)));
}

// A preparation looks at its stop between pieces: a file read whole (music, or an effect too long to be
// held decoded), or an effect decoded from its source, ends within a piece of the stop, however large the
// file.
TEST_F(EffectLoadingTest, APreparationStopsWithinAPieceOfItsStop) {
    const std::string head = encodeFloatWav(sineStereo(440, 48000, 48000), 48000).substr(0, 44);
    const struct {
        const char* what;
        platform::SoundUse use;
        uint32_t dataBytes;
    } cases[] = {
        {"music read whole", platform::SoundUse::Music, 300u << 20},
        {"an effect read whole", platform::SoundUse::Effect, 300u << 20},
        {"an effect decoded", platform::SoundUse::Effect, 100u * 48000 * 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A float WAV whose header says how many bytes of samples follow, and a file that holds them
        // (zeros that take no disk).
        std::string file = head;
        std::memcpy(file.data() + 40, &c.dataBytes, 4);
        const uint32_t riffBytes = c.dataBytes + 36;
        std::memcpy(file.data() + 4, &riffBytes, 4);
        SparseFile sparse(static_cast<int64_t>(file.size()) + c.dataBytes, {{0, file}});
        ASSERT_TRUE(sparse.ok());
        CountedSource counted = sparse.source();
        auto job = std::make_shared<platform::SoundPreparation>(
            c.use, std::make_unique<BorrowedSource>(counted), int64_t{1} << 30);
        counted.raiseOnRead = &job->stop;
        counted.raiseAfter = int64_t{8} << 20;
        job->run();
        EXPECT_LE(counted.bytesRead, (int64_t{8} << 20) + (int64_t{2} << 20));
    }
}

}  // namespace
