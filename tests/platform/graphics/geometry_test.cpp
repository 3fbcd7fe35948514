#include <cmath>
#include <limits>

#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

constexpr uint32_t A = 0xFF0000FF, B = 0xFF00FF00, C = 0xFFFF0000, D = 0xFFFFFFFF, K = 0xFF000000;

std::vector<uint32_t> row(int y, int x0, int n) {
    std::vector<uint32_t> out;
    for (int x = x0; x < x0 + n; ++x) out.push_back(GraphicsTest::back(x, y));
    return out;
}

using Row = std::vector<uint32_t>;

TEST_F(GraphicsTest, PlainAndRectangleBlitsClip) {
    int img = imageOf(2, 2, {A, B, C, D});
    EXPECT_TRUE(drawImage(-1, -1, img, true));  // only D lands on the screen
    EXPECT_EQ(back(0, 0), D);
    EXPECT_EQ(back(1, 0), K);
    EXPECT_TRUE(drawImageRect(5, 5, 1, 0, 1, 2, img, true));
    EXPECT_EQ(back(5, 5), B);
    EXPECT_EQ(back(5, 6), D);
    EXPECT_EQ(back(6, 5), K);
    // Source rectangles beyond the image are cut to it.
    EXPECT_TRUE(drawImageRect(8, 0, -1, -1, 10, 10, img, true));
    EXPECT_EQ(back(9, 1), A);
    EXPECT_EQ(back(10, 2), D);
    EXPECT_FALSE(drawImageRect(0, 0, 5, 5, 2, 2, img, true));
    EXPECT_FALSE(drawImageRect(0, 0, 0, 0, 0, 2, img, true));
    // Wholly outside the screen: clipped to nothing, which is no failure.
    EXPECT_TRUE(drawImage(100, 0, img, true));
    EXPECT_TRUE(drawImage(INT32_MAX, INT32_MAX, img, true));
    EXPECT_TRUE(drawImage(INT32_MIN, 0, img, true));
    EXPECT_FALSE(drawImage(0, 0, img + 100, true));
}

// Every kind of image draw, placed partly or wholly across each edge of the screen, succeeds; the
// pixels it leaves on the screen are those of the same draw made whole on a larger screen and then cut.
TEST_F(GraphicsTest, DrawsClippedAtAnyEdgeSucceedAndMatchTheWholeDrawCut) {
    int img = imageOf(6, 4, {A, B, C, D, K, A, B, C, D, K, A, B, C, D, K, A, B, C, D, K, A, B, C, D});
    int blend = imageOf(6, 4,
                        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080,
                         0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080});
    struct Draw {
        const char* name;
        bool (*draw)(int x, int y, int image, int blendImage);
        // A four-point draw samples through a projective mapping whose rounding moves with the place
        // of the clipped box: its border pixels may differ by one, so only its success is compared.
        bool exact = true;
    };
    const Draw draws[] = {
        {"plain", [](int x, int y, int i, int) { return drawImage(x, y, i, true); }},
        {"rectangle", [](int x, int y, int i, int) { return drawImageRect(x, y, 1, 1, 5, 3, i, true); }},
        {"stretched",
         [](int x, int y, int i, int) { return drawImageStretched(x, y, x + 9, y + 7, i, true); }},
        {"turned",
         [](int x, int y, int i, int) { return drawImageRotated(x, y, 0, 0, 1.5, 1.25, 0.5, i, true); }},
        {"quad",
         [](int x, int y, int i, int) {
             return drawImageQuad(x, y, x + 7, y + 1, x + 6, y + 5, x, y + 4, i, true);
         },
         false},
        {"tiled",
         [](int x, int y, int i, int) { return drawImageTiled(x, y, x + 9, y + 6, 1, 2, 1, 0.3, i, true); }},
        {"wiped", [](int x, int y, int i, int b) { return drawImageWiped(x, y, i, true, b, 100, 40); }},
    };
    struct Place {
        int x, y;
    };
    const Place places[] = {
        {-3, 2},  {12, 2}, {4, -2},  {4, 6},   // across the left, right, top and bottom edges
        {-2, -2}, {13, 6},                     // across two edges at a corner
        {-40, 2}, {40, 2}, {4, -30}, {4, 30},  // wholly beyond each edge
    };
    constexpr int Pad = 48;
    const int big = makeScreen(16 + 2 * Pad, 8 + 2 * Pad, false);
    for (bool bilinear : {false, true}) {
        setBilinear(bilinear);
        for (const Draw& d : draws) {
            for (const Place& p : places) {
                const std::string what = std::string(d.name) + " at " + std::to_string(p.x) + "," +
                                         std::to_string(p.y) + (bilinear ? " bilinear" : "");
                fill(backScreen(), K);
                EXPECT_TRUE(d.draw(p.x, p.y, img, blend)) << what;
                ASSERT_TRUE(setDrawTarget(big));
                fill(big, K);
                EXPECT_TRUE(d.draw(p.x + Pad, p.y + Pad, img, blend)) << what;
                ASSERT_TRUE(setDrawTarget(backScreen()));
                if (!d.exact) continue;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 16; ++x)
                        ASSERT_EQ(back(x, y), pixel(big, x + Pad, y + Pad))
                            << what << " pixel " << x << "," << y;
            }
        }
    }
    setBilinear(false);
}

TEST_F(GraphicsTest, NearestStretchReplicatesAndMirrors) {
    int img = imageOf(2, 2, {A, B, C, D});
    EXPECT_TRUE(drawImageStretched(0, 0, 4, 4, img, true));
    EXPECT_EQ(row(0, 0, 4), (Row{A, A, B, B}));
    EXPECT_EQ(row(3, 0, 4), (Row{C, C, D, D}));
    // Reversed x: mirrored.
    EXPECT_TRUE(drawImageStretched(10, 0, 6, 2, img, true));
    EXPECT_EQ(row(0, 6, 4), (Row{B, B, A, A}));
    // Float rectangle: only pixels whose centres lie inside are drawn.
    fill(backScreen(), K);
    EXPECT_TRUE(drawImageStretchedF(0.6, 0, 3.4, 1, img, true));
    EXPECT_EQ(row(0, 0, 4), (Row{K, A, B, K}));
    // Zero width, NaN and huge values draw nothing or clip.
    EXPECT_FALSE(drawImageStretched(3, 0, 3, 4, img, true));
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(drawImageStretchedF(nan, 0, 4, 4, img, true));
    EXPECT_FALSE(drawImageStretchedF(0, 0, inf, 4, img, true));
    fill(backScreen(), K);
    drawImageStretchedF(-1e12, -1e12, 1e12, 1e12, img,
                        true);  // far too large for fixed point: skipped or drawn, no crash
    EXPECT_TRUE(drawImageStretched(-2000000000, 0, 2000000000, 8, img, true));
    EXPECT_EQ(back(0, 0), A);
    EXPECT_EQ(back(15, 7), C);
}

TEST_F(GraphicsTest, BilinearStretchInterpolates) {
    int img = imageOf(2, 1, {0xFF000000, 0xFFFCFCFC});
    setBilinear(true);
    EXPECT_TRUE(drawImageStretched(0, 0, 4, 1, img, true));
    // Centres at source 0.25, 0.75, 1.25, 1.75: edges hold, inner pixels weigh 1/4 and 3/4.
    EXPECT_EQ(row(0, 0, 4), (Row{0xFF000000, 0xFF3F3F3F, 0xFFBDBDBD, 0xFFFCFCFC}));
    // Half a pixel to the right: exactly halfway.
    EXPECT_TRUE(drawImageStretchedF(0.5, 1, 2.5, 2, imageOf(2, 1, {0xFF000000, 0xFFFEFEFE}), true));
    EXPECT_EQ(back(1, 1), 0xFF7F7F7Fu);
    setBilinear(false);
}

TEST_F(GraphicsTest, RotationQuadAndTiling) {
    int img = imageOf(2, 2, {A, B, C, D});
    // A quarter turn clockwise about the centre.
    EXPECT_TRUE(drawImageRotated(1, 1, 1, 1, 1, 1, M_PI / 2, img, true));
    EXPECT_EQ(row(0, 0, 2), (Row{C, A}));
    EXPECT_EQ(row(1, 0, 2), (Row{D, B}));
    // Negative scale on x mirrors; scale 2 doubles; the one-scale form turns about the centre.
    EXPECT_TRUE(drawImageRotated(4, 0, 0, 0, -1, 1, 0, img, true));
    EXPECT_EQ(row(0, 2, 2), (Row{B, A}));
    EXPECT_TRUE(drawImageRotatedCentre(8, 2, 2, 0, img, true));
    EXPECT_EQ(row(0, 6, 4), (Row{A, A, B, B}));
    EXPECT_EQ(row(3, 6, 4), (Row{C, C, D, D}));
    // Zoomed to nothing or placed far off the screen, a turned draw shows nothing and succeeds.
    fill(backScreen(), K);
    EXPECT_TRUE(drawImageRotated(1, 1, 1, 1, 0, 1, 0, img, true));
    EXPECT_TRUE(drawImageRotated(1e300, 1, 1, 1, 1, 1, 0, img, true));
    EXPECT_EQ(row(0, 0, 16), Row(16, K));
    EXPECT_FALSE(drawImageRotated(1, 1, 1, 1, 1, 1, std::nan(""), img, true));
    EXPECT_FALSE(drawImageRotated(std::nan(""), 1, 1, 1, 0, 1, 0, img, true));

    // A quadrilateral that is the image's own rectangle equals a plain blit, with either sampling.
    int big = imageOf(3, 2, {A, B, C, D, K, A});
    for (bool bilinear : {false, true}) {
        setBilinear(bilinear);
        fill(backScreen(), 0xFF123456);
        EXPECT_TRUE(drawImageQuad(5, 4, 8, 4, 8, 6, 5, 6, big, true));
        Row quad0 = row(4, 4, 5), quad1 = row(5, 4, 5);
        fill(backScreen(), 0xFF123456);
        drawImage(5, 4, big, true);
        EXPECT_EQ(quad0, row(4, 4, 5));
        EXPECT_EQ(quad1, row(5, 4, 5));
    }
    setBilinear(false);
    // A mirrored quad (corners swapped left to right) and a degenerate one.
    fill(backScreen(), K);
    EXPECT_TRUE(drawImageQuad(2, 0, 0, 0, 0, 2, 2, 2, img, true));
    EXPECT_EQ(row(0, 0, 2), (Row{B, A}));
    EXPECT_FALSE(drawImageQuad(0, 0, 0, 0, 0, 0, 0, 0, img, true));

    // Tiling a 2x1 image over 5 pixels with the pattern moved one pixel right.
    int tile = imageOf(2, 1, {A, B});
    fill(backScreen(), K);
    EXPECT_TRUE(drawImageTiled(0, 7, 5, 8, 1, 0, 1, 0, tile, true));
    EXPECT_EQ(row(7, 0, 6), (Row{B, A, B, A, B, K}));
    EXPECT_TRUE(drawImageTiled(0, 6, 4, 7, -5, 0, 2, 0, tile, true));
    EXPECT_EQ(row(6, 0, 4), (Row{A, B, B, A}));  // source x (x + 5.5) / 2
    EXPECT_FALSE(drawImageTiled(0, 0, 5, 5, 0, 0, 0, 0, tile, true));
}

TEST_F(GraphicsTest, TransformedDrawsHonourTransparencyAndBrightness) {
    int img = imageOf(1, 1, {0x80800000});  // half-transparent red
    fill(backScreen(), 0xFF0000FF);
    drawImageRotated(0.5, 0.5, 0.5, 0.5, 1, 1, 0, img, false);  // opaque
    EXPECT_EQ(back(0, 0), 0xFF800000u);
    drawImageRotated(1.5, 0.5, 0.5, 0.5, 1, 1, 0, img, true);
    EXPECT_EQ(back(1, 0), 0xFF80007Fu);
    setBrightness(0, 255, 255);
    drawImageQuad(2, 0, 3, 0, 3, 1, 2, 1, img, true);
    EXPECT_EQ(back(2, 0), 0xFF00007Fu);
    resetDrawState();
}

}  // namespace
}  // namespace platform::testing
