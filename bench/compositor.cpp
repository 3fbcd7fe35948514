// Speed of the software compositor. Each blit is measured next to the same composite done directly by
// pixman, and the ratio (ours / pixman, lower is better, goal <= 1) is printed at the end; the map-like
// frame is printed as a share of the 16.6 ms frame budget (goal < 15 %).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_filter.h"

namespace {

constexpr int ScreenW = 960, ScreenH = 540;

// Pixels with a soft alpha edge, as sprites have: opaque in the middle, fading towards the border.
void fillSprite(uint32_t* p, int w, int h, int pitch, bool opaque) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t a =
                opaque ? 255
                       : static_cast<uint32_t>(std::min(255, 40 * std::min({x, y, w - 1 - x, h - 1 - y})));
            uint32_t r = (x * 7) & 255, g = (y * 5) & 255, b = 128;
            p[y * pitch + x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
}

struct Fixture {
    Fixture() {
        platform::startGraphics(ScreenW, ScreenH);
        opaque = makeFilled(32, 32, true);
        alpha = makeFilled(32, 32, false);
        full = makeFilled(ScreenW, ScreenH, false);
        tileset = makeFilled(256, 512, false);
        for (int i = 0; i < 64; ++i)
            tiles.push_back(platform::makeSubImage(tileset, (i % 8) * 32, (i / 8) * 32, 32, 32));
        sheet = makeFilled(144, 192, false);
        for (int i = 0; i < 12; ++i)
            sprites.push_back(platform::makeSubImage(sheet, (i % 3) * 48, (i / 3) * 48, 48, 48));
        panorama = makeFilled(640, 480, true);

        // The reference target is laid out and filled like the back screen (opaque black).
        refPixels.assign(static_cast<size_t>(ScreenW) * ScreenH, 0xFF000000u);
        refScreen =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, ScreenW, ScreenH, refPixels.data(), ScreenW * 4);
        refOpaque = refImage(32, 32, true);
        refAlpha = refImage(32, 32, false);
        refFull = refImage(ScreenW, ScreenH, false);
    }
    static int makeFilled(int w, int h, bool opaqueFill) {
        int image = platform::makeImage(w, h, true);
        int pitch = 0;
        uint32_t* pixels = platform::imagePixels(image, &pitch);
        fillSprite(pixels, w, h, pitch, opaqueFill);
        platform::imagePixelsChanged(image);
        return image;
    }
    static pixman_image_t* refImage(int w, int h, bool opaqueFill) {
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
        fillSprite(pixman_image_get_data(image), w, h, pixman_image_get_stride(image) / 4, opaqueFill);
        return image;
    }

    int opaque, alpha, full, tileset, sheet, panorama;
    std::vector<int> tiles, sprites;
    std::vector<uint32_t> refPixels;
    pixman_image_t *refScreen, *refOpaque, *refAlpha, *refFull;
};

Fixture& fx() {
    static Fixture f;
    return f;
}

// Positions spread over the screen so the caches see a frame's worth of memory.
int posX(int i) {
    return (i * 37) % (ScreenW - 48);
}
int posY(int i) {
    return (i * 53) % (ScreenH - 48);
}

void BM_Ours_Opaque32(benchmark::State& state) {
    Fixture& f = fx();
    int i = 0;
    for (auto _ : state) platform::drawImage(posX(i), posY(i), f.opaque, false), ++i;
}
void BM_Pixman_Opaque32(benchmark::State& state) {
    Fixture& f = fx();
    int i = 0;
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, f.refOpaque, nullptr, f.refScreen, 0, 0, 0, 0, posX(i),
                                 posY(i), 32, 32),
            ++i;
}

void BM_Ours_Alpha32(benchmark::State& state) {
    Fixture& f = fx();
    int i = 0;
    for (auto _ : state) platform::drawImage(posX(i), posY(i), f.alpha, true), ++i;
}
void BM_Pixman_Alpha32(benchmark::State& state) {
    Fixture& f = fx();
    int i = 0;
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, f.refAlpha, nullptr, f.refScreen, 0, 0, 0, 0, posX(i),
                                 posY(i), 32, 32),
            ++i;
}

void BM_Ours_StretchRotate32(benchmark::State& state) {
    Fixture& f = fx();
    int i = 0;
    for (auto _ : state) {
        platform::drawImageStretched(posX(i), posY(i), posX(i) + 48, posY(i) + 48, f.alpha, true);
        platform::drawImageRotated(posX(i) + 24, posY(i) + 24, 16, 16, 1.0, 1.0, 0.5, f.alpha, true);
        ++i;
    }
}
void BM_Pixman_StretchRotate32(benchmark::State& state) {
    Fixture& f = fx();
    const double c = std::cos(0.5), s = std::sin(0.5);
    int i = 0;
    for (auto _ : state) {
        // The same two composites: a 1.5x scale into 48x48 and a turn about the centre into its bounds.
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(32.0 / 48), pixman_double_to_fixed(32.0 / 48));
        pixman_image_set_transform(f.refAlpha, &t);
        pixman_image_set_repeat(f.refAlpha, PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_OVER, f.refAlpha, nullptr, f.refScreen, 0, 0, 0, 0, posX(i),
                                 posY(i), 48, 48);
        pixman_f_transform ft{};
        int x0 = posX(i) + 24 - 22, y0 = posY(i) + 24 - 22;
        ft.m[0][0] = c, ft.m[0][1] = s, ft.m[0][2] = 16 - (c * (24 - 22) + s * (24 - 22));
        ft.m[1][0] = -s, ft.m[1][1] = c, ft.m[1][2] = 16 - (-s * (24 - 22) + c * (24 - 22));
        ft.m[2][2] = 1;
        pixman_transform_from_pixman_f_transform(&t, &ft);
        pixman_image_set_transform(f.refAlpha, &t);
        pixman_image_set_repeat(f.refAlpha, PIXMAN_REPEAT_NONE);
        pixman_image_composite32(PIXMAN_OP_OVER, f.refAlpha, nullptr, f.refScreen, 0, 0, 0, 0, x0, y0, 44,
                                 44);
        pixman_image_set_transform(f.refAlpha, nullptr);
        ++i;
    }
}

void BM_Ours_FullScreenAlpha(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) platform::drawImage(0, 0, f.full, true);
}
void BM_Pixman_FullScreenAlpha(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, f.refFull, nullptr, f.refScreen, 0, 0, 0, 0, 0, 0, ScreenW,
                                 ScreenH);
}

// Gaussian blur of a whole screen (deviation 3 pixels, 8 pixels each side), as the screen filter runs
// it; printed as a share of the frame budget and against the exact weighted kernel (pixman has no
// separable two-pass blur to compare with).
void BM_Gauss960(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) platform::filterGauss(f.full, 16, 300);
}
void BM_GaussExact960(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) platform::filterGaussExact(f.full, 16, 300);
}

// A map frame: four panorama pieces, three tile layers over the screen (1,800 tiles of 32x32), and 60
// character sprites with alpha, some of them half transparent.
void BM_MapFrame(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        platform::setBlendMode(0, 255);
        platform::drawImageRect(0, 0, 100, 0, 540, 480, f.panorama, false);
        platform::drawImageRect(540, 0, 0, 0, 420, 480, f.panorama, false);
        platform::drawImageRect(0, 480, 100, 0, 540, 60, f.panorama, false);
        platform::drawImageRect(540, 480, 0, 0, 420, 60, f.panorama, false);
        int n = 0;
        for (int layer = 0; layer < 4 && n < 1800; ++layer)
            for (int ty = 0; ty < 17 && n < 1800; ++ty)
                for (int tx = 0; tx < 30 && n < 1800; ++tx, ++n)
                    platform::drawImage(tx * 32, ty * 32, f.tiles[(tx * 3 + ty * 5 + layer) & 63], true);
        for (int s = 0; s < 60; ++s) {
            platform::setBlendMode(1, s % 4 == 0 ? 128 : 255);
            platform::drawImage(posX(s * 11), posY(s * 7), f.sprites[s % 12], true);
        }
        platform::setBlendMode(0, 255);
    }
}

// Collects each benchmark's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // CPU time (the machine may be shared); with repetitions, the median.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !times.count(r.run_name.str()))
                times[r.run_name.str()] = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;  // CPU time in the benchmark's time unit
};

}  // namespace

BENCHMARK(BM_Ours_Opaque32);
BENCHMARK(BM_Pixman_Opaque32);
BENCHMARK(BM_Ours_Alpha32);
BENCHMARK(BM_Pixman_Alpha32);
BENCHMARK(BM_Ours_StretchRotate32);
BENCHMARK(BM_Pixman_StretchRotate32);
BENCHMARK(BM_Ours_FullScreenAlpha);
BENCHMARK(BM_Pixman_FullScreenAlpha);
BENCHMARK(BM_Gauss960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussExact960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio ours / pixman (goal <= 1.00):\n");
    for (const char* name : {"Opaque32", "Alpha32", "StretchRotate32", "FullScreenAlpha"}) {
        auto ours = reporter.times.find(std::string("BM_Ours_") + name);
        auto ref = reporter.times.find(std::string("BM_Pixman_") + name);
        if (ours != reporter.times.end() && ref != reporter.times.end() && ref->second > 0)
            std::printf("  %-16s %.2f\n", name, ours->second / ref->second);
    }
    auto frame = reporter.times.find("BM_MapFrame");
    if (frame != reporter.times.end())
        std::printf("map frame: %.3f ms = %.1f %% of the 16.6 ms frame budget (goal < 15 %%)\n",
                    frame->second, frame->second / 16.6 * 100);
    auto blur = reporter.times.find("BM_Gauss960");
    if (blur != reporter.times.end())
        std::printf("screen blur: %.3f ms = %.1f %% of the frame budget (goal < 10 %%)\n", blur->second,
                    blur->second / 16.6 * 100);
    auto exact = reporter.times.find("BM_GaussExact960");
    if (blur != reporter.times.end() && exact != reporter.times.end() && exact->second > 0)
        std::printf("  running-sum / exact kernel: %.2f\n", blur->second / exact->second);
    benchmark::Shutdown();
    platform::stopGraphics();
    return 0;
}
