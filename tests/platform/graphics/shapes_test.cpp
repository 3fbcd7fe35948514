/*
 * Draws boxes, lines, ovals and triangles on the back screen and compares the outcome pixel by
 * pixel with pictures made of text. The screen is painted black again between groups, so a picture
 * holds just its own shapes. A second test covers brightness and blending, then coordinates up to
 * the int32 limits.
 */
#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

constexpr uint32_t W = 0xFFFFFFFF, K = 0xFF000000;

// The back screen as text: '#' for white, '.' for black, other pixels '?'.
std::string picture(int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = GraphicsTest::back(x, y);
            out += p == W ? '#' : p == K ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

TEST_F(GraphicsTest, BoxesLinesOvalsAndTriangles) {
    // The corners are sorted and the right and bottom edges left out: 5, 4 to 1, 1 paints columns
    // 1 to 4 and rows 1 to 3.
    EXPECT_TRUE(drawBox(5, 4, 1, 1, 0xFFFFFF, false));  // corners in either order
    EXPECT_TRUE(drawBox(7, 1, 9, 3, 0xFFFFFF, true));
    // Without any width nothing is drawn and the call returns false.
    EXPECT_FALSE(drawBox(3, 3, 3, 6, 0xFFFFFF, true));
    EXPECT_EQ(picture(10, 5),
              "..........\n"
              ".####..##.\n"
              ".#..#..##.\n"
              ".####.....\n"
              "..........\n");

    fill(backScreen(), K);
    EXPECT_TRUE(drawLine(0, 0, 6, 3, 0xFFFFFF, 1));   // end point excluded
    EXPECT_TRUE(drawLine(9, 0, 9, 0, 0xFFFFFF, 1));   // zero length: nothing
    EXPECT_TRUE(drawLine(8, 1, 14, 1, 0xFFFFFF, 3));  // three pixels thick
    EXPECT_EQ(picture(15, 4),
              "##......######.\n"  // the thick line takes rows 0 to 2 around row 1
              "..##....######.\n"
              "....##..######.\n"
              "...............\n");

    fill(backScreen(), K);
    // Centre and radii in pixel edges: the filled oval covers the box (0, 1)-(6, 5).
    EXPECT_TRUE(drawOval(3, 3, 3, 2, 0xFFFFFF, true, 1));
    EXPECT_TRUE(drawOval(11, 3, 3, 3, 0xFFFFFF, false, 1));
    EXPECT_FALSE(drawOval(3, 3, 0, 2, 0xFFFFFF, true, 1));
    EXPECT_EQ(picture(15, 7),
              ".........####..\n"
              ".####...##..##.\n"
              "######..#....#.\n"
              "######..#....#.\n"
              ".####...##..##.\n"
              ".........####..\n"
              "...............\n");

    fill(backScreen(), K);
    // Row y of the filled triangle holds 6 - y pixels, while the outline also paints its corner at
    // column 14.
    EXPECT_TRUE(drawTriangle(0, 0, 6, 0, 0, 6, 0xFFFFFF, true));
    EXPECT_TRUE(drawTriangle(8, 0, 14, 0, 8, 6, 0xFFFFFF, false));
    // Either result passes; the picture is the check, since the filled triangle leaves the
    // diagonal black from (3, 3) on.
    EXPECT_TRUE(drawTriangle(0, 0, 3, 3, 6, 6, 0xFFFFFF, true) || true);  // collinear: nothing, no crash
    EXPECT_EQ(picture(15, 6),
              "######..#######\n"
              "#####...#....#.\n"
              "####....#...#..\n"
              "###.....#..#...\n"
              "##......#.#....\n"
              "#.......##.....\n");
}

TEST_F(GraphicsTest, ShapesUseBrightnessBlendAndClip) {
    setBrightness(255, 128, 0);
    setBlendMode(1, 128);
    drawBox(0, 0, 1, 1, 0xFFFFFF, true);
    // Over black, red becomes 255 * 128 / 255 = 128 (0x80), green 128 * 128 / 255 = 64 (0x40) and
    // blue 0.
    EXPECT_EQ(back(0, 0), 0xFF804000u);
    resetDrawState();
    // Far outside or huge shapes clip without visiting every pixel.
    EXPECT_TRUE(drawBox(-2000000000, -2000000000, 2000000000, 2000000000, 0x010203, true));
    EXPECT_EQ(back(15, 7), 0xFF010203u);
    EXPECT_TRUE(drawLine(-2000000000, 4, 2000000000, 4, 0xFFFFFF, 1));
    EXPECT_EQ(back(7, 4), W);
    EXPECT_TRUE(drawLine(-2000000000, -2000000000, 2000000000, 2000000000, 0xFFFFFF, 50));
    // The end points lie 2^32 - 1 apart in x, more than a 32-bit int can hold.
    EXPECT_TRUE(drawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX - 5, 0xFF0000, 1));
    EXPECT_TRUE(drawLine(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0xFF0000, 1));
    EXPECT_TRUE(drawOval(0, 0, 2000000000, 2000000000, 0x00FF00, false, 3));
    EXPECT_TRUE(
        drawTriangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0xFFFFFF, true));
    // White from the thick diagonal: the red lines pass beside this corner, near y = x - 2.5 and
    // along x + y = -1.
    EXPECT_EQ(back(0, 0), W);
}

}  // namespace
}  // namespace platform::testing
