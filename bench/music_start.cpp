// Starting a 4-minute Ogg Vorbis BGM (44.1 kHz stereo, about 2.7 MB) from its file image, as the sound
// loader does: the time of the start call on the game's thread (load and play; goal under 2 ms and
// under 1/100 of the reference) and the memory the playing track holds (goal under 4 MB), streamed
// against the reference measured in the same run: the same file decoded whole, as music was before.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(QUORVEL_MIMALLOC)
#include <mimalloc.h>
#else
#include <malloc.h>
#endif

#include "platform/audio/audio.h"
#include "platform/audio/sound_decoder.h"
#include "ratio_reporter.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 240;

// A chord with a slow tremolo and a little noise, so that the encoder spends a music-like bit rate.
std::shared_ptr<const std::string> fourMinuteOgg() {
    static std::shared_ptr<const std::string> image = [] {
        const int frames = kRate * kSeconds;
        std::vector<float> pcm(static_cast<size_t>(frames) * 2);
        uint32_t noise = 12345;
        for (int f = 0; f < frames; ++f) {
            const double t = static_cast<double>(f) / kRate;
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
        return std::make_shared<const std::string>(encodeOggVorbis(pcm, kRate, {}, 0.2f));
    }();
    return image;
}

// Bytes the allocator has handed out and not taken back.
size_t bytesInUse() {
#if defined(QUORVEL_MIMALLOC)
    size_t total = 0;
    mi_heap_visit_blocks(
        mi_heap_get_default(), false,
        [](const mi_heap_t*, const mi_heap_area_t* area, void*, size_t, void* sum) {
            *static_cast<size_t*>(sum) += area->used * area->block_size;
            return true;
        },
        &total);
    return total;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

void BM_StartStreamedMusic(benchmark::State& state) {
    const std::shared_ptr<const std::string> image = fourMinuteOgg();
    for (auto _ : state) {
        const int handle = platform::loadSoundFromImage(image, platform::SoundUse::Music);
        platform::playSound(handle, true, true);
        state.PauseTiming();
        if (handle == -1) state.SkipWithError("the file did not load");
        platform::deleteSound(handle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartStreamedMusic)->Unit(benchmark::kMillisecond);

void BM_Reference_StartMusicDecodedWhole(benchmark::State& state) {
    const std::shared_ptr<const std::string> image = fourMinuteOgg();
    for (auto _ : state) {
        auto sound = platform::decodeSound(image->data(), image->size(), platform::SampleRateChoice::KeepFileRate);
        benchmark::DoNotOptimize(sound.get());
    }
}
BENCHMARK(BM_Reference_StartMusicDecodedWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The memory a playing track holds besides its file image: loaded, started and played for a second.
size_t streamedTrackBytes() {
    const std::shared_ptr<const std::string> image = fourMinuteOgg();
    std::vector<float> block(2 * 1024);
    const size_t before = bytesInUse();
    const int handle = platform::loadSoundFromImage(image, platform::SoundUse::Music);
    platform::playSound(handle, true, true);
    for (int i = 0; i < 48; ++i) platform::renderAudio(block.data(), 1024);
    const size_t held = bytesInUse() - before;
    platform::deleteSound(handle);
    return held;
}

size_t decodedWholeBytes() {
    const std::shared_ptr<const std::string> image = fourMinuteOgg();
    const size_t before = bytesInUse();
    auto sound = platform::decodeSound(image->data(), image->size(), platform::SampleRateChoice::KeepFileRate);
    return bytesInUse() - before;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::startAudio(platform::AudioOutput::Offline);
    const double imageMegabytes = static_cast<double>(fourMinuteOgg()->size()) / (1 << 20);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double megabyte = 1 << 20;
    const double streamed = static_cast<double>(streamedTrackBytes()) / megabyte;
    const double whole = static_cast<double>(decodedWholeBytes()) / megabyte;
    std::printf("\nfile image: %.2f MB, %d s at %d Hz\n", imageMegabytes, kSeconds, kRate);
    auto start = reporter.times().find("BM_StartStreamedMusic");
    if (start != reporter.times().end())
        std::printf("start call, streamed: %.3f ms (goal < 2 ms)\n", start->second);
    const double ratio = reporter.ratio("BM_StartStreamedMusic", "BM_Reference_StartMusicDecodedWhole/iterations:3");
    if (ratio > 0) std::printf("ratio start streamed / decoded whole: %.4f (goal < 0.01)\n", ratio);
    std::printf("memory per playing track, streamed: %.2f MB + its file image %.2f MB = %.2f MB (goal < 4 MB)\n",
                streamed, imageMegabytes, streamed + imageMegabytes);
    std::printf("memory per playing track, decoded whole: %.2f MB\n", whole);
    benchmark::Shutdown();
    platform::stopAudio();
    return 0;
}
