// A sound file's rate told by its headers alone: the rate its decoder gives, with at most a small bound
// read whatever follows the headers (a long MP3 whose bounded open scans every frame header, an Ogg
// stream behind zeros, a large ID3v2 tag or Vorbis comment); 0 when the headers within the bound do not
// tell it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/stream_decoder.h"
#include "support/counted_source.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// A version 4 ID3v2 tag header: "ID3", the version, the flags and the body's size in four 7-bit bytes.
std::string id3v2Tag(int64_t size) {
    std::string header = "ID3";
    header += {'\x04', '\x00', '\x00'};
    for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((size >> shift) & 0x7F);
    return header;
}

struct RateCase {
    const char* name;
    int64_t size;
    std::vector<std::pair<int64_t, std::string>> pieces;
    int rate;  // -1: the decoder's
};

RateCase wholeFile(const char* name, const std::string& bytes, int rate = -1) {
    return {name, static_cast<int64_t>(bytes.size()), {{0, bytes}}, rate};
}

TEST(SoundFileRate, IsTheDecodersRateFromABoundedRead) {
    const std::vector<float> pcm = sineStereo(440, 44100, 44100, 0.3f);
    const std::vector<float> pcm22 = sineStereo(440, 22050, 22050, 0.3f);
    const std::string vorbis = encodeOggVorbis(pcm22, 22050);
    const std::string mp3 = encodeWithSndfile(pcm, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    std::string longMp3;  // about 10 MiB of frames: the bounded open scans them all
    while (!mp3.empty() && static_cast<int64_t>(longMp3.size()) < 10 * kMiB) longMp3 += mp3;
    std::string manyTags;  // back-to-back empty tags, more than a bounded open follows
    for (int i = 0; i <= platform::kBoundedId3v2Tags; ++i) manyTags += id3v2Tag(0);
    std::string vorbisFirstPageDamaged = vorbis;
    vorbisFirstPageDamaged[40] ^= 0x01;
    std::string flacOtherBlockFirst = encodeWithSndfile(pcm, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    if (flacOtherBlockFirst.size() > 4) flacOtherBlockFirst[4] = 0x04;
    std::vector<RateCase> cases = {
        wholeFile("wav", encodeWithSndfile(pcm, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)),
        wholeFile("wav, float, mono, 22050 Hz",
                  encodeWithSndfile(pcm22, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1)),
        wholeFile("aiff", encodeWithSndfile(pcm, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24)),
        wholeFile("flac", encodeWithSndfile(pcm22, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)),
        wholeFile("vorbis", vorbis),
        wholeFile("vorbis with a comment of 1 MiB",
                  encodeOggVorbis(pcm, 44100, {"COVER=" + std::string(static_cast<size_t>(kMiB), 'c')})),
        {"vorbis behind 64 MiB of zeros", static_cast<int64_t>(vorbis.size()) + 64 * kMiB, {{0, vorbis}}, -1},
        wholeFile("opus",
                  encodeWithSndfile(sineStereo(440, 48000, 48000), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS)),
        wholeFile("mp3", mp3),
        wholeFile("mp3 of 10 MiB", longMp3),
        wholeFile("mp3 behind two tags", id3v2Tag(100) + std::string(100, 'T') + id3v2Tag(0) + mp3),
        {"mp3 behind a tag of 200 MiB",
         10 + 200 * kMiB + static_cast<int64_t>(mp3.size()),
         {{0, id3v2Tag(200 * kMiB)}, {10 + 200 * kMiB, mp3}},
         -1},
        // Not told within the bound, though a decoder reads them.
        wholeFile("mp3 behind more tags than a bounded open follows", manyTags + mp3, 0),
        wholeFile("vorbis whose first page fails its checksum", vorbisFirstPageDamaged, 0),
        wholeFile("flac whose first block is not its stream information", flacOtherBlockFirst, 0),
        wholeFile("not a sound", std::string(4096, 'x'), 0),
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pieces[0].second.empty()) continue;  // no encoder for it in the system's libsndfile
        const SparseFile file(c.size, c.pieces);
        ASSERT_TRUE(file.ok());
        int expected = c.rate;
        if (expected < 0) {
            CountedSource whole = file.source();
            const std::unique_ptr<platform::StreamDecoder> decoder = platform::openStreamDecoder(whole);
            ASSERT_TRUE(decoder);
            expected = decoder->rate();
            ASSERT_GT(expected, 0);
        }
        CountedSource source = file.source();
        EXPECT_EQ(platform::soundFileRate(source), expected);
        EXPECT_LE(source.bytesRead, platform::kRateProbeBytes);
    }
}

}  // namespace
