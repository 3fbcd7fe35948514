// Starting a 4-minute BGM from its file image, as the sound loader does, for an Ogg Vorbis track
// (44.1 kHz stereo, about 2.7 MB) and an Ogg Opus one (48 kHz stereo): the time of the start call on
// the game's thread (load and play; goal under 2 ms and under 1/100 of the reference) and the memory
// the playing track holds (goal under 4 MB), streamed against the reference measured in the same run:
// the same file decoded whole, as music was before. Also the decoder's work at a loop seam (the seek to
// the loop start and the first block after it), the first time and at the seams after it, against the
// Vorbis seam.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/stream_decoder.h"
#include "ratio_reporter.h"
#include "support/heap_usage.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int kSeconds = 240;
constexpr int64_t kLoopStart = 48000 * 60;

enum Track { kVorbis, kOpus };
const char* const kTrackNames[] = {"ogg vorbis", "ogg opus"};
// Opus always runs at 48 kHz.
int trackRate(int track) {
    return track == kOpus ? 48000 : 44100;
}

// A chord with a slow tremolo and a little noise, so that the encoder spends a music-like bit rate.
std::shared_ptr<const std::string> fourMinuteTrack(int track) {
    static std::shared_ptr<const std::string> images[2];
    if (images[track]) return images[track];
    const int rate = trackRate(track);
    const int frames = rate * kSeconds;
    std::vector<float> pcm(static_cast<size_t>(frames) * 2);
    uint32_t noise = 12345;
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        const double tremolo = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
        const double chord = std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) +
                             std::sin(2 * M_PI * 329.6 * t) + 0.5 * std::sin(2 * M_PI * 880 * t);
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.08;
            pcm[static_cast<size_t>(f) * 2 + static_cast<size_t>(c)] =
                static_cast<float>(0.15 * tremolo * chord + hiss);
        }
    }
    images[track] = std::make_shared<const std::string>(
        track == kOpus ? encodeWithSndfile(pcm, rate, SF_FORMAT_OGG | SF_FORMAT_OPUS)
                       : encodeOggVorbis(pcm, rate, {}, 0.2f));
    return images[track];
}

void BM_StartStreamedMusic(benchmark::State& state) {
    const std::shared_ptr<const std::string> image = fourMinuteTrack(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const int handle = platform::loadSoundFromImage(image, platform::SoundUse::Music);
        platform::playSound(handle, true, true);
        state.PauseTiming();
        if (handle == -1) state.SkipWithError("the file did not load");
        platform::deleteSound(handle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartStreamedMusic)->Arg(kVorbis)->Arg(kOpus)->Unit(benchmark::kMillisecond);

void BM_Reference_StartMusicDecodedWhole(benchmark::State& state) {
    const std::shared_ptr<const std::string> image = fourMinuteTrack(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto sound =
            platform::decodeSound(image->data(), image->size(), platform::SampleRateChoice::KeepFileRate);
        benchmark::DoNotOptimize(sound.get());
    }
}
BENCHMARK(BM_Reference_StartMusicDecodedWhole)
    ->Arg(kVorbis)
    ->Arg(kOpus)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A loop seam as the music stream makes it: a seek to the loop start and the first block after it. The
// first seam to a loop start opens a decoder of its own; the later ones use one that has been there.
void loopSeam(benchmark::State& state, bool first) {
    const std::shared_ptr<const std::string> image = fourMinuteTrack(static_cast<int>(state.range(0)));
    std::vector<float> block(2 * 1024);
    std::unique_ptr<platform::StreamDecoder> decoder =
        platform::openStreamDecoder(image->data(), image->size());
    if (!decoder || !decoder->seek(kLoopStart)) state.SkipWithError("the file does not seek");
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            decoder = platform::openStreamDecoder(image->data(), image->size());
            state.ResumeTiming();
        }
        if (!decoder->seek(kLoopStart) || decoder->read(block.data(), 1024) <= 0)
            state.SkipWithError("no seam");
    }
}
void BM_FirstLoopSeam(benchmark::State& state) {
    loopSeam(state, true);
}
void BM_LaterLoopSeam(benchmark::State& state) {
    loopSeam(state, false);
}
BENCHMARK(BM_FirstLoopSeam)->Arg(kVorbis)->Arg(kOpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterLoopSeam)->Arg(kVorbis)->Arg(kOpus)->Unit(benchmark::kMillisecond);

// The memory a playing track holds besides its file image: loaded, started and played for a second.
size_t streamedTrackBytes(int track) {
    const std::shared_ptr<const std::string> image = fourMinuteTrack(track);
    std::vector<float> block(2 * 1024);
    const size_t before = heapBytesInUse();
    const int handle = platform::loadSoundFromImage(image, platform::SoundUse::Music);
    platform::playSound(handle, true, true);
    for (int i = 0; i < 48; ++i) platform::renderAudio(block.data(), 1024);
    const size_t held = heapBytesInUse() - before;
    platform::deleteSound(handle);
    return held;
}

size_t decodedWholeBytes(int track) {
    const std::shared_ptr<const std::string> image = fourMinuteTrack(track);
    const size_t before = heapBytesInUse();
    auto sound =
        platform::decodeSound(image->data(), image->size(), platform::SampleRateChoice::KeepFileRate);
    return heapBytesInUse() - before;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::startAudio(platform::AudioOutput::Offline);
    for (int track : {kVorbis, kOpus}) fourMinuteTrack(track);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double megabyte = 1 << 20;
    for (int track : {kVorbis, kOpus}) {
        // A benchmark's name with this track's argument.
        auto named = [track](const char* base) {
            std::string name = base;
            name += '/';
            name += std::to_string(track);
            return name;
        };
        const double image = static_cast<double>(fourMinuteTrack(track)->size()) / megabyte;
        const double streamed = static_cast<double>(streamedTrackBytes(track)) / megabyte;
        const double whole = static_cast<double>(decodedWholeBytes(track)) / megabyte;
        std::printf("\n%s: file image %.2f MB, %d s at %d Hz\n", kTrackNames[track], image, kSeconds,
                    trackRate(track));
        auto start = reporter.times().find(named("BM_StartStreamedMusic"));
        if (start != reporter.times().end())
            std::printf("start call, streamed: %.3f ms (goal < 2 ms)\n", start->second);
        std::string reference = named("BM_Reference_StartMusicDecodedWhole");
        reference += "/iterations:3";
        const double ratio = reporter.ratio(named("BM_StartStreamedMusic"), reference);
        if (ratio > 0) std::printf("ratio start streamed / decoded whole: %.4f (goal < 0.01)\n", ratio);
        std::printf(
            "memory per playing track, streamed: %.2f MB + its file image %.2f MB = %.2f MB (goal < 4 MB)\n",
            streamed, image, streamed + image);
        std::printf("memory per playing track, decoded whole: %.2f MB\n", whole);
        for (const char* seam : {"BM_FirstLoopSeam", "BM_LaterLoopSeam"}) {
            std::string vorbis = seam;
            vorbis += "/0";
            auto time = reporter.times().find(named(seam));
            const double ratio = reporter.ratio(named(seam), vorbis);
            if (time != reporter.times().end())
                std::printf("%s: %.3f ms, %.2f x the Vorbis seam\n", seam + 3, time->second, ratio);
        }
    }
    benchmark::Shutdown();
    platform::stopAudio();
    return 0;
}
