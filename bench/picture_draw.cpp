// A screen full of pictures: 500 pictures of mixed sizes (16 to 256 pixels) with soft alpha edges,
// 30 % of them turned or zoomed, some half transparent, shown with Picture::show and drawn every frame
// by drawPictureLayer, the real picture drawing. Printed as a share of the 16.6 ms frame (goal under
// 25 %) and against the reference: the same 500 images composited by pixman once each, unscaled and
// unturned (the least a frame of these pictures costs).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "picture/picture.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "state/game_system_state.h"
#include "support/image_files.h"
#include "support/report_test_support.h"

namespace {

// Picture positions, the graphics start and the reference screen all use this size, so both
// measurements cover the same area.
constexpr int ScreenW = 960, ScreenH = 540;
constexpr int PictureCount = 500;
constexpr int Sizes[][2] = {{16, 16}, {32, 32}, {48, 64}, {64, 64}, {96, 48}, {128, 96}, {256, 256}};
constexpr int SizeKinds = static_cast<int>(std::size(Sizes));
// Small pictures are the common case: the weights of the sizes above, out of 20.
constexpr int SizeWeights[SizeKinds] = {4, 5, 3, 3, 2, 2, 1};

// Premultiplied pixels opaque in the middle and fading towards the border, as sprites have.
void fillSprite(uint32_t* p, int w, int h, int pitch) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha grows by 40 for each pixel of distance from the nearest edge: 0 on the border,
            // 40 one pixel in, 240 six in, and 255 from the seventh (280, capped). Even the 16 x
            // 16 sprite reaches 255 in its centre.
            const uint32_t a = static_cast<uint32_t>(std::min(255, 40 * std::min({x, y, w - 1 - x, h - 1 - y})));
            const uint32_t r = (x * 7) & 255, g = (y * 5) & 255, b = 128;
            // Colours are scaled by alpha because both drawings take premultiplied pixels. `pitch`
            // counts pixels here, not bytes.
            p[y * pitch + x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
}

int sizeKindOf(int i) {
    // 7 and 20 share no factor, so any 20 consecutive pictures take each slot once and 500
    // pictures meet the weights exactly. For i = 1 the slot is 7: past the first weight 4 it
    // leaves 3, which is under 5, so the kind is 1 (32 x 32).
    int slot = (i * 7) % 20;
    for (int k = 0; k < SizeKinds; ++k) {
        if (slot < SizeWeights[k]) return k;
        slot -= SizeWeights[k];
    }
    // Not reached while the weights add up to 20; keep that sum when changing them.
    return 0;
}

struct Fixture {
    Fixture() {
        platform::startGraphics(ScreenW, ScreenH);
        setDefaultGameSettings(g_gameSettings);
        g_screenScale = 1;
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        g_frameStep = 1;
        for (int k = 0; k < SizeKinds; ++k) {
            const int w = Sizes[k][0], h = Sizes[k][1];
            const int image = platform::makeImage(w, h, true);
            int pitch = 0;
            fillSprite(platform::imagePixels(image, &pitch), w, h, pitch);
            platform::imagePixelsChanged(image);
            saveImagePngFile(image, folder.path() + "Data/" + name(k));
            platform::deleteImage(image);
            // With null bits pixman allocates the pixels itself and frees them with the image. Its
            // stride is in bytes, hence the division by 4 below.
            pixman_image_t* ref = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
            fillSprite(pixman_image_get_data(ref), w, h, pixman_image_get_stride(ref) / 4);
            refImages.push_back(ref);
        }
        refPixels.assign(static_cast<size_t>(ScreenW) * ScreenH, 0xFF000000u);
        // pixman draws straight into `refPixels` without copying it, so the vector must not be
        // resized while `refScreen` exists.
        refScreen = pixman_image_create_bits(PIXMAN_a8r8g8b8, ScreenW, ScreenH, refPixels.data(), ScreenW * 4);

        g_pictureList.clear(true);
        g_pictureList.pictures.resize(PictureCount);
        for (int i = 0; i < PictureCount; ++i) {
            Picture& p = g_pictureList.pictures[static_cast<size_t>(i)];
            p.number = i + 1;
            // Out of every ten pictures two are turned and one is zoomed, which makes the 30 %.
            // The opacity runs on a cycle of four, so it mixes with both.
            const bool turned = i % 10 < 2, zoomed = i % 10 == 2;
            const int opacity = i % 4 == 0 ? 160 : 255;
            p.show(1, 1, x(i), y(i), 1, opacity, 0, 0, zoomed ? 150 : 100, zoomed ? 75 : 100,
                   turned ? (i * 137) % 3600 : 0, 0, 100 * 65536 + 100 * 256 + 100, 0, false, 0, name(sizeKindOf(i)));
        }
        // The loop above sets the numbers directly in the list, so the index is rebuilt once they
        // are final.
        g_pictureList.rebuildIndex();
        updateAllPictures();  // the shows' moves of 0 frames end
    }
    ~Fixture() {
        for (pixman_image_t* ref : refImages) pixman_image_unref(ref);
        pixman_image_unref(refScreen);
    }
    static std::string name(int kind) { return std::string("p").append(std::to_string(kind)) + ".png"; }
    // Left edges fall in 0 to 895, and no two of the 500 pictures share one. Wide pictures can
    // reach past the right border.
    static int x(int i) { return (i * 37) % (ScreenW - 64); }
    static int y(int i) { return (i * 53) % (ScreenH - 64); }

    TempGameFolder folder;
    std::vector<pixman_image_t*> refImages;
    std::vector<uint32_t> refPixels;
    pixman_image_t* refScreen = nullptr;
};

// Built on the first call and shared by both benchmarks. It is destroyed after main returns, when
// graphics have already stopped, so its destructor must not call the platform's graphics.
Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_PictureFrame(benchmark::State& state) {
    // Called before the loop so that writing the files and showing the pictures stay out of the
    // measured time.
    fx();
    for (auto _ : state) drawPictureLayer(0);
}

void BM_PixmanPlainComposites(benchmark::State& state) {
    Fixture& f = fx();
    for (auto _ : state) {
        for (int i = 0; i < PictureCount; ++i) {
            const int k = sizeKindOf(i);
            pixman_image_composite32(PIXMAN_OP_OVER, f.refImages[static_cast<size_t>(k)], nullptr, f.refScreen, 0, 0,
                                     0, 0, Fixture::x(i), Fixture::y(i), Sizes[k][0], Sizes[k][1]);
        }
    }
}

}  // namespace

// The unit matters: main divides this time by 16.6 as milliseconds, and the ratio needs both
// benchmarks in the same unit.
BENCHMARK(BM_PictureFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanPlainComposites)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto frame = reporter.times().find("BM_PictureFrame");
    if (frame != reporter.times().end()) {
        std::printf("\n500 pictures: %.3f ms = %.1f %% of the 16.6 ms frame (goal < 25 %%)\n", frame->second,
                    frame->second / 16.6 * 100);
    }
    int shown = 0;
    // A count below 500 means the measured frame drew fewer pictures than the printed figure
    // claims.
    for (const Picture& p : g_pictureList.pictures) shown += !p.erased && p.drawHandle > 0 ? 1 : 0;
    std::printf("  pictures shown: %d of %d\n", shown, PictureCount);
    const double ratio = reporter.ratio("BM_PictureFrame", "BM_PixmanPlainComposites");
    if (ratio > 0) std::printf("  pictures / plain pixman composites of the same images: %.2f\n", ratio);
    benchmark::Shutdown();
    // Comes after the count, which reads the list, and before the graphics stop.
    g_pictureList.clear(true);
    platform::stopGraphics();
    return 0;
}
