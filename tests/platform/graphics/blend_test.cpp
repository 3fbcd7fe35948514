#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

// Target (255, 200, 100, 50) opaque, source premultiplied (160, 120, 60, 20), parameter 128; the
// expected pixels are the blend formulas worked out with round(a * b / 255) at each product.
struct BlendCase {
    int mode;
    int bright[3];
    uint32_t expected;
};

const BlendCase kCases[] = {
    {0, {255, 255, 255}, 0xFFC36127},  {1, {255, 255, 255}, 0xFFC5632C}, {2, {255, 255, 255}, 0xFFFF823C},
    {3, {255, 255, 255}, 0xFF8C4628},  {4, {255, 255, 255}, 0xFF5E1804}, {10, {255, 255, 255}, 0xFF9D7768},
    {11, {255, 255, 255}, 0xFFB85024}, {0, {128, 255, 64}, 0xFF876118},  {1, {128, 255, 64}, 0xFFA76325},
    {2, {128, 255, 64}, 0xFFE68235},   {3, {128, 255, 64}, 0xFFAA462F},  {4, {128, 255, 64}, 0xFF2F1801},
    {10, {128, 255, 64}, 0xFFBB7770},  {11, {128, 255, 64}, 0xFFA15023},
};

TEST_F(GraphicsTest, BlendModesFollowTheirFormulasWithBrightnessAndMask) {
    const uint32_t target = 0xFFC86432, source = 0xA0783C14;
    int src = imageOf(1, 1, {source});
    int stretchSrc = imageOf(1, 1, {source});
    ASSERT_TRUE(createMaskPlane());
    for (const BlendCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " bright " << c.bright[0]);
        fill(backScreen(), target);
        fillMaskPlane(0);
        ASSERT_TRUE(setBlendMode(c.mode, 128));
        setBrightness(c.bright[0], c.bright[1], c.bright[2]);
        // The plain blit, the stretched path (through the sampling buffer) and a shape-free mask check.
        setMaskUse(false);
        EXPECT_TRUE(drawImage(0, 0, src, true));
        EXPECT_EQ(back(0, 0), c.expected);
        EXPECT_TRUE(drawImageStretched(2, 0, 4, 2, stretchSrc, true));
        EXPECT_EQ(back(3, 1), c.expected);
        // Through the mask: a blocked pixel keeps the target, an open one blends.
        setMaskUse(true);
        std::vector<uint8_t> png = pngBytes(2, 1, {255, 255, 255, 255, 0, 0, 0, 255});
        int mask = loadMaskFromMemory(png.data(), png.size());
        ASSERT_TRUE(drawMask(6, 0, mask, false));  // black is see-through: only (6, 0) blocks
        EXPECT_TRUE(drawImageStretched(6, 0, 8, 1, stretchSrc, true));
        EXPECT_EQ(back(6, 0), target);
        EXPECT_EQ(back(7, 0), c.expected);
        EXPECT_TRUE(drawImage(7, 1, src, true));
        EXPECT_EQ(back(7, 1), c.expected);
        deleteMask(mask);
    }
    resetDrawState();
}

TEST_F(GraphicsTest, OpaqueDrawsAndAlphaTargetsAndClamps) {
    // An opaque image is copied whether drawn with transparency or not, and gives the blended result.
    int solid = imageOf(2, 1, {0xFF102030, 0xFF405060});
    imagePixelsChanged(solid);
    fill(backScreen(), 0xFFFFFFFF);
    drawImage(3, 3, solid, true);
    drawImageRect(5, 3, 1, 0, 1, 1, solid, false);
    EXPECT_EQ(back(3, 3), 0xFF102030u);
    EXPECT_EQ(back(4, 3), 0xFF405060u);
    EXPECT_EQ(back(5, 3), 0xFF405060u);
    // A half-transparent pixel written later makes it blend again.
    imagePixels(solid, nullptr)[0] = 0x80000000;
    drawImage(3, 3, solid, true);
    EXPECT_EQ(back(3, 3), 0xFF081018u);  // 0x102030 * 127 / 255

    // Without transparency the source counts as opaque: its colour as laid over black.
    int src = imageOf(1, 1, {0x40201000});
    fill(backScreen(), 0xFFFFFFFF);
    drawImage(0, 0, src, false);
    EXPECT_EQ(back(0, 0), 0xFF201000u);
    drawImage(1, 0, src, true);
    EXPECT_EQ(back(1, 0), 0xFFDFCFBFu);  // 0x20 + 255 * (255 - 64) / 255

    // On a screen with alpha, source over also builds up alpha; additive keeps it.
    int screen = makeScreen(2, 1, true);
    setDrawTarget(screen);
    drawImage(0, 0, src, true);
    EXPECT_EQ(pixel(screen, 0, 0), 0x40201000u);
    setBlendMode(2, 255);
    drawImage(1, 0, src, true);
    EXPECT_EQ(pixel(screen, 1, 0), 0x00201000u);

    // Out-of-range parameters and brightness are clamped; unknown modes are refused.
    EXPECT_TRUE(setBlendMode(1, 999));
    int mode, param;
    getBlendMode(&mode, &param);
    EXPECT_EQ(param, 255);
    EXPECT_TRUE(setBlendMode(1, -5));
    getBlendMode(&mode, &param);
    EXPECT_EQ(param, 0);
    EXPECT_FALSE(setBlendMode(5, 100));
    getBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    setBrightness(300, -20, 128);
    int r, g, b;
    getBrightness(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 128);
    // Parameter 0 draws nothing visible.
    setDrawTarget(backScreen());
    fill(backScreen(), 0xFF112233);
    drawImage(0, 0, src, true);
    EXPECT_EQ(back(0, 0), 0xFF112233u);
}

}  // namespace
}  // namespace platform::testing

#include <random>

#include "platform/graphics/blend.h"

namespace platform::gfx {
namespace {

// The vector source-over loop must give exactly the pixels of the per-pixel formula (the masked
// path, with an all-open mask, runs the per-pixel code).
TEST(BlendSpan, VectorSourceOverEqualsTheFormula) {
    std::mt19937 rng(7);
    std::vector<uint32_t> src(1001), a(1001), b(1001);
    for (size_t i = 0; i < src.size(); ++i) {
        uint32_t alpha = i % 5 == 0 ? 255 : i % 7 == 0 ? 0 : rng() & 255;
        auto channel = [&] { return alpha ? rng() % (alpha + 1) : 0; };
        src[i] = (alpha << 24) | (channel() << 16) | (channel() << 8) | channel();
        a[i] = b[i] = rng();
    }
    std::vector<uint8_t> open(src.size(), 0);
    BlendSetup setup;
    blendSpan(a.data(), src.data(), static_cast<int>(src.size()), setup, nullptr);
    blendSpan(b.data(), src.data(), static_cast<int>(src.size()), setup, open.data());
    EXPECT_EQ(a, b);
    // Spot check against the formula directly.
    uint32_t d = 0xFFFFFFFF, s = 0x80402010;
    overSpan(&d, &s, 1);
    EXPECT_EQ(d, 0xFFBF9F8Fu);  // each channel: s + 255 * 127 / 255
}

}  // namespace
}  // namespace platform::gfx
