// Speed of the map view: a 960 x 540 screen of a three-layer map of 32-pixel tiles with animated
// autotiles, a panorama behind it and a fog over it, drawn through the map view and the back layers
// the way the frame step draws them (pass 0, a pass-1 call per visible row, pass 2), with 60 sprites
// of 48 x 48 pixels between the rows. Printed as a share of the 16.6 ms frame budget (goal < 15 %),
// and as a ratio against the same tiles and sprites blitted straight through the compositor in the
// same run (the cost of the map view's own work).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/image_cache.h"
#include "map/back_layer.h"
#include "map/map_state.h"
#include "map/map_view.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/image_files.h"

namespace {

constexpr int ScreenW = 960, ScreenH = 540, T = 32;
constexpr int MapW = 60, MapH = 40;

// Paints a pattern into a new image, saves it as a PNG and deletes the image again, so graphics
// must be started first. With soft set, 4 x 4 pixel blocks where (x / 4 + y / 4) % 3 is 0 are
// fully transparent, which gives diagonal gaps over about a third of the image; otherwise every
// pixel is opaque.
void writeImage(const std::string& path, int w, int h, bool soft) {
    const int image = platform::makeImage(w, h, true);
    int pitch = 0;
    uint32_t* p = platform::imagePixels(image, &pitch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = soft ? ((x / 4 + y / 4) % 3 == 0 ? 0u : 255u) : 255u;
            // The pitch is used as a count of pixels, not bytes, since p steps by whole 32-bit
            // values. Alpha sits in the top byte, and transparent pixels are zero in their colour
            // too.
            p[y * pitch + x] =
                a == 0 ? 0u : (a << 24 | uint32_t(x * 7 & 255) << 16 | uint32_t(y * 5 & 255) << 8 | 0x80);
        }
    platform::imagePixelsChanged(image);
    saveImagePngFile(image, path);
    platform::deleteImage(image);
}

// Owns the image folder and the global state both benchmarks draw from. The constructor starts
// graphics before it writes the images, and sets the game folder before it reads the data path
// back from it.
struct Scene {
    Scene() {
        folder = (std::filesystem::temp_directory_path() / "quorvel_bench_map_view").string() + "/";
        std::filesystem::create_directories(folder + "Data");
        g_tileSize = T;
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        g_screenScale = 1;
        g_frameStep = 1;
        platform::startGraphics(ScreenW, ScreenH);
        platform::setGameFolder(folder);
        g_gameDataPath = platform::gameFolder() + "Data/";
        writeImage(folder + "Data/base.png", 8 * T, 8 * T, true);
        writeImage(folder + "Data/water.png", 3 * T, 5 * T, false);
        writeImage(folder + "Data/pano.png", 640, 480, false);
        writeImage(folder + "Data/fog.png", 640, 480, true);
        writeImage(folder + "Data/sprites.png", 144, 192, true);
        // 144 x 192 pixels in three columns and four rows give twelve cells of 48 x 48.
        // drawSprites picks them as entries 1 to 12.
        loadCachedGraphic(4, 3, 0, "sprites.png");
        sprites = g_imageCache.entries[static_cast<size_t>(g_imageCache.names["sprites.png"])];

        g_mapState.map.header.width = MapW;
        g_mapState.map.header.height = MapH;
        g_mapState.map.resetLayers();
        // Base tile 40 has its flag at index 32 + 40, after 32 leading entries. It is the one
        // flagged tile, and layer 2 below places it.
        g_mapState.tileFlags.assign(32 + 64, 0);
        g_mapState.tileFlags[32 + 40] = 0x10;
        g_mapState.baseImageName = "base.png";
        g_mapState.autotileImageNames[0] = "water.png";
        for (int x = 0; x < MapW; ++x)
            for (int y = 0; y < MapH; ++y) {
                auto& l = g_mapState.map.layers;
                // Layer 0 fills every cell with a base tile from 0 to 31. Layer 1 puts one of five
                // values from 200000 to 204444 on every third diagonal, and layer 2 is sparse.
                l[0][x][y] = (x * 3 + y * 5) % 32;
                l[1][x][y] = (x + y) % 3 == 0 ? 200000 + ((x * 7 + y) % 5) * 1111 : 100000;
                l[2][x][y] = (x * y) % 7 == 0 ? 40 : 100000;
            }
        g_gameSystemState.panoramaFile = "pano.png";
        g_gameSystemState.panoramaSettings[0] = -2;
        g_gameSystemState.panoramaSettings[1] = 3;
        g_gameSystemState.fogFile = "fog.png";
        g_gameSystemState.fogSettings[0] = -2;
        g_gameSystemState.fogSettings[1] = 5;
        g_gameSystemState.fogSettings[4] = 128;
        // The member was first constructed before this body ran, when the globals above were not
        // yet set, so a fresh view replaces it.
        view = MapView();
    }
    // Runs after main has returned, as the scene is a function's static. The cached graphics are
    // released while graphics still run, and the error code keeps a failed removal from throwing
    // out of the destructor.
    ~Scene() {
        releaseCachedGraphics();
        platform::stopGraphics();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Each call draws four sprites: row 1 takes s = 1, 18, 35 and 52. They move one pixel right
    // per frame and wrap at the screen width, starting 24 pixels left of the edge. The blend mode
    // of the last sprite stays set afterwards.
    void drawSprites(int frame, int row) {
        // Sprites stand in for the characters: 60 of them over the visible rows, two in three opaque.
        for (int s = row % 4; s < 60; s += 17) {
            platform::setBlendMode(platform::BlendAlpha, s % 3 == 0 ? 128 : 255);
            platform::drawImage((s * 97 + frame) % ScreenW - 24, row * T - 16,
                                sprites[1 + static_cast<size_t>(s % 12)], true);
        }
    }
    std::string folder;
    std::vector<int> sprites;
    MapView view;
    BackLayer panorama, fog;
};

// Built at the first call, which both benchmarks make ahead of their timed loop, so the setup is
// not measured.
Scene& scene() {
    static Scene s;
    return s;
}

void BM_MapViewFrame(benchmark::State& state) {
    Scene& s = scene();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        g_mapState.frameCounter = frame;
        s.panorama.scrollPanorama();
        s.fog.scrollFog();
        // Scrolls one pixel right per frame and one down every second frame, wrapping at the map's
        // 1920 x 1280 pixels. At frame 2000 the view is at (80, 1000), so the frames cover partly
        // visible tiles and views reaching past the map's edge.
        s.view.viewX = frame % (MapW * T);
        s.view.viewY = (frame / 2) % (MapH * T);
        platform::setBrightness(255, 255, 255);
        s.panorama.drawPanorama();
        g_sceneControl.tileDrawCache[0] = -99999;
        s.view.drawTiles(0, -1);
        const int firstRow = s.view.viewY / T;
        // r runs from 0 to 17. Eighteen rows are needed when the view starts 31 pixels into a
        // tile: 31 + 540 = 571 pixels touch 18 rows of 32. Sprites take the screen row, tiles the
        // map row.
        for (int r = 0; r <= ScreenH / T + 1; ++r) {
            s.drawSprites(frame, r);
            s.view.drawTiles(1, firstRow + r);
        }
        s.view.drawTiles(2, -1);
        s.fog.drawFog();
        platform::setBlendMode(platform::BlendNone, 255);
    }
}

// The same number of tiles and quarters, the panorama, the fog and the sprites, blitted directly.
void BM_DirectBlits(benchmark::State& state) {
    Scene& s = scene();
    // These lookups load nothing: they expect the images to be in the cache already, while Scene
    // itself asks for sprites.png alone. Keep BM_MapViewFrame running first, so that its drawing
    // comes before them.
    const std::vector<int>& base = g_imageCache.entries[static_cast<size_t>(g_imageCache.names["base.png"])];
    const std::vector<int>& water =
        g_imageCache.entries[static_cast<size_t>(g_imageCache.names["water.png"])];
    const int pano = g_imageCache.entries[static_cast<size_t>(g_imageCache.names["pano.png"])][0];
    const int fogImage = g_imageCache.entries[static_cast<size_t>(g_imageCache.names["fog.png"])][0];
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        platform::setBlendMode(platform::BlendNone, 255);
        platform::drawImage(0, 0, pano, false);  // a back layer covers its own size once
        // Covers 19 rows and 32 columns, one tile beyond the screen at the top and left. The 64
        // added in the remainders below keeps them from going negative there: at (-1, -1) the base
        // index is (-8 + 64) % 32 = 24.
        for (int ty = -1; ty <= ScreenH / T + 1; ++ty)
            for (int tx = -1; tx < ScreenW / T + 1; ++tx) {
                platform::drawImage(tx * T, ty * T,
                                    base[1 + static_cast<size_t>((tx * 3 + ty * 5 + 64) % 32)], true);
                // A third of the cells get four 16-pixel quarters; q = 3 lands at offset (16, 16).
                if ((tx + ty + 64) % 3 == 0)
                    for (int q = 0; q < 4; ++q)
                        platform::drawImage(tx * T + (q % 2) * 16, ty * T + (q / 2) * 16,
                                            water[1 + static_cast<size_t>(q)], true);
                if ((tx * ty + 64) % 7 == 0) platform::drawImage(tx * T, ty * T, base[41], true);
            }
        for (int r = 0; r <= ScreenH / T + 1; ++r) s.drawSprites(frame, r);
        // The same 128 that the scene puts into fogSettings[4].
        platform::setBlendMode(platform::BlendAlpha, 128);
        platform::drawImage(0, 0, fogImage, true);
        platform::setBlendMode(platform::BlendNone, 255);
    }
}

}  // namespace

// Registration order is run order, and BM_DirectBlits relies on it. The unit matters as well,
// because main divides the time by 16.6 as milliseconds.
BENCHMARK(BM_MapViewFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectBlits)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a command-line filter has no entry here, so its line is skipped.
    auto frame = reporter.times().find("BM_MapViewFrame");
    if (frame != reporter.times().end())
        std::printf("map view frame: %.3f ms = %.1f %% of the 16.6 ms frame budget (goal < 15 %%)\n",
                    frame->second, frame->second / 16.6 * 100);
    const double ratio = reporter.ratio("BM_MapViewFrame", "BM_DirectBlits");
    if (ratio > 0) std::printf("map view / direct blits of the same images: %.2f\n", ratio);
    benchmark::Shutdown();
    return 0;
}
