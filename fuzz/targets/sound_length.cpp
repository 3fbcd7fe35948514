// A sound file's length asked by name: the file of the game folder read piece by piece through the file
// layer's byte source (its reads and seeks, from the start, the current place and the end, as each
// decoder asks), in every format the runtime plays. The length must be the one the same bytes give
// read from memory, as music made of the file has it; a difference is a finding. The game's thread asks
// the bounded answer first (boundedSoundFileLengthMilliseconds), and the rate from the headers alone
// (soundFileRate): when the bounded answer is given it must be the whole one, and a rate told must be
// the whole decoder's.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/data_byte_source.h"
#include "data/file_size_limits.h"
#include "fuzz_support.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/stream_decoder.h"
#include "support/sound_fixtures.h"

namespace {

constexpr char kName[] = "Sound/length.ogg";

// The length of the image in memory, counted as the length of a file read piece by piece is: the
// decoder's own at open, else the frames it decodes (within what music decoded whole may hold). `rate`
// receives the decoder's rate (0: none).
int64_t lengthInMemory(const std::uint8_t* data, std::size_t size, int& rate) {
    std::unique_ptr<platform::StreamDecoder> decoder = platform::openStreamDecoder(data, size);
    rate = decoder ? decoder->rate() : 0;
    if (!decoder || decoder->rate() <= 0) return -1;
    int64_t frames = decoder->frames();
    if (frames <= 0) {
        constexpr int kChunk = 4096;
        std::vector<float> buffer(static_cast<std::size_t>(kChunk) * 2);
        frames = 0;
        for (;;) {
            const int got = decoder->read(buffer.data(), kChunk);
            if (got == platform::StreamDecoder::kHole) continue;
            if (got <= 0) break;
            frames += got;
            // Past what music decoded whole may hold, it plays as no sound.
            if (frames > platform::kMostMusicSampleBytes / 8) return -1;
        }
        if (frames == 0) return -1;
    }
    return frames * 1000 / decoder->rate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    writeScratchFile(kName, std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<platform::ByteSource> source = openDataByteSource(kName, kMaxSoundFileBytes);
    if (!source) {
        std::fprintf(stderr, "sound_length: %s could not be opened through the file layer\n", kName);
        std::abort();
    }
    const int64_t byName = platform::soundFileLengthMilliseconds(*source);
    int wholeRate = 0;
    const int64_t inMemory = lengthInMemory(data, size, wholeRate);
    if (byName != inMemory) {
        std::fprintf(stderr, "sound_length: %lld ms read through the file, %lld ms from memory\n",
                     static_cast<long long>(byName), static_cast<long long>(inMemory));
        std::abort();
    }
    source = openDataByteSource(kName, kMaxSoundFileBytes);
    const int64_t bounded = platform::boundedSoundFileLengthMilliseconds(*source);
    if (bounded != platform::kLengthNeedsWalk && bounded != byName) {
        std::fprintf(stderr, "sound_length: the bounded answer is %lld ms, the whole one %lld ms\n",
                     static_cast<long long>(bounded), static_cast<long long>(byName));
        std::abort();
    }
    source = openDataByteSource(kName, kMaxSoundFileBytes);
    const int rate = platform::soundFileRate(*source);
    if (rate != 0 && wholeRate != 0 && rate != wholeRate) {
        std::fprintf(stderr, "sound_length: the headers tell %d Hz, the whole decoder %d Hz\n", rate,
                     wholeRate);
        std::abort();
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const std::vector<float> at44 = sineStereo(440, 44100, 4410);
    const std::vector<float> at48 = sineStereo(440, 48000, 4800);
    const std::string vorbis = encodeOggVorbis(sineStereo(330, 22050, 22050), 22050, {"LOOPSTART=1000"});
    const std::string opus = encodeWithSndfile(at48, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS);
    const std::string mp3 = encodeWithSndfile(at44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    FuzzSeeds seeds = {
        {"wav", encodeWithSndfile(at44, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {"wav-float-mono", encodeWithSndfile(at48, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1)},
        {"aiff", encodeWithSndfile(at44, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24)},
        {"flac", encodeWithSndfile(at44, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"ogg-vorbis", vorbis},
        {"ogg-opus", opus},
        {"mp3", mp3},
        // Streams cut short: a length that needs the frames counted, or the end searched for.
        {"ogg-vorbis-cut-short", vorbis.substr(0, vorbis.size() / 2)},
        {"ogg-opus-cut-short", opus.substr(0, opus.size() * 2 / 3)},
        {"mp3-cut-short", mp3.substr(0, mp3.size() / 2)},
        // A FLAC whose length only its frames tell; odd and low rates in the headers.
        {"flac-without-its-count", flacWithoutItsCount(at44, 44100)},
        {"wav-1hz", encodeByteWav(16, 1)},
        {"wav-44101hz", encodeByteWav(4410, 44101)},
        {"mp3-id3v2", withId3v2Tag(mp3)},
    };
    std::erase_if(seeds, [](const auto& seed) { return seed.second.empty(); });
    return seeds;
}
