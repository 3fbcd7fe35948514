// Drawing of image pictures: turned pictures (both data-version forms), the erase fade, map anchoring
// on looping maps, the screen tone's dimming of negative pictures, the screen scale and negative zoom.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "support/image_files.h"

namespace {

class PictureDraw : public PictureFixture {
  protected:
    void SetUp() override {
        PictureFixture::SetUp();
        savedTileSize_ = g_tileSize;
        // 40 x 20: the left half red, the right half green.
        writeHalves("halves.png", 40, 20);
        writeImage("white.png", 8, 8, 0xFFFFFF);
    }
    void TearDown() override {
        g_tileSize = savedTileSize_;
        g_mapState = Game_MapState();
        g_gameSystemState = GameSystemState();
        setDefaultGameSettings(g_gameSettings);
        PictureFixture::TearDown();
    }
    void writeHalves(const std::string& name, int width, int height) {
        const int image = platform::makeScreen(width, height, false);
        platform::setDrawTarget(image);
        platform::drawBox(0, 0, width / 2, height, 0xFF0000, true);
        platform::drawBox(width / 2, 0, width, height, 0x00FF00, true);
        platform::setDrawTarget(platform::backScreen());
        ASSERT_TRUE(saveImagePngFile(image, folder_.path() + "Data/" + name));
        platform::deleteImage(image);
    }
    static void dataVersion(int16_t version) { g_gameSettings.settingWords[15] = version; }

    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    static void expectPixels(const std::vector<Probe>& probes, const std::string& what) {
        for (const Probe& probe : probes) {
            EXPECT_EQ(pixel(probe.x, probe.y), probe.rgb) << what << " at " << probe.x << "," << probe.y;
        }
    }

  private:
    int savedTileSize_ = 0;
};

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Black = 0;

TEST_F(PictureDraw, TurnedPicturesTurnAboutTheirCentre) {
    struct Case {
        int16_t version;
        int zoomY, angle;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // A quarter turn of the 40 x 20 box at (40, 40) about its centre (60, 50): 20 x 40, red above.
        {230, 100, 900, {{60, 33, Red}, {60, 67, Green}, {52, 40, Red}, {45, 50, Black}, {60, 28, Black}}},
        // A half turn at zoom Y 200: from version 230 each axis has its scale, 40 x 40 about (60, 60).
        {230, 200, 1800, {{75, 60, Red}, {45, 60, Green}, {35, 60, Black}, {60, 82, Black}}},
        // Below 230 one scale serves both axes: zoom X is exactly 100, so zoom Y's 2 doubles the whole
        // picture to 80 x 40 about the same centre.
        {229, 200, 1800, {{90, 60, Red}, {30, 60, Green}, {17, 60, Black}, {70, 45, Red}, {60, 82, Black}}},
    };
    for (const Case& c : cases) {
        dataVersion(c.version);
        Picture p;
        p.show(1, 1, 40, 40, 1, 255, 0, 0, 100, c.zoomY, c.angle, 0, NeutralTone, 0, false, 0, "halves.png");
        clear();
        p.draw(true);
        expectPixels(c.probes, "version " + std::to_string(c.version) + " angle " + std::to_string(c.angle));
        // The record is the unturned box.
        EXPECT_EQ(p.displayRect, (std::array<double, 4>{40, 80, 40, 40 + 20.0 * c.zoomY / 100})) << c.version;
    }
}

TEST_F(PictureDraw, AnErasingPictureFadesFromItsOpacityAtItsTarget) {
    Picture p;
    show(p, "white.png", 0, 0, 0, 200);
    p.show(1, 1, 50, 10, 1, 200, 0, 20, 100, 100, 0, 0, NeutralTone, 0, false, 0, "white.png");  // moving
    p.remainingFrames = 15;
    p.erase(10, 0, NeutralTone);
    struct Step {
        int remaining, opacity;
    };
    for (const Step& step : {Step{9, 180}, Step{5, 100}, Step{0, 0}}) {
        p.remainingFrames = step.remaining;
        clear();
        p.draw(true);
        EXPECT_EQ(p.lastDrawnOpacity, step.opacity) << step.remaining;
        EXPECT_EQ(p.displayRect[0], 50) << step.remaining;  // at the move's target, not on the way
        const uint32_t grey = static_cast<uint32_t>(step.opacity);
        EXPECT_NEAR(static_cast<int>(pixel(52, 12) & 0xFF), static_cast<int>(grey), 1) << step.remaining;
        EXPECT_EQ(pixel(2, 2), 0u) << step.remaining;
    }
}

TEST_F(PictureDraw, MapAnchoredPicturesFollowTheScrollAndWrapOnLoopingMaps) {
    g_tileSize = 16;
    g_mapState.map.header.width = 20;  // 320 x 240 pixels: wider and taller than the 160 x 120 screen
    g_mapState.map.header.height = 15;
    struct Case {
        int mapX, mapY, scrollX, scrollY;
        bool loopX, loopY;
        double left, top;
        int offsetX, offsetY;
    };
    const Case cases[] = {
        {32, 8, 16, 0, false, false, 16, 8, 0, 0},        // the scroll is subtracted
        {10, 8, 280, 0, false, false, -270, 8, 0, 0},     // off the screen on a plain map
        {10, 8, 280, 0, true, false, 50, 8, 320, 0},      // one map width on when the map loops
        {10, 20, 280, 200, true, true, 50, 60, 320, 240},  // both ways
        {300, 8, 0, 0, true, false, 300, 8, 0, 0},       // right of the screen: back and forth again
    };
    for (const Case& c : cases) {
        g_mapState.scrollX = g_mapState.scrollY = 0;
        g_mapState.loopX = c.loopX;
        g_mapState.loopY = c.loopY;
        Picture p;
        p.show(1, 1, c.mapX, c.mapY, 1, 255, 0x100, 0, 100, 100, 0, 0, NeutralTone, 0, false, 0, "white.png");
        g_mapState.scrollX = c.scrollX * 4;
        g_mapState.scrollY = c.scrollY * 4;
        clear();
        p.draw(true);
        EXPECT_EQ(p.displayRect[0], c.left) << c.mapX << "," << c.scrollX;
        EXPECT_EQ(p.displayRect[2], c.top) << c.mapX << "," << c.scrollX;
        EXPECT_EQ(p.effectOffsetX, c.offsetX) << c.mapX << "," << c.scrollX;
        EXPECT_EQ(p.effectOffsetY, c.offsetY) << c.mapX << "," << c.scrollX;
        if (c.left >= 0 && c.left < ScreenW - 8) {
            EXPECT_EQ(pixel(static_cast<int>(c.left) + 4, static_cast<int>(c.top) + 4), 0xFFFFFFu) << c.mapX;
        }
    }
}

TEST_F(PictureDraw, TheScreenToneDimsNegativePicturesFromDataVersion306) {
    g_gameSystemState.toneCurrent[0] = -100;
    g_gameSystemState.toneCurrent[2] = 50;  // a brightening channel does not dim
    struct Case {
        int16_t version;
        int32_t number;
        uint32_t rgb;
    };
    const Case cases[] = {
        {306, -5, 0x9BFFFF},  // red 255 x 155 / 255
        {305, -5, 0xFFFFFF},
        {306, 5, 0xFFFFFF},
        {306, -100000, 0x9BFFFF},
    };
    for (const Case& c : cases) {
        dataVersion(c.version);
        Picture p;
        p.number = c.number;
        show(p, "white.png", 0, 0, 0);
        clear();
        p.draw(true);
        EXPECT_EQ(pixel(3, 3), c.rgb) << c.version << " " << c.number;
    }
}

TEST_F(PictureDraw, ScreenScaleTwoDoublesPositionsAndSizes) {
    g_screenScale = 2;
    Picture p;
    show(p, "small.png", 10, 20, 0);  // 30 x 30 blue
    clear();
    p.draw(true);
    EXPECT_EQ(p.displayRect, (std::array<double, 4>{10, 40, 20, 50}));  // game pixels
    expectPixels({{20, 40, 0x0000FF}, {79, 99, 0x0000FF}, {19, 40, Black}, {20, 39, Black}, {80, 60, Black},
                  {50, 100, Black}},
                 "scale 2");
    // A picture right of the game screen (80 game pixels wide) is not drawn.
    Picture off;
    show(off, "small.png", 81, 0, 0);
    clear();
    off.draw(true);
    EXPECT_EQ(off.lastDrawnOpacity, -1);
}

TEST_F(PictureDraw, NegativeZoomMovesTheBoxButDoesNotMirror) {
    struct Case {
        int zoomX, zoomY;
        std::array<double, 4> box;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {-100, 100, {10, 50, 20, 40}, {{12, 30, Red}, {48, 30, Green}, {52, 30, Black}, {8, 30, Black}}},
        {100, -100, {50, 90, 0, 20}, {{52, 10, Red}, {88, 10, Green}, {60, 22, Black}}},
    };
    for (const Case& c : cases) {
        Picture p;
        p.show(1, 1, 50, 20, 1, 255, 0, 0, c.zoomX, c.zoomY, 0, 0, NeutralTone, 0, false, 0, "halves.png");
        clear();
        p.draw(true);
        EXPECT_EQ(p.displayRect, c.box) << c.zoomX << "," << c.zoomY;
        expectPixels(c.probes, "zoom " + std::to_string(c.zoomX) + "," + std::to_string(c.zoomY));
    }
}

// The erase fades from the opacity the picture shows, its opacity offset included: opacity 100 with
// an offset of +155 shows at 255 and is at 235 twenty frames into an erase of 255 frames.
TEST_F(PictureDraw, TheEraseFadesFromTheOpacityWithItsOffset) {
    struct Case {
        int opacity, offset, frames, remaining, drawn;
    };
    const Case cases[] = {
        {100, 155, 255, 235, 235},
        {200, -100, 10, 5, 50},
        {255, 0, 10, 9, 229},
    };
    for (const Case& c : cases) {
        Picture p;
        show(p, "white.png", 0, 0, 0, c.opacity);
        p.opacityOrigin = p.opacityTarget;  // as after a finished move: the show's fade-in is over
        p.startEffect(14, c.offset, 0, 0, 0);
        p.update();
        clear();
        p.draw(true);
        EXPECT_EQ(p.lastDrawnOpacity, c.opacity + c.offset) << c.opacity << "," << c.offset;
        p.erase(c.frames, 0, NeutralTone);
        p.remainingFrames = c.remaining;
        clear();
        p.draw(true);
        EXPECT_EQ(p.lastDrawnOpacity, c.drawn) << c.opacity << "," << c.offset;
        EXPECT_NEAR(static_cast<int>(pixel(3, 3) & 0xFF), c.drawn, 1) << c.opacity << "," << c.offset;
    }
}

// The box recorded for a turned picture is the unturned box placed as a plain picture is: its right
// and bottom edges are cut to the integer below them like its left and top, then the position offset
// moves it.
TEST_F(PictureDraw, TheRecordOfATurnedPictureHasWholeEdges) {
    struct Case {
        int zoomX, zoomY, shiftX, shiftY;
        std::array<double, 4> box;
    };
    const Case cases[] = {
        {101, 103, 0, 0, {40, 80, 40, 60}},    // 40.4 x 20.6
        {99, 97, 0, 0, {40, 79, 40, 59}},      // 39.6 x 19.4
        {101, 103, 5, -3, {45, 85, 37, 57}},   // moved by the position offset after the cut
    };
    for (const Case& c : cases) {
        Picture p;
        p.show(1, 1, 40, 40, 1, 255, 0, 0, c.zoomX, c.zoomY, 900, 0, NeutralTone, 0, false, 0, "halves.png");
        p.startEffect(2, c.shiftX, c.shiftY, 0, 0);
        p.draw(false);
        EXPECT_EQ(p.displayRect, c.box) << c.zoomX << "," << c.zoomY << " by " << c.shiftX << "," << c.shiftY;
    }
}

}  // namespace

