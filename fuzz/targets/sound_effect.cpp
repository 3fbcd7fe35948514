// A sound effect decoded from a file's bytes as the game loads one: whole, converted to the mixer's rate
// as the samples come, within the effect cap (decodeSound); and loaded by the mixer, started offline, the
// sound-file worker waited for and a block of the mix rendered: from the bytes as a file image
// (loadSoundFromImage: decoded at once when short, on the worker when longer, played from the image when
// its header says it is past the cap), and from a file of the game folder that holds them followed by a
// hole (zeros that take no disk) past the size read at once (loadEffectFromSource: its rate from its
// headers, then decoded from the file on the worker). No single allocation of the input may pass the cap
// by more than the file's own size and a mebibyte, however low the rate or however much the header
// claims; a decoded effect must be at the mixer's rate and within the cap.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_byte_source.h"
#include "data/file_size_limits.h"
#include "fuzz_support.h"
#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/large_blocks.h"
#include "support/allocation_watch.h"
#include "support/sound_fixtures.h"

namespace {

constexpr char kPadded[] = "Sound/effect.wav";
// The bytes of samples up to which an input is also loaded from a file (a quarter of the cap).
constexpr int64_t kMostDecodedForTheFileLoad = platform::kMostEffectSampleBytes / 4;

[[noreturn]] void fail(const char* what, long long value) {
    std::fprintf(stderr, "sound_effect: %s (%lld)\n", what, value);
    std::abort();
}

// The decode itself: its result agrees with how it says it ended, and holds what an effect may. The bytes
// of samples it made.
int64_t decodeAtTheMixersRate(const std::uint8_t* data, std::size_t size) {
    platform::DecodeEnd end = platform::DecodeEnd::Decoded;
    const std::unique_ptr<platform::DecodedSound> sound =
        platform::decodeSound(data, size, platform::SampleRateChoice::MixerRate, nullptr, &end);
    if ((sound != nullptr) != (end == platform::DecodeEnd::Decoded))
        fail("the result and its end disagree", 0);
    if (!sound) return 0;
    const auto bytes = static_cast<int64_t>(sound->samples.size() * sizeof(float));
    if (sound->rate != platform::kMixerRate)
        fail("an effect decoded at another rate than the mixer's", sound->rate);
    if (bytes > platform::kMostEffectSampleBytes) fail("an effect's samples past the cap", bytes);
    if (sound->frames * 2 != static_cast<int64_t>(sound->samples.size()) || sound->frames <= 0)
        fail("a frame count that is not the samples'", sound->frames);
    if (sound->fileRate <= 0 || sound->fileFrames <= 0) fail("no file rate or length", sound->fileRate);
    // The conversion gives at most the frames the file's length makes at the mixer's rate.
    if (sound->frames > sound->fromFileFrames(sound->fileFrames))
        fail("more frames than the file's length makes at the mixer's rate", sound->frames);
    return bytes;
}

// The load as the game makes it (`handle`), the worker's preparation waited for. `fileBytes`: the size of
// the file it was loaded from. Whether a preparation decoded it past the cap.
bool playAndDelete(int handle, int64_t fileBytes) {
    bool pastTheCap = false;
    if (handle > 0) {
        platform::playSound(handle, false, true);
        platform::waitForSoundFileWorkForTests();
        if (platform::soundInPreparation(handle))
            fail("still in preparation once the worker is done", handle);
        std::vector<float> block(2 * 1024);
        platform::renderAudio(block.data(), 1024);
        const int64_t held = platform::soundHeldBytes(handle);
        // Its samples within the cap, or at most its file image.
        if (held > std::max(platform::kMostEffectSampleBytes, fileBytes))
            fail("an effect holds more than its cap", held);
        // Told before the handle goes (the news of a deleted handle is passed over).
        platform::PreparedNews news;
        while (platform::takePreparedSound(news))
            pastTheCap = pastTheCap || news.end == platform::PreparedEnd::TooLong;
        platform::deleteSound(handle);
    }
    // What the deleted sound held is freed on the release thread: within the input.
    platform::waitForLargeBlockReleaseForTests();
    return pastTheCap;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    static const bool started = platform::startAudio(platform::AudioOutput::Offline);
    if (!started) fail("the offline mixer did not start", 0);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeScratchFile(kPadded, bytes);
    const int64_t paddedBytes = static_cast<int64_t>(size) + platform::kEffectReadAtOnceBytes;
    std::filesystem::resize_file(fuzzScratchFolder() + kPadded, static_cast<std::uintmax_t>(paddedBytes));
    AllocationWatch watch;
    const int64_t decoded = decodeAtTheMixersRate(data, size);
    const bool pastTheCap = playAndDelete(
        platform::loadSoundFromImage(std::make_shared<const std::string>(bytes), platform::SoundUse::Effect),
        static_cast<int64_t>(size));
    // The load from the file decodes the same sound once more: left out when the decodes above took long
    // (some 2 s for samples near the cap in the fuzz build), so that an input stays well within its time.
    if (decoded <= kMostDecodedForTheFileLoad && !pastTheCap) {
        playAndDelete(platform::loadEffectFromSource(openDataByteSource(kPadded, kMaxSoundFileBytes),
                                                     kMaxSoundFileBytes),
                      paddedBytes);
    }
    // A copy of the file may be held besides (the image an effect past the cap plays from, a library's
    // packet), and the decoders' own tables.
    const auto most = static_cast<size_t>(platform::kMostEffectSampleBytes + paddedBytes) + (size_t{1} << 20);
    if (AllocationWatch::watching() && watch.largest() > most)
        fail("one allocation past the effect cap", static_cast<long long>(watch.largest()));
    return 0;
}

namespace {

// A copy of `wav` (a RIFF WAV whose data chunk is the last) whose data chunk and RIFF sizes claim
// `dataBytes`, whatever the file holds.
std::string withDataSize(std::string wav, uint32_t dataBytes) {
    const size_t at = wav.find("data", 12);
    if (at == std::string::npos || at + 8 > wav.size()) return std::string();
    const uint32_t riff = dataBytes + static_cast<uint32_t>(at);
    std::memcpy(wav.data() + 4, &riff, 4);
    std::memcpy(wav.data() + at + 4, &dataBytes, 4);
    return wav;
}

}  // namespace

FuzzSeeds fuzzSeeds() {
    const std::vector<float> at44 = sineStereo(440, 44100, 4410);
    const std::vector<float> at48 = sineStereo(440, 48000, 4800);
    const std::string pcm16 = encodeWithSndfile(at44, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    FuzzSeeds seeds = {
        // Every format, at its usual rates.
        {"wav-pcm16", pcm16},
        {"wav-float-48000", encodeFloatWav(at48, 48000)},
        {"wav-u8-mono-8000",
         encodeWithSndfile(sineStereo(440, 8000, 800), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1)},
        {"wav-pcm24-96000",
         encodeWithSndfile(sineStereo(440, 96000, 9600), 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_24)},
        {"wav-pcm32-192000",
         encodeWithSndfile(sineStereo(440, 192000, 9600), 192000, SF_FORMAT_WAV | SF_FORMAT_PCM_32)},
        {"wav-ima-adpcm-11025",
         encodeWithSndfile(sineStereo(440, 11025, 1102), 11025, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM)},
        {"aiff-pcm24", encodeWithSndfile(at44, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24)},
        {"flac", encodeWithSndfile(at44, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"ogg-vorbis", encodeOggVorbis(sineStereo(440, 22050, 2205), 22050)},
        {"ogg-opus", encodeWithSndfile(at48, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS)},
        {"mp3", encodeWithSndfile(at44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
        // Low and odd rates: 16 frames at 1 Hz make 6 MB at the mixer's rate; 1,500 frames at 1 Hz are past
        // the cap by the header (played from the image); 7 Hz and 44,101 Hz convert by no simple ratio.
        {"wav-1hz", encodeByteWav(16, 1)},
        {"wav-1hz-past-the-cap", encodeByteWav(1500, 1)},
        {"wav-7hz", encodeByteWav(100, 7)},
        {"wav-100hz", encodeByteWav(800, 100)},
        {"wav-44101hz", encodeByteWav(4410, 44101)},
        // More than a second at the mixer's rate: decoded on the worker.
        {"wav-u8-8000-1.5s", encodeByteWav(12000, 8000)},
        // Lying headers: a data chunk that claims more than the file holds; a FLAC without its count.
        {"wav-claims-more-than-it-holds", withDataSize(pcm16, 0x7FFFFF00u)},
        {"wav-1hz-claims-more", withDataSize(encodeByteWav(16, 1), 0x7FFFFF00u)},
        {"flac-without-its-count", flacWithoutItsCount(sineStereo(440, 8000, 8000), 8000)},
        // A FLAC without its count that passes the cap as it is decoded (1.5 million frames of silence at
        // 8,000 Hz, 9 million at the mixer's rate); a Vorbis stream with damaged pages mid-way (a hole).
        {"flac-without-its-count-past-the-cap", silentMonoFlacWithoutItsCount(1500000, 8000)},
        {"ogg-vorbis-damaged-mid-way", oggVorbisDamagedMidWay(1)},
    };
    std::erase_if(seeds, [](const auto& seed) { return seed.second.empty(); });
    return seeds;
}
