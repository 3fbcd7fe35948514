// Speed of the mixer: 32 playing voices of mixed formats (Ogg Vorbis, Opus, MP3, FLAC and WAV, at
// 44.1 and 48 kHz), 8 of them at changed pitches, mixed in blocks of 1024 frames; and the same with 2
// of the unpitched voices music (a BGM and a BGS: a 44.1 kHz Ogg decoded while it plays, in the mix's
// own steps, and converted to the mixer's rate). Printed as the
// share of real time one core spends on the mix (goal under 2 %), and against a reference measured in
// the same run: the same 32 buffers summed without any voice logic.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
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
        // Effects of six seconds are decoded on the sound-file worker: mixed once they are ready.
        platform::waitForSoundFileWorkForTests();
        for (int v = 0; v < kVoices && !sources.empty(); ++v) {
            const int handle = platform::duplicateSound(sources[static_cast<size_t>(v) % sources.size()]);
            platform::setSoundVolume(handle, 200);
            if (v % 4 == 3)
                platform::setSoundFrequency(handle, platform::soundFrequency(handle) * (70 + v * 3) / 100);
            platform::playSound(handle, true, true);
            voices.push_back(handle);
        }
        // The music that stands in for voices 0 and 16 in the second measurement.
        const int music =
            platform::loadSoundFromMemory(files[0].data(), files[0].size(), platform::SoundUse::Music);
        for (int k = 0; k < 2; ++k) {
            musicVoices.push_back(platform::duplicateSound(music));
            platform::setSoundVolume(musicVoices.back(), 200);
        }
        platform::deleteSound(music);
        for (int handle : sources) platform::deleteSound(handle);
        out.resize(kBlock * 2);
        reference.assign(kVoices, std::vector<float>(kBlock * 2, 0.01f));
    }
    // Voices 0 and 16 play, or the two music voices in their place.
    void useMusic(bool music) {
        for (int k = 0; k < 2; ++k) {
            const int effect = voices[static_cast<size_t>(k) * 16];
            const int song = musicVoices[static_cast<size_t>(k)];
            platform::stopSound(music ? effect : song);
            platform::playSound(music ? song : effect, true, false);
        }
    }
    std::vector<int> voices;
    std::vector<int> musicVoices;
    std::vector<float> out;
    std::vector<std::vector<float>> reference;
};

MixFixture& fixture() {
    static MixFixture f;
    return f;
}

void BM_Mix32Voices(benchmark::State& state) {
    MixFixture& f = fixture();
    f.useMusic(false);
    for (auto _ : state) {
        platform::renderAudio(f.out.data(), kBlock);
        benchmark::DoNotOptimize(f.out.data());
    }
    state.counters["voices"] = static_cast<double>(f.voices.size());
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

void BM_Mix32VoicesTwoOfThemMusic(benchmark::State& state) {
    MixFixture& f = fixture();
    f.useMusic(true);
    for (auto _ : state) {
        platform::renderAudio(f.out.data(), kBlock);
        benchmark::DoNotOptimize(f.out.data());
    }
}
BENCHMARK(BM_Mix32VoicesTwoOfThemMusic)->Unit(benchmark::kMicrosecond);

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
    const double blockMicroseconds = kBlock * 1e6 / platform::kMixerRate;
    std::printf("\n");
    for (const auto& [name, label] :
         {std::pair<const char*, const char*>{"BM_Mix32Voices", "32 voices, 8 pitched"},
          {"BM_Mix32VoicesTwoOfThemMusic", "the same, 2 of them music"}}) {
        auto mix = reporter.times().find(name);
        if (mix == reporter.times().end()) continue;
        std::printf("%-27s %6.1f us per %d-frame block = %.2f %% of real time on one core (goal < 2 %%)\n",
                    label, mix->second, kBlock, mix->second / blockMicroseconds * 100);
    }
    const double ratio = reporter.ratio("BM_Mix32Voices", "BM_Reference_Sum32Buffers");
    if (ratio > 0) std::printf("ratio mix / plain sum of 32 buffers: %.2f\n", ratio);
    benchmark::Shutdown();
    platform::stopAudio();
    return 0;
}
