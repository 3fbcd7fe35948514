/*
 * Draws short texts into off-screen images and checks the pixels: against a stored picture, at
 * single points, or by the box the ink fills. The fixture starts graphics and then fonts for each
 * test, so a test begins with fresh state and a back screen of known size. Blend mode, brightness
 * and draw target stay set between calls, so a test that changes one puts it back before a step
 * that relies on the old value. Most checks mask off the top byte and compare colour alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "support/image_files.h"

namespace {

// Comes from the source path the compiler was given, so the source tree must still be in place at
// run time; if that path is relative, the working folder counts too.
const std::filesystem::path Here = std::filesystem::path(__FILE__).parent_path();

// The stored picture must have exactly this size, so a change here needs the picture rewritten.
constexpr int ScreenW = 200, ScreenH = 40;

class FontDraw : public ::testing::Test {
  protected:
    // A failed assertion here skips the test's body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        ASSERT_TRUE(platform::startFonts());
    }
    void TearDown() override {
        platform::stopFonts();
        platform::stopGraphics();
    }

    // The pitch is multiplied as a count of pixels, not bytes. Nothing checks x and y, so callers
    // keep them inside the image.
    static uint32_t pixel(int image, int x, int y) {
        int pitch = 0;
        return platform::imagePixels(image, &pitch)[y * pitch + x];
    }
    // Bounds of the pixels that are not black: x0, y0, x1, y1 (exclusive); all 0 when there are none.
    static std::vector<int> inkBox(int image) {
        int w = 0, h = 0;
        platform::imageSize(image, &w, &h);
        // Starts as an inside-out box, so the first inked pixel sets all four sides: a single one
        // at (5, 3) gives 5, 3, 6, 4.
        int x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixel(image, x, y) & 0x00ffffff) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
        // Any inked pixel makes x1 at least 1, so 0 means that none was found.
        if (x1 == 0) return {0, 0, 0, 0};
        return {x0, y0, x1, y1};
    }
    // Needs an exact match: a pixel where an anti-aliased rim mixed two colours does not count.
    static bool hasColour(int image, uint32_t rgb) {
        int w = 0, h = 0;
        platform::imageSize(image, &w, &h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((pixel(image, x, y) & 0x00ffffff) == rgb) return true;
        return false;
    }
};

// A short Japanese line, anti-aliased with a two-pixel edge, compared pixel by pixel with the stored
// picture. QUORVEL_UPDATE_GOLDEN=1 rewrites the picture (after a deliberate change of the drawing).
TEST_F(FontDraw, JapaneseLineWithEdgeMatchesGoldenImage) {
    int font = platform::createFont("Meiryo", 20, 6, platform::FontAntialiasedEdge, 2);
    ASSERT_GT(font, 0);
    int screen = platform::backScreen();
    ASSERT_TRUE(platform::drawFontString(6, 8, "こんにちは、世界!", 0xffffff, font, 0x2040c0));
    const std::filesystem::path golden = Here / "golden" / "japanese_line_edge.png";
    // Any value turns this on, even an empty one. The run then reads back the picture it has just
    // written, so the comparison below says nothing about the drawing; the two colour checks at
    // the end still do.
    if (std::getenv("QUORVEL_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(saveImagePngFile(screen, golden.string()));
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << golden;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int expected = platform::loadImageFromMemory(bytes.data(), bytes.size());
    ASSERT_GT(expected, 0);
    int w = 0, h = 0;
    ASSERT_TRUE(platform::imageSize(expected, &w, &h));
    // The sizes must agree before the loop, which reads both images at the same positions.
    ASSERT_EQ(w, ScreenW);
    ASSERT_EQ(h, ScreenH);
    // Counted instead of expected one by one, so a mismatch gives one failure with a total, not up
    // to 8000.
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((pixel(screen, x, y) & 0x00ffffff) != (pixel(expected, x, y) & 0x00ffffff)) ++differing;
    EXPECT_EQ(differing, 0);
    // The picture holds both colours: the text's white and the edge's blue.
    EXPECT_TRUE(hasColour(screen, 0xffffff));
    EXPECT_TRUE(hasColour(screen, 0x2040c0));
}

// Drawn texts are kept as ready images: drawing one again in another colour, or after the compositor
// started again (its images gone), still draws what was asked.
TEST_F(FontDraw, KeptTextsRedrawInTheirColourAndAfterACompositorRestart) {
    int font = platform::createFont("MS Gothic", 16, 6, platform::FontPlain, 0);
    ASSERT_TRUE(platform::drawFontString(0, 0, "■", 0xffffff, font));
    ASSERT_TRUE(platform::drawFontString(20, 0, "■", 0x00ff00, font));
    EXPECT_EQ(pixel(platform::backScreen(), 8, 8) & 0x00ffffff, 0xffffffu);
    // The second square starts at x = 20, so 28 is 8 pixels into it, the same spot as x = 8 in the
    // first.
    EXPECT_EQ(pixel(platform::backScreen(), 28, 8) & 0x00ffffff, 0x00ff00u);
    // Only graphics restarts; the fonts keep running, so the same font handle must still draw.
    platform::stopGraphics();
    ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
    ASSERT_TRUE(platform::drawFontString(0, 0, "■", 0xffffff, font));
    EXPECT_EQ(pixel(platform::backScreen(), 8, 8) & 0x00ffffff, 0xffffffu);
}

TEST_F(FontDraw, DrawingObeysBlendBrightnessAndTarget) {
    int font = platform::createFont("MS Gothic", 16, 6, platform::FontPlain, 0);
    int screen = platform::backScreen();
    // "■" fills most of its cell with full coverage.
    ASSERT_TRUE(platform::drawFontString(0, 0, "■", 0xffffff, font));
    EXPECT_EQ(pixel(screen, 8, 8) & 0x00ffffff, 0xffffffu);

    platform::setBlendMode(platform::BlendAlpha, 128);
    platform::drawFontString(20, 0, "■", 0xffffff, font);
    // White at 128 of 255 over black gives 255 * 128 / 255 = 128, which is 0x80 in each channel.
    EXPECT_EQ(pixel(screen, 28, 8) & 0x00ffffff, 0x808080u);

    platform::setBlendMode(platform::BlendNone, 255);
    platform::setBrightness(255, 0, 0);
    platform::drawFontString(40, 0, "■", 0xffffff, font);
    // Brightness scales each channel of the text's colour, so white keeps its red and loses green
    // and blue.
    EXPECT_EQ(pixel(screen, 48, 8) & 0x00ffffff, 0xff0000u);
    platform::setBrightness(255, 255, 255);

    int other = platform::makeScreen(32, 32, true);
    ASSERT_TRUE(platform::setDrawTarget(other));
    platform::drawFontString(0, 0, "■", 0x00ff00, font);
    // Compared with the top byte included: the image was made with alpha, and the covered pixel
    // must be opaque.
    EXPECT_EQ(pixel(other, 8, 8), 0xff00ff00u);
    EXPECT_EQ(pixel(screen, 8, 8) & 0x00ffffff, 0xffffffu);  // the back screen is untouched
    platform::setDrawTarget(screen);

    // A plain font without an edge never shows the edge colour; a stale handle draws nothing.
    platform::drawFontString(60, 0, "A", 0xffffff, font, 0x0000ff);
    EXPECT_FALSE(hasColour(screen, 0x0000ff));
    platform::deleteFont(font);
    EXPECT_FALSE(platform::drawFontString(80, 0, "A", 0xffffff, font));
}

TEST_F(FontDraw, ZoomAndTurnAboutTheTopLeftCorner) {
    int font = platform::createFont("MS Gothic", 16, 6, platform::FontAntialiased, 0);
    int screen = platform::backScreen();
    platform::drawFontString(10, 4, "■", 0xffffff, font);
    std::vector<int> plain = inkBox(screen);
    int plainW = plain[2] - plain[0], plainH = plain[3] - plain[1];
    // Without real ink the box would be all zeros and the comparisons below would prove little.
    ASSERT_GT(plainW, 8);

    platform::resetDrawState();
    int zoomTarget = platform::makeScreen(ScreenW, ScreenH, false);
    platform::setDrawTarget(zoomTarget);
    platform::drawFontStringZoomed(10, 4, 2.0, 1.5, "■", 0xffffff, font);
    std::vector<int> zoomed = inkBox(zoomTarget);
    EXPECT_NEAR(zoomed[2] - zoomed[0], 2 * plainW, 2);
    EXPECT_NEAR(zoomed[3] - zoomed[1], 1.5 * plainH, 2);
    // The gap between the anchor at x = 10 and the ink is zoomed as well: ink starting 1 pixel in
    // should start about 2 pixels in.
    EXPECT_NEAR(zoomed[0] - 10, 2 * (plain[0] - 10), 2);

    // A quarter turn clockwise about (100, 4): the text now runs downwards, left of x = 100.
    int turnTarget = platform::makeScreen(ScreenW, ScreenH, false);
    platform::setDrawTarget(turnTarget);
    // With y running down, a point dx right of and dy below the anchor lands at (100 - dy, 4 +
    // dx): 8 right and 2 below goes to (98, 12).
    platform::drawFontStringRotated(100, 4, 1.0, 1.0, M_PI / 2, "■", 0xffffff, font);
    std::vector<int> turned = inkBox(turnTarget);
    EXPECT_LE(turned[2], 100);
    // The line's height now extends to the left, and 16 is the font's size.
    EXPECT_GE(turned[0], 100 - 16);
    EXPECT_GE(turned[1], 4);
    // Width and height change places in a quarter turn; 2 pixels are allowed for smoothing at the
    // rims.
    EXPECT_NEAR(turned[2] - turned[0], plainH, 2);
    EXPECT_NEAR(turned[3] - turned[1], plainW, 2);
}

TEST_F(FontDraw, DefaultFontDrawsAndMeasures) {
    platform::setDefaultFont("Meiryo", 11, 5, platform::FontAntialiased);
    EXPECT_GT(platform::stringWidth("Error"), 0);
    ASSERT_TRUE(platform::drawString(2, 2, "エラー", 0xffffff));
    std::vector<int> box = inkBox(platform::backScreen());
    EXPECT_GE(box[0], 2);
    // Top at 2, plus the font size of 11, plus 2 pixels of slack.
    EXPECT_LE(box[3], 2 + 11 + 2);
    EXPECT_GT(box[2], box[0]);
}

}  // namespace
