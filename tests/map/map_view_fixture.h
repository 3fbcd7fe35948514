#pragma once
// Small maps drawn through the compositor for the map view and back-layer tests: a temporary game
// folder for their images, the live map state set up by hand, and a reference painter that builds
// the expected frame out of solid rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/image_cache.h"
#include "map/map_state.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/image_files.h"
#include "support/report_test_support.h"

// The expected frame: opaque colours (0xRRGGBB) painted rectangle by rectangle, clipped.
struct ExpectedFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ExpectedFrame(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void rect(int x, int y, int w, int h, uint32_t rgb) {
        for (int py = std::max(0, y); py < std::min(height, y + h); ++py)
            for (int px = std::max(0, x); px < std::min(width, x + w); ++px)
                pixels[static_cast<size_t>(py) * width + px] = rgb;
    }
};

class MapViewFixture : public ::testing::Test {
  protected:
    // Starts the compositor on a screen of the given size with tiles of size t.
    void startScreen(int width, int height, int tileSize) {
        g_tileSize = tileSize;
        g_screenWidth = width;
        g_screenHeight = height;
        g_screenScale = 1;
        ASSERT_TRUE(platform::startGraphics(width, height));
    }
    void SetUp() override {
        saved_ = {g_tileSize, g_screenWidth, g_screenHeight, g_screenScale, g_frameStep, g_softModeFlag};
        g_frameStep = 1;
        g_softModeFlag = 0;
        g_gameSystemState = GameSystemState();
        g_sceneControl = SceneControl();
        g_sceneControl.g_sceneState = 1;  // reports are shown only while the game runs
        g_mapState = Game_MapState();
    }
    void TearDown() override {
        g_mapState = Game_MapState();
        g_gameSystemState = GameSystemState();
        g_sceneControl = SceneControl();
        releaseCachedGraphics();
        platform::stopGraphics();
        g_tileSize = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_screenScale = saved_[3];
        g_frameStep = saved_[4];
        g_softModeFlag = saved_[5];
    }
    // Writes Data/<name> with the colour (0xAARRGGBB, not premultiplied) of each pixel.
    void writeImage(const std::string& name, int width, int height,
                    const std::function<uint32_t(int, int)>& colour) {
        const int image = platform::makeImage(width, height, true);
        int pitch = 0;
        uint32_t* pixels = platform::imagePixels(image, &pitch);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = colour(x, y);
                pixels[y * pitch + x] = (c >> 24) == 0 ? 0u : c;  // only opaque or clear pixels
            }
        platform::imagePixelsChanged(image);
        ASSERT_TRUE(saveImagePngFile(image, folder.path() + "Data/" + name));
        platform::deleteImage(image);
    }

    // A map of w x h tiles, every cell of every layer the empty autotile, drawn with "base.png".
    static void makeMap(int w, int h) {
        g_mapState.map.header.width = w;
        g_mapState.map.header.height = h;
        g_mapState.map.resetLayers();
        g_mapState.tileFlags.assign(32 + 64, 0);
        g_mapState.baseImageName = "base.png";
    }
    static void setCell(int layer, int x, int y, int32_t value) {
        g_mapState.map.layers[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)] =
            value;
    }

    static std::vector<uint32_t> screen() {
        int pitch = 0, width = 0, height = 0;
        platform::imageSize(platform::backScreen(), &width, &height);
        const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
        std::vector<uint32_t> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(pixels[y * pitch + x] & 0xFFFFFF);
        return out;
    }
    static void clearScreen() {
        platform::resetDrawState();
        platform::drawBox(0, 0, g_screenWidth, g_screenHeight, 0x000000, true);
    }

    ReportCapture capture;
    TempGameFolder folder;
    std::vector<int> saved_;
};
