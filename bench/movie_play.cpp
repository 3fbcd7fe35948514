// The game thread's cost of a playing 1080p movie: each game frame (16.7 ms, paced in real time while
// the movie worker decodes beside it) advances the movies and takes the newest finished frame into
// the picture's image. Printed as the mean and the longest wait of the game thread per frame, as a
// share of a frame (goal: the longest under 5 %), and against a reference measured in the same run:
// the decode's own cost, one 1080p frame decoded and converted on the calling thread.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"
#include "platform/video/movie_decoder.h"
#include "ratio_reporter.h"
#include "support/movie_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kGameFrameUs = 16667;

// Two seconds of 1080p at 30 frames a second, a key frame every 15, colours changing each frame.
const std::string& movieBytes() {
    static const std::string bytes = [] {
        TestMovie movie{.width = 1920, .height = 1080, .framesPerSecond = 30, .frameColours = {}, .keyFrameInterval = 15};
        for (int i = 0; i < 60; ++i) movie.frameColours.push_back(0x102030u * static_cast<uint32_t>(i % 7 + 1));
        char pattern[] = "/tmp/quorvel-bench-movie-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return std::string();
        std::string made = testMovieBytes(movie, std::string(pattern) + "/m.avi");
        std::filesystem::remove_all(pattern);
        return made;
    }();
    return bytes;
}

double g_longestWaitUs = 0;
int g_framesShown = 0;

void BM_GameThreadWaitWhile1080pMoviePlays(benchmark::State& state) {
    platform::startGraphics(64, 64);
    const int image = platform::openMovie(platform::memoryMovieSource(movieBytes()));
    if (image <= 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    platform::playMovie(image);
    int64_t now = 0;
    double longest = 0;
    int shown = 0;
    uint32_t lastPixel = 0;
    Clock::time_point frameStart = Clock::now();
    for (auto _ : state) {
        now += kGameFrameUs;
        const Clock::time_point before = Clock::now();
        platform::advanceMovies(now);
        if (platform::movieState(image) == 0) platform::playMovie(image);  // from the top again
        const double waited = std::chrono::duration<double>(Clock::now() - before).count();
        state.SetIterationTime(waited);
        longest = std::max(longest, waited * 1e6);
        // The movie plays while the game waits so little: each new frame changes the image's colour.
        int pitch = 0;
        const uint32_t* pixels = platform::imagePixels(image, &pitch);
        if (pixels != nullptr && *pixels != lastPixel) {
            lastPixel = *pixels;
            ++shown;
        }
        // The rest of the game frame passes in real time while the worker decodes.
        frameStart += std::chrono::microseconds(kGameFrameUs);
        std::this_thread::sleep_until(frameStart);
    }
    g_longestWaitUs = std::max(g_longestWaitUs, longest);
    g_framesShown = shown;
    state.counters["longest_us"] = longest;
    platform::stopGraphics();
}
BENCHMARK(BM_GameThreadWaitWhile1080pMoviePlays)->UseManualTime()->Iterations(240)->Unit(benchmark::kMicrosecond);

void BM_Reference_Decode1080pFrame(benchmark::State& state) {
    auto decoder = platform::video::MovieDecoder::open(platform::memoryMovieSource(movieBytes()));
    if (!decoder) {
        state.SkipWithError("the movie did not open");
        return;
    }
    int64_t clock = 0;
    for (auto _ : state) {
        clock += decoder->frameTimeUs();
        if (decoder->ended()) {
            decoder->seek(0);
            clock = 0;
        }
        using Step = platform::video::MovieDecoder::Step;
        for (Step step = decoder->step({.clockUs = clock}); step != Step::Idle && step != Step::FrameReady;
             step = decoder->step({.clockUs = clock})) {
        }
        benchmark::DoNotOptimize(decoder->converted().data());
    }
}
BENCHMARK(BM_Reference_Decode1080pFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    auto wait = reporter.times().find("BM_GameThreadWaitWhile1080pMoviePlays/iterations:240/manual_time");
    if (wait != reporter.times().end()) {
        std::printf("game thread per frame while a 1080p movie plays: mean %.1f us (%.2f %% of a frame), "
                    "longest %.1f us (%.2f %% of a frame; goal < 5 %%)\n",
                    wait->second, wait->second / kGameFrameUs * 100, g_longestWaitUs,
                    g_longestWaitUs / kGameFrameUs * 100);
        std::printf("movie frames shown in the 240 game frames (4 s, the movie's 30 a second): %d\n",
                    g_framesShown);
    }
    const double ratio = reporter.ratio("BM_GameThreadWaitWhile1080pMoviePlays/iterations:240/manual_time",
                                        "BM_Reference_Decode1080pFrame");
    if (ratio > 0) std::printf("ratio game thread's mean wait / decoding one frame itself: %.3f\n", ratio);
    benchmark::Shutdown();
    return 0;
}
