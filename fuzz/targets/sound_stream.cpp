// Sound files decoded piece by piece (Ogg Vorbis, Ogg Opus, MP3 and libsndfile's containers), with the
// reads and seeks that music makes while it plays; and the bounded open that the game's thread makes,
// which, when it answers, gives the whole open's rate and length.
#include <sndfile.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio/stream_decoder.h"
#include "support/sound_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    std::unique_ptr<platform::StreamDecoder> decoder = platform::openStreamDecoder(data, size);
    const platform::OpenedDecoder bounded =
        platform::openStreamDecoder(data, size, platform::OpenWork::Bounded);
    if (!bounded.needsWalk) {
        if (!bounded.decoder != !decoder) std::abort();
        if (decoder &&
            (bounded.decoder->rate() != decoder->rate() || bounded.decoder->frames() != decoder->frames()))
            std::abort();
    }
    if (!decoder) return 0;
    std::vector<float> buffer(2 * 4096);
    for (int reads = 0; reads < 4096; ++reads) {
        const int got = decoder->read(buffer.data(), 4096);
        if (got != platform::StreamDecoder::kHole && got <= 0) break;
    }
    const int64_t frames = decoder->frames();
    if (frames > 0) {
        // The middle twice, as a loop start is sought at every seam.
        for (int64_t target : {frames / 2, frames / 2, int64_t{0}, frames - 1}) {
            if (decoder->seek(target)) decoder->read(buffer.data(), 4096);
        }
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const std::vector<float> sine = sineStereo(440, 44100, 4410);
    FuzzSeeds seeds = {
        {"wav", encodeWithSndfile(sine, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {"flac", encodeWithSndfile(sine, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"ogg-vorbis", encodeOggVorbis(sine, 44100)},
        {"ogg-opus", encodeWithSndfile(sineStereo(440, 48000, 4800), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS)},
        {"mp3", encodeWithSndfile(sine, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
    };
    // Zeros after an Ogg stream's last page; an ID3v2 tag (of 16 bytes) before an MP3.
    seeds.push_back({"ogg-vorbis-zero-tail", encodeOggVorbis(sine, 44100) + std::string(4096, '\0')});
    seeds.push_back({"mp3-id3v2", withId3v2Tag(encodeWithSndfile(
                                      sine, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))});
    std::erase_if(seeds, [](const auto& seed) { return seed.second.empty(); });
    return seeds;
}
