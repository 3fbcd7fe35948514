#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

TEST_F(GraphicsTest, MaskPlaneBlocksDrawingWhileInUse) {
    int white = imageOf(1, 1, {0xFFFFFFFF});
    ASSERT_FALSE(fillMaskPlane(1));  // no plane yet
    EXPECT_EQ(maskPlaneValue(0, 0), -1);
    ASSERT_TRUE(createMaskPlane());
    EXPECT_EQ(maskPlaneValue(0, 0), 0);
    ASSERT_TRUE(fillMaskPlane(300));
    EXPECT_EQ(maskPlaneValue(15, 7), 255);

    // A 3x1 mask: white, grey, black. White see-through writes grey and black; black see-through
    // writes white and grey.
    auto png = pngBytes(3, 1, {255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255});
    int mask = loadMaskFromMemory(png.data(), png.size());
    ASSERT_GT(mask, 0);
    int w, h;
    EXPECT_TRUE(maskSize(mask, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_TRUE(drawMask(0, 0, mask, true));
    EXPECT_EQ(maskPlaneValue(0, 0), 255);
    EXPECT_EQ(maskPlaneValue(1, 0), 128);
    EXPECT_EQ(maskPlaneValue(2, 0), 0);
    fillMaskPlane(0);
    EXPECT_TRUE(drawMask(14, 1, mask, false));  // clipped at the right edge
    EXPECT_EQ(maskPlaneValue(14, 1), 255);
    EXPECT_EQ(maskPlaneValue(15, 1), 128);

    setMaskUse(true);
    drawImageTiled(0, 0, 16, 2, 0, 0, 1, 0, white, true);
    EXPECT_EQ(back(13, 1), 0xFFFFFFFFu);
    EXPECT_EQ(back(14, 1), 0xFF000000u);
    EXPECT_EQ(back(15, 1), 0xFF000000u);
    setMaskUse(false);
    drawImage(15, 1, white, true);
    EXPECT_EQ(back(15, 1), 0xFFFFFFFFu);

    EXPECT_TRUE(deleteMask(mask));
    EXPECT_FALSE(drawMask(0, 0, mask, true));
    EXPECT_EQ(maskCount(), 0);
    deleteMaskPlane();
    setMaskUse(true);  // no plane: drawing is free
    drawImage(14, 1, white, true);
    EXPECT_EQ(back(14, 1), 0xFFFFFFFFu);
}

TEST_F(GraphicsTest, WipeUsesBorderAndRange) {
    // Blend image levels 0, 64, 128, 255; border 128, range 64: T = 128 * 319 / 255 - 64 = 96.
    int blend = imageOf(4, 1, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF});
    int old = imageOf(4, 1, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    ASSERT_TRUE(drawImageWiped(0, 0, old, false, blend, 128, 64));
    // Alphas clamp((v - 96) * 255 / 64): 0, 0, 127, 255.
    EXPECT_EQ(back(0, 0), 0xFF000000u);
    EXPECT_EQ(back(1, 0), 0xFF000000u);
    EXPECT_EQ(back(2, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(back(3, 0), 0xFFFFFFFFu);
    // Border 0 shows everything, 255 nothing; a range of 0 is taken as 1.
    ASSERT_TRUE(drawImageWiped(0, 1, old, false, blend, 0, 64));
    EXPECT_EQ(back(0, 1), 0xFFFFFFFFu);
    ASSERT_TRUE(drawImageWiped(0, 2, old, false, blend, 255, 0));
    EXPECT_EQ(back(3, 2), 0xFF000000u);
    EXPECT_FALSE(drawImageWiped(0, 0, old, false, -1, 128, 64));
}

TEST_F(GraphicsTest, FiltersChangePixelsInPlace) {
    int img = imageOf(4, 1, {0xFFFF0000, 0xFF808080, 0x80400000, 0x00000000});
    ASSERT_TRUE(filterInvert(img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF00FFFFu);
    EXPECT_EQ(pixel(img, 2, 0), 0x80408080u);
    EXPECT_EQ(pixel(img, 3, 0), 0u);
    filterInvert(img);

    // Hue: red turned by 120 degrees is green, set to 240 is blue; grey has no hue.
    ASSERT_TRUE(filterHsb(img, 0, 120, 0, 0));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF808080u);
    ASSERT_TRUE(filterHsb(img, 1, 240, 0, 0));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF0000FFu);
    ASSERT_TRUE(filterHsb(img, 0, 0, -255, 0));  // no saturation: grey (0 + 0 + 255) / 4
    EXPECT_EQ(pixel(img, 0, 0), 0xFF3F3F3Fu);
    ASSERT_TRUE(filterHsb(img, 0, 0, 0, 999));  // brightness clamped to 255: white
    EXPECT_EQ(pixel(img, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(img, 2, 0), 0x80808080u);

    // Levels: input 64..192 stretched to 0..255, output reversed.
    int lv = imageOf(3, 1, {0xFF404040, 0xFF808080, 0xFFC0C0C0});
    ASSERT_TRUE(filterLevels(lv, 64, 192, 100, 255, 0));
    EXPECT_EQ(pixel(lv, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(lv, 1, 0), 0xFF808080u);  // (128 - 64) * 255 / 128 = 127 -> 255 - 127
    EXPECT_EQ(pixel(lv, 2, 0), 0xFF000000u);
    EXPECT_TRUE(filterLevels(lv, 300, -5, 0, 0, 300));  // clamped, no crash

    // Gauss: a flat area stays flat, a dot spreads evenly and keeps its sum.
    int flat = makeImage(8, 8, true);
    fill(flat, 0xFF204060);
    ASSERT_TRUE(filterGauss(flat, 16, 300));
    EXPECT_EQ(pixel(flat, 0, 0), 0xFF204060u);
    EXPECT_EQ(pixel(flat, 4, 5), 0xFF204060u);
    int dot = makeImage(9, 9, true);
    fill(dot, 0);
    imagePixels(dot, nullptr)[4 * 9 + 4] = 0xFFFFFFFF;
    ASSERT_TRUE(filterGauss(dot, 8, 100));
    EXPECT_EQ(pixel(dot, 3, 4), pixel(dot, 5, 4));
    EXPECT_EQ(pixel(dot, 4, 3), pixel(dot, 3, 4));
    EXPECT_LT(pixel(dot, 4, 4) >> 24, 255u);
    EXPECT_GT(pixel(dot, 4, 4) >> 24, pixel(dot, 3, 4) >> 24);
    int sum = 0;
    for (int i = 0; i < 81; ++i) sum += imagePixels(dot, nullptr)[i] >> 24;
    EXPECT_NEAR(sum, 255, 12);
    EXPECT_TRUE(filterGauss(dot, 8, 0));  // strength 0: unchanged
    EXPECT_TRUE(filterGauss(dot, 99, 1000000));

    // A filter on a sub-image stays inside its rectangle; the screen can be filtered too.
    int parent = imageOf(2, 1, {0xFF000000, 0xFF000000});
    int right = makeSubImage(parent, 1, 0, 1, 1);
    filterInvert(right);
    EXPECT_EQ(pixel(parent, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(parent, 1, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(filterInvert(backScreen()));
    EXPECT_EQ(back(0, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace platform::testing
