// Music decoded while it plays: every format's decoder knows its length before the first read and
// seeks sample-exactly, and tells it from a file read piece by piece, reading only what it needs; the mixer's
// streamed voices loop across mid-file loop points, seek, keep their own positions in duplicates, and stop
// with one damage notice when the data breaks off mid-way.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/stream_decoder.h"
#include "support/counted_source.h"
#include "support/sound_fixtures.h"

namespace {

struct Format {
    const char* name;
    std::string bytes;
    // After a seek the samples are those of decoding from the top, bit for bit (0), or, for Opus, whose
    // seeks decode a stretch before the target to settle the decoder's state, within this much of them
    // (1/1000 of full scale: inaudible; a fresh decoder is off by up to 0.07 for these sines).
    float tolerance = 0;
};

// One file of each decoder family (and libsndfile's main containers), 1.5 s of a sine.
std::vector<Format> everyFormat() {
    const std::vector<float> at44 = sineStereo(440, 44100, 66150);
    const std::vector<float> at48 = sineStereo(440, 48000, 72000);
    return {
        {"wav 16-bit", encodeWithSndfile(at44, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {"wav float mono", encodeWithSndfile(at48, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1)},
        {"aiff", encodeWithSndfile(at44, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24)},
        {"flac", encodeWithSndfile(at44, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"ogg vorbis", encodeOggVorbis(at44, 44100)},
        {"ogg opus", encodeWithSndfile(at48, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS), 1e-3f},
        {"mp3", encodeWithSndfile(at44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
    };
}

TEST(StreamDecoderTest, EveryFormatKnowsItsLengthAtOpenAndSeeksToTheSampleThatDecodingWholeGives) {
    for (const Format& format : everyFormat()) {
        SCOPED_TRACE(format.name);
        if (format.bytes.empty()) continue;  // no encoder for it in the system's libsndfile
        const std::unique_ptr<platform::DecodedSound> whole = platform::decodeSound(
            format.bytes.data(), format.bytes.size(), platform::SampleRateChoice::KeepFileRate);
        ASSERT_TRUE(whole);
        std::unique_ptr<platform::StreamDecoder> decoder =
            platform::openStreamDecoder(format.bytes.data(), format.bytes.size());
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->rate(), whole->fileRate);
        EXPECT_EQ(decoder->frames(), whole->fileFrames);
        // Seeks forwards, backwards and to the start land where decoding from the top gets; so does a
        // seek to the frame sought before, as a loop start is at every seam.
        for (int64_t target : {int64_t{40000}, int64_t{1234}, int64_t{0}, whole->fileFrames - 300,
                               int64_t{1234}, int64_t{1234}}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(decoder->seek(target));
            std::vector<float> got;
            std::vector<float> piece(2 * 512);
            while (got.size() < 2 * 300) {
                const int frames = decoder->read(piece.data(), 512);
                ASSERT_GT(frames, 0);
                got.insert(got.end(), piece.begin(), piece.begin() + frames * 2);
            }
            for (size_t i = 0; i < 2 * 300; ++i)
                ASSERT_NEAR(got[i], whole->samples[static_cast<size_t>(target) * 2 + i], format.tolerance)
                    << "sample " << i;
        }
    }
}

class MusicStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline)); }
    void TearDown() override { platform::stopAudio(); }

    // Renders in blocks of an odd size, so that block edges fall everywhere against seams and reads.
    static std::vector<float> render(int frames, int block = 997) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        for (int done = 0; done < frames; done += block)
            platform::renderAudio(out.data() + static_cast<size_t>(done) * 2, std::min(block, frames - done));
        return out;
    }
    // Music loaded and, when its length takes a walk through the file, made ready by the worker.
    static int loadMusic(const std::string& bytes) {
        const int handle =
            platform::loadSoundFromMemory(bytes.data(), bytes.size(), platform::SoundUse::Music);
        platform::waitForSoundFileWorkForTests();
        return handle;
    }
    // The length of loaded music; -1 for none, or for music that turned out to hold nothing that plays
    // (told as damaged once).
    static int64_t musicLength(int handle) {
        if (handle == -1 || platform::takeDamagedSound() == handle) return -1;
        return platform::soundLengthMilliseconds(handle);
    }
    static std::unique_ptr<platform::DecodedSound> decodeWhole(const std::string& bytes) {
        return platform::decodeSound(bytes.data(), bytes.size(), platform::SampleRateChoice::KeepFileRate);
    }
};

// Expects out to be the reference from frame `first` on, wrapping from `end` to `start`, sample for
// sample or within `tolerance`.
void expectLooped(const std::vector<float>& out, const std::vector<float>& reference, int64_t first,
                  int64_t start, int64_t end, float tolerance = 0) {
    int64_t source = first;
    int seams = 0;
    for (size_t f = 0; f < out.size() / 2; ++f) {
        if (source >= end) {
            source = start;
            ++seams;
        }
        for (size_t c = 0; c < 2; ++c) {
            const float want = reference[static_cast<size_t>(source) * 2 + c];
            ASSERT_LE(std::fabs(out[f * 2 + c] - want), tolerance)
                << "frame " << f << " (file frame " << source << " after " << seams
                << " seams): " << out[f * 2 + c] << " for " << want;
        }
        ++source;
    }
}

TEST_F(MusicStreamTest, MidFileLoopPointsLoopWithoutASeam) {
    // 48 kHz: the mixer takes the frames as they are, so they compare sample for sample with the file
    // decoded from the top: Vorbis's bit for bit, Opus's within 1/1000 of full scale from the first
    // sample after each seam (its seeks settle the decoder's state before the loop start).
    const std::vector<float> sine = sineStereo(523.25, 48000, 48000 * 3, 0.6f);
    struct File {
        const char* name;
        std::string bytes;
        float tolerance;
    };
    const File files[] = {
        {"ogg vorbis", encodeOggVorbis(sine, 48000), 0.0f},
        {"ogg opus", encodeWithSndfile(sine, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS), 1e-3f}};
    struct Case {
        const char* name;
        int64_t start, end;
    };
    // A loop longer than what is decoded ahead; one shorter than a block (several seams a block) and
    // than the stretch an Opus seek decodes before its target; one that ends at the file's end; and
    // one that starts in the file's first packet. The long one and the last start too near the file's
    // start for that stretch to fit before them; the others do not.
    const Case cases[] = {{"long", 12345, 100001},
                          {"short", 70000, 70300},
                          {"to the end", 30000, 0},
                          {"near the start", 100, 50000}};
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        if (file.bytes.empty()) continue;  // no encoder for it in the system's libsndfile
        const std::unique_ptr<platform::DecodedSound> reference = decodeWhole(file.bytes);
        ASSERT_TRUE(reference);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int handle = loadMusic(file.bytes);
            ASSERT_NE(handle, -1);
            platform::setSoundLoopStartFrames(handle, c.start);
            platform::setSoundLoopEndFrames(handle, c.end);
            ASSERT_TRUE(platform::playSound(handle, true, true));
            // Three times round the loop, or more for the short one.
            const int64_t end = c.end == 0 ? reference->frames : c.end;
            expectLooped(render(static_cast<int>(end + 3 * (end - c.start) + 3000)), reference->samples, 0,
                         c.start, end, file.tolerance);
            EXPECT_EQ(platform::soundPlayingState(handle), 1);
            platform::deleteSound(handle);
        }
    }
}

TEST_F(MusicStreamTest, PositionsSeekToTheRightSampleAndDuplicatesKeepTheirOwn) {
    const std::string ogg = encodeOggVorbis(sineStereo(300, 48000, 48000 * 2, 0.4f), 48000);
    const std::unique_ptr<platform::DecodedSound> reference = decodeWhole(ogg);
    ASSERT_TRUE(reference);
    const int handle = loadMusic(ogg);
    ASSERT_NE(handle, -1);
    // The length is known before anything is decoded for playing.
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), reference->frames * 1000 / 48000);
    platform::setSoundPositionMilliseconds(handle, 750);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 750);
    platform::playSound(handle, false, false);
    expectLooped(render(5000), reference->samples, 36000, 0, reference->frames);
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), (36000 + 5000) * 1000 / 48000);

    // A jump back while playing, and a duplicate started elsewhere: the two sum sample for sample.
    platform::setSoundPositionMilliseconds(handle, 100);
    const int copy = platform::duplicateSound(handle);
    ASSERT_NE(copy, -1);
    platform::setSoundPositionMilliseconds(copy, 1500);
    platform::playSound(copy, false, false);
    const std::vector<float> both = render(6000);
    for (size_t i = 0; i < both.size(); ++i) {
        const float sum = reference->samples[4800 * 2 + i] + reference->samples[72000 * 2 + i];
        ASSERT_EQ(both[i], sum) << "sample " << i;
    }
    // Stopped, the voice keeps its place; played on, it goes on from there; played to its end, the
    // next play starts from the top.
    platform::stopSound(copy);
    const int64_t stoppedAt = platform::soundPositionMilliseconds(copy);
    platform::stopSound(handle);
    render(4800);
    EXPECT_EQ(platform::soundPositionMilliseconds(copy), stoppedAt);
    platform::playSound(copy, false, false);
    const std::vector<float> rest = render(48000);
    EXPECT_EQ(rest[0], reference->samples[78000 * 2]);
    EXPECT_EQ(rest[(96000 - 78000 - 1) * 2], reference->samples[(96000 - 1) * 2]);
    EXPECT_EQ(rest[(96000 - 78000) * 2], 0.0f);
    EXPECT_EQ(platform::soundPlayingState(copy), 0);
    platform::playSound(copy, false, false);
    EXPECT_EQ(render(1)[0], reference->samples[0]);
}

TEST_F(MusicStreamTest, AStreamDamagedMidWayStopsAfterItsLastGoodFrameWithOneNotice) {
    std::string ogg;
    const std::string damaged = oggVorbisDamagedMidWay(4, &ogg);
    const std::unique_ptr<platform::DecodedSound> reference = decodeWhole(ogg);
    ASSERT_TRUE(reference);
    const int handle = loadMusic(damaged);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 4000);  // the header still tells it
    platform::playSound(handle, true, true);
    const std::vector<float> out = render(48000 * 4);
    EXPECT_EQ(platform::soundPlayingState(handle), 0);
    // What played is the start of the sound, then silence; no second notice while it stays stopped.
    size_t played = 0;
    while (played < out.size() && out[played] == reference->samples[played]) ++played;
    EXPECT_GT(played, size_t{2 * 48000 * 1});
    EXPECT_LT(played, size_t{2 * 48000 * 3});
    for (size_t i = played; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(platform::takeDamagedSound(), handle);
    EXPECT_EQ(platform::takeDamagedSound(), -1);
    render(4800);
    EXPECT_EQ(platform::takeDamagedSound(), -1);
    // Played again, it stops at the same place again, and says so again.
    platform::playSound(handle, false, true);
    render(48000 * 4);
    EXPECT_EQ(platform::takeDamagedSound(), handle);
}

TEST_F(MusicStreamTest, AFileCutShortOrUnreadableStillLoadsAsFarAsItGoesOrNotAtAll) {
    const std::string ogg = encodeOggVorbis(sineStereo(300, 44100, 44100 * 2, 0.4f), 44100);
    for (size_t keep : {ogg.size() / 2, size_t{4000}, size_t{200}, size_t{40}}) {
        SCOPED_TRACE(keep);
        // Cut within its first sound page, the file holds nothing that plays: no handle, or one that
        // plays nothing and is told as damaged once it has been looked at in full.
        const int handle = loadMusic(ogg.substr(0, keep));
        if (musicLength(handle) == -1) continue;
        EXPECT_LT(platform::soundLengthMilliseconds(handle), 2000);
        platform::playSound(handle, true, true);
        render(44100);
    }
    EXPECT_EQ(loadMusic(std::string(64, 'x')), -1);
    render(4800);  // a notice is given once, not again as the mixer goes on
    EXPECT_EQ(platform::takeDamagedSound(), -1);
}

// A sound's length asked of a file read piece by piece is the length that music made of the whole
// image has, for every format, one whose stream cannot tell its length (decoded as far as it goes)
// included; a WAV of half a gibibyte (sparse: its samples hold no disk) is timed from its header.
TEST_F(MusicStreamTest, ALengthFromAFileReadPieceByPieceIsTheMusicsAndReadsOnlyWhatTheDecoderNeeds) {
    std::vector<Format> formats = everyFormat();
    const std::string ogg = encodeOggVorbis(sineStereo(300, 44100, 44100 * 2, 0.4f), 44100);
    formats.push_back({"no sound", std::string(64, 'x')});
    // Cut within its first sound page: only decoding tells that it holds no frames.
    formats.push_back({"ogg cut short", ogg.substr(0, ogg.size() / 2)});
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        if (format.bytes.empty()) continue;
        const int handle = loadMusic(format.bytes);
        CountedSource source(format.bytes);
        const int64_t length = platform::soundFileLengthMilliseconds(source);
        EXPECT_EQ(length, musicLength(handle));
        // Every ordinary file is answered by the bounded share of work that the game's thread does.
        CountedSource bounded(format.bytes);
        EXPECT_EQ(platform::boundedSoundFileLengthMilliseconds(bounded),
                  &format == &formats.back() ? platform::kLengthNeedsWalk : length);
        if (handle != -1) platform::deleteSound(handle);
    }

    constexpr uint32_t kDataBytes = 512u << 20;  // 16-bit stereo at 48 kHz: 2796.2 s
    // A 16-bit stereo PCM WAV header of 44 bytes.
    std::string header(44, '\0');
    const auto put = [&header](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
    };
    header.replace(0, 4, "RIFF");
    put(4, 36 + kDataBytes, 4);
    header.replace(8, 8, "WAVEfmt ");
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 48000, 4);
    put(28, 48000 * 4, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    header.replace(36, 4, "data");
    put(40, kDataBytes, 4);
    const SparseFile file(44 + int64_t{kDataBytes}, {{0, header}});
    ASSERT_TRUE(file.ok());
    CountedSource sparse = file.source();
    EXPECT_EQ(platform::soundFileLengthMilliseconds(sparse), int64_t{kDataBytes} / 4 * 1000 / 48000);
    EXPECT_LT(sparse.bytesRead, 64 * 1024);
}

}  // namespace
