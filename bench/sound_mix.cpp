// Speed of the mixer: 32 playing voices of mixed formats (Ogg Vorbis, Opus, MP3, FLAC and WAV, at
// 44.1 and 48 kHz), 8 of them at changed pitches and 2 of them music (a 44.1 kHz Ogg kept at its own
// rate and converted while it plays), mixed in blocks of 1024 frames. Printed as the
// share of real time one core spends on the mix (goal under 2 %), and against a reference measured in
// the same run: the same 32 buffers summed without any voice logic.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "ratio_reporter.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int kBlock = 1024;
constexpr int kVoices = 32;

struct MixFixture {
    MixFixture() {
        platform::startAudio(platform::AudioOutput::Offline);
        const std::vector<float> at44 = sineStereo(330, 44100, 44100 * 6, 0.05f);
        const std::vector<float> at48 = sineStereo(330, 48000, 48000 * 6, 0.05f);
        std::vector<std::string> files = {
            encodeOggVorbis(at44, 44100),
            encodeWithSndfile(at48, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS),
            encodeWithSndfile(at44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III),
            encodeWithSndfile(at48, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
            encodeWithSndfile(at44, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16),
        };
        std::vector<int> sources;
        for (const std::string& file : files) {
            const int handle = platform::loadSoundFromMemory(file.data(), file.size());
            if (handle != -1) sources.push_back(handle);
        }
        for (int v = 0; v < kVoices && !sources.empty(); ++v) {
            const int handle = platform::duplicateSound(sources[static_cast<size_t>(v) % sources.size()]);
            platform::setSoundVolume(handle, 200);
            if (v % 4 == 3)
                platform::setSoundFrequency(handle, platform::soundFrequency(handle) * (70 + v * 3) / 100);
            platform::playSound(handle, true, true);
            voices.push_back(handle);
        }
        // Two of the unpitched voices are music (a BGM and a BGS): the Ogg at its own rate, converted while
        // it plays.
        const int music = platform::loadSoundFromMemory(files[0].data(), files[0].size(), platform::SoundUse::Music);
        for (int v = 0; v < kVoices; v += 16) {
            platform::deleteSound(voices[static_cast<size_t>(v)]);
            voices[static_cast<size_t>(v)] = platform::duplicateSound(music);
            platform::setSoundVolume(voices[static_cast<size_t>(v)], 200);
            platform::playSound(voices[static_cast<size_t>(v)], true, true);
        }
        platform::deleteSound(music);
        for (int handle : sources) platform::deleteSound(handle);
        out.resize(kBlock * 2);
        reference.assign(kVoices, std::vector<float>(kBlock * 2, 0.01f));
    }
    std::vector<int> voices;
    std::vector<float> out;
    std::vector<std::vector<float>> reference;
};

MixFixture& fixture() {
    static MixFixture f;
    return f;
}

void BM_Mix32Voices(benchmark::State& state) {
    MixFixture& f = fixture();
    for (auto _ : state) {
        platform::renderAudio(f.out.data(), kBlock);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.counters["voices"] = static_cast<double>(f.voices.size());
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

void BM_Reference_Sum32Buffers(benchmark::State& state) {
    MixFixture& f = fixture();
    for (auto _ : state) {
        std::fill(f.out.begin(), f.out.end(), 0.0f);
        for (const std::vector<float>& buffer : f.reference)
            for (size_t i = 0; i < buffer.size(); ++i) f.out[i] += buffer[i] * 0.8f;
        benchmark::DoNotOptimize(f.out.data());
    }
}
BENCHMARK(BM_Reference_Sum32Buffers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto mix = reporter.times().find("BM_Mix32Voices");
    if (mix != reporter.times().end()) {
        const double blockMicroseconds = kBlock * 1e6 / platform::kMixerRate;
        std::printf(
            "\n32 voices (8 pitched, 2 music): %.1f us per %d-frame block = %.2f %% of real time on one core "
            "(goal < 2 %%)\n",
            mix->second, kBlock, mix->second / blockMicroseconds * 100);
        std::printf("ratio mix / plain sum of 32 buffers: %.2f\n",
                    reporter.ratio("BM_Mix32Voices", "BM_Reference_Sum32Buffers"));
    }
    benchmark::Shutdown();
    platform::stopAudio();
    return 0;
}
