// Lengths and music that take a walk through the file. An Ogg stream followed by a long tail of zeros:
// the bounded open reads a bounded share and leaves the rest to a walk, which reads each byte about once,
// finds the length without the tail, and music made of it plays what the file without the tail plays.
// An MP3's ID3v2 tags are skipped by their declared sizes; a FLAC without its sample count is timed by
// decoding it; a walk stops within a piece once its stop is set.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/stream_decoder.h"
#include "support/counted_source.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

class SoundFileWalkTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline)); }
    void TearDown() override { platform::stopAudio(); }

    // Music of the bytes, made ready (by the worker when it takes a walk).
    static int loadMusic(const std::string& bytes) {
        const int handle =
            platform::loadSoundFromMemory(bytes.data(), bytes.size(), platform::SoundUse::Music);
        platform::waitForSoundFileWorkForTests();
        return handle;
    }
    // What the music plays from its start: `frames` frames, the handle alone in the mixer.
    static std::vector<float> played(int handle, int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        platform::playSound(handle, false, true);
        platform::renderAudio(out.data(), frames);
        platform::stopSound(handle);
        return out;
    }
    static int64_t length(const std::string& bytes) {
        CountedSource source(bytes);
        return platform::soundFileLengthMilliseconds(source);
    }
};

TEST_F(SoundFileWalkTest, AnOggStreamEndsAtItsLastPageWhateverFollowsIt) {
    const std::vector<float> pcm = sineStereo(330, 48000, 48000 * 3 / 2, 0.3f);
    const struct {
        const char* name;
        std::string bytes;
    } streams[] = {
        {"vorbis", encodeOggVorbis(pcm, 48000)},
        {"opus", encodeWithSndfile(pcm, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS)},
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        if (stream.bytes.empty()) continue;  // no encoder for it in the system's libsndfile
        const int64_t expected = length(stream.bytes);
        ASSERT_GE(expected, 1400);
        for (const int64_t tail : {int64_t{0}, 100 * int64_t{1024}, 24 * kMiB}) {
            SCOPED_TRACE(tail);
            const SparseFile file(static_cast<int64_t>(stream.bytes.size()) + tail, {{0, stream.bytes}});
            ASSERT_TRUE(file.ok());
            // The game's thread: a bounded share, the headers and the last megabyte; a longer tail is left
            // to the walk.
            CountedSource bounded = file.source();
            EXPECT_EQ(platform::boundedSoundFileLengthMilliseconds(bounded),
                      tail < platform::kBoundedOggTailBytes ? expected : platform::kLengthNeedsWalk);
            EXPECT_LE(bounded.bytesRead, platform::kBoundedOggTailBytes + kMiB);
            // The walk reads the tail once (the libraries' own search read it again at each step back).
            CountedSource whole = file.source();
            EXPECT_EQ(platform::soundFileLengthMilliseconds(whole), expected);
            EXPECT_LT(whole.bytesRead, file.size() + file.size() / 8 + kMiB);
        }
        // Music made of the file with its tail has the length and plays the samples of the file without.
        const int reference = loadMusic(stream.bytes);
        const int tailed = loadMusic(stream.bytes + std::string(static_cast<size_t>(24 * kMiB), '\0'));
        ASSERT_NE(tailed, -1);
        EXPECT_EQ(platform::soundLengthMilliseconds(tailed), expected);
        EXPECT_EQ(played(tailed, 48000), played(reference, 48000));
        platform::deleteSound(tailed);
        platform::deleteSound(reference);
    }
}

TEST_F(SoundFileWalkTest, AnMp3sId3v2TagsAreSkippedByTheSizesTheyDeclare) {
    const std::string mp3 = encodeWithSndfile(sineStereo(440, 44100, 44100 * 3 / 2), 44100,
                                              SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    if (mp3.empty()) GTEST_SKIP() << "no MP3 encoder in the system's libsndfile";
    const int64_t expected = length(mp3);
    ASSERT_GE(expected, 1400);
    // A version 4 tag header: "ID3", the version, the flags and the body's size in four 7-bit bytes.
    const auto tag = [](int64_t size, int flags) {
        std::string header = "ID3";
        header += {'\x04', '\x00', static_cast<char>(flags)};
        for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((size >> shift) & 0x7F);
        return header;
    };
    const int64_t huge = 200 * kMiB;
    const std::string two = tag(100, 0) + std::string(100, 'T') + tag(50, 0x10) + std::string(60, 'F');
    // Back-to-back empty tags: a bounded open follows a few and leaves the rest to a whole open.
    std::string fewTags;
    for (int i = 0; i < platform::kBoundedId3v2Tags; ++i) fewTags += tag(0, 0);
    std::string manyTags;
    while (manyTags.size() < 1 << 20) manyTags += tag(0, 0);
    const struct {
        const char* name;
        int64_t size;
        std::vector<std::pair<int64_t, std::string>> pieces;
        int64_t length;
        int64_t boundedLength;
    } cases[] = {
        // The tag's 200 MiB are a hole of the file: read, they would cost their time all the same.
        {"a tag of 200 MiB",
         10 + huge + static_cast<int64_t>(mp3.size()),
         {{0, tag(huge, 0)}, {10 + huge, mp3}},
         expected,
         expected},
        {"two tags, the second with a footer",
         static_cast<int64_t>(two.size() + mp3.size()),
         {{0, two + mp3}},
         expected,
         expected},
        {"a tag that runs past the file's end",
         static_cast<int64_t>(10 + mp3.size()),
         {{0, tag(static_cast<int64_t>(mp3.size()) + 100, 0) + mp3}},
         -1,
         -1},
        {"as many empty tags as a bounded open follows",
         static_cast<int64_t>(fewTags.size() + mp3.size()),
         {{0, fewTags + mp3}},
         expected,
         expected},
        {"a megabyte of empty tags",
         static_cast<int64_t>(manyTags.size() + mp3.size()),
         {{0, manyTags + mp3}},
         expected,
         platform::kLengthNeedsWalk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SparseFile file(c.size, c.pieces);
        ASSERT_TRUE(file.ok());
        CountedSource bounded = file.source();
        EXPECT_EQ(platform::boundedSoundFileLengthMilliseconds(bounded), c.boundedLength);
        EXPECT_LT(bounded.bytesRead, static_cast<int64_t>(mp3.size()) + kMiB / 4);
        CountedSource whole = file.source();
        EXPECT_EQ(platform::soundFileLengthMilliseconds(whole), c.length);
        EXPECT_LT(whole.bytesRead, static_cast<int64_t>(c.pieces.back().second.size() + mp3.size()) + kMiB);
    }
    // Behind its tags, the MP3 plays what it plays without them.
    const int reference = loadMusic(mp3);
    const int tagged = loadMusic(two + mp3);
    ASSERT_NE(tagged, -1);
    EXPECT_EQ(platform::soundLengthMilliseconds(tagged), expected);
    EXPECT_EQ(played(tagged, 44100), played(reference, 44100));
}

TEST_F(SoundFileWalkTest, AFlacWithoutItsSampleCountIsTimedByDecodingItAndPlaysDecodedWhole) {
    // Three seconds: the samples decoded whole outgrow a buffer whose pages are emptied before it is freed.
    const std::vector<float> pcm = sineStereo(440, 44100, 44100 * 3);
    const std::string flac = flacWithoutItsCount(pcm, 44100);
    ASSERT_FALSE(flac.empty());
    CountedSource bounded(flac);
    EXPECT_EQ(platform::boundedSoundFileLengthMilliseconds(bounded), platform::kLengthNeedsWalk);
    EXPECT_EQ(length(flac), 3000);
    // Its music has its rate from the start, and its length once the worker has decoded it.
    const int handle = loadMusic(flac);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(platform::soundFrequency(handle), 44100);
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 3000);
    const int counted = loadMusic(encodeWithSndfile(pcm, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    EXPECT_EQ(played(handle, 48000 * 3), played(counted, 48000 * 3));
}

// A stream that tells no length and is longer than music decoded whole may hold (kMostMusicSampleBytes at
// its own rate) plays as no sound, so its length is -1; the count ends once it passes the cap, not at the
// stream's end (a file of some hundred kilobytes can hold hours of silence).
TEST_F(SoundFileWalkTest, AStreamOfUnknownLengthPastTheMusicCapHasNoLength) {
    constexpr int64_t kMostFrames = platform::kMostMusicSampleBytes / 8;
    const std::string flac = silentMonoFlacWithoutItsCount(kMostFrames * 2, 8000);
    ASSERT_FALSE(flac.empty());
    CountedSource source(flac);
    EXPECT_EQ(platform::soundFileLengthMilliseconds(source), -1);
    EXPECT_LT(source.bytesRead, static_cast<int64_t>(flac.size()) * 3 / 4);
    // Its music: nothing plays, past the cap.
    const int handle = loadMusic(flac);
    ASSERT_NE(handle, -1);
    platform::PreparedNews news;
    ASSERT_TRUE(platform::takePreparedSound(news));
    EXPECT_EQ(news.handle, handle);
    EXPECT_EQ(news.end, platform::PreparedEnd::TooLong);
}

TEST_F(SoundFileWalkTest, AWalkStopsWithinAPieceOnceItsStopIsSet) {
    const std::vector<float> pcm = sineStereo(440, 44100, 44100 * 20, 0.3f);
    const std::string ogg = encodeOggVorbis(pcm, 44100);
    const std::string flac = flacWithoutItsCount(pcm, 44100);
    ASSERT_FALSE(flac.empty());
    std::string pageHeaders;
    while (static_cast<int64_t>(pageHeaders.size()) < 4 * kMiB)
        pageHeaders += "OggS" + std::string(28, '\xFF');
    const struct {
        const char* name;
        SparseFile file;
        int64_t raiseAfter;
    } walks[] = {
        // The search for the stream's end, in the middle of the tail.
        {"ogg behind 64 MiB of zeros", SparseFile(static_cast<int64_t>(ogg.size()) + 64 * kMiB, {{0, ogg}}),
         8 * kMiB},
        // The same through a tail of page headers, which the search checks with its linear method.
        {"ogg behind 4 MiB of page headers",
         SparseFile(static_cast<int64_t>(ogg.size()) + 4 * kMiB,
                    {{0, ogg}, {static_cast<int64_t>(ogg.size()), pageHeaders}}),
         2 * kMiB},
        // The decode that counts the frames, half way through.
        {"flac without its count", SparseFile(static_cast<int64_t>(flac.size()), {{0, flac}}),
         static_cast<int64_t>(flac.size()) / 2},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        ASSERT_TRUE(walk.file.ok());
        CountedSource unstopped = walk.file.source();
        EXPECT_GT(platform::soundFileLengthMilliseconds(unstopped), 19000);
        std::atomic<bool> stop{false};
        CountedSource source = walk.file.source();
        source.raiseOnRead = &stop;
        source.raiseAfter = walk.raiseAfter;
        EXPECT_EQ(platform::soundFileLengthMilliseconds(source, &stop), -1);
        EXPECT_LT(source.bytesRead, walk.raiseAfter + 2 * kMiB);
    }
}

// A job that holds the worker until it is let go, so that what is given after it waits.
class HeldWorker final : public platform::SoundFileJob {
  public:
    HeldWorker() {
        platform::startSoundFileJob(std::shared_ptr<HeldWorker>(this, [](HeldWorker*) {}));
    }
    ~HeldWorker() override { letGo(); }
    void run() override {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return free_ || stop.load(); });
    }
    void letGo() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            free_ = true;
        }
        changed_.notify_all();
        platform::waitForSoundFileWorkForTests();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool free_ = false;
};

TEST_F(SoundFileWalkTest, MusicInPreparationTakesEveryRequestAndAppliesItOnceReady) {
    const std::vector<float> pcm = sineStereo(330, 44100, 44100 * 2, 0.3f);
    const std::string ogg = encodeOggVorbis(pcm, 44100);
    const std::string tailed = ogg + std::string(static_cast<size_t>(4 * kMiB), '\0');
    const int reference = loadMusic(ogg);
    HeldWorker held;
    const int handle = platform::loadSoundFromMemory(tailed.data(), tailed.size(), platform::SoundUse::Music);
    ASSERT_NE(handle, -1);
    // In preparation: the rate from the headers, no length yet, silent, and every request taken.
    EXPECT_EQ(platform::soundFrequency(handle), 44100);
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 0);
    EXPECT_TRUE(platform::setSoundVolume(handle, 200));
    EXPECT_TRUE(platform::setSoundPositionMilliseconds(handle, 500));
    EXPECT_TRUE(platform::playSound(handle, true, false));
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 500);
    std::vector<float> silence(2 * 4800, 1.0f);
    platform::renderAudio(silence.data(), 4800);
    EXPECT_EQ(silence, std::vector<float>(2 * 4800, 0.0f));
    // Music deleted in preparation stops its job: nothing is left of it.
    const int dropped =
        platform::loadSoundFromMemory(tailed.data(), tailed.size(), platform::SoundUse::Music);
    EXPECT_TRUE(platform::deleteSound(dropped));
    held.letGo();
    EXPECT_EQ(platform::soundCount(), 2);
    EXPECT_EQ(platform::takeDamagedSound(), -1);
    // Ready: it plays on from 500 ms at its volume, as the file without its tail does.
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 2000);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 500);
    EXPECT_EQ(platform::soundVolume(handle), 200);
    std::vector<float> got(2 * 4410);
    platform::renderAudio(got.data(), 4410);
    platform::stopSound(handle);
    platform::setSoundVolume(reference, 200);
    platform::setSoundPositionMilliseconds(reference, 500);
    platform::playSound(reference, true, false);
    std::vector<float> want(2 * 4410);
    platform::renderAudio(want.data(), 4410);
    EXPECT_EQ(got, want);
}

}  // namespace
