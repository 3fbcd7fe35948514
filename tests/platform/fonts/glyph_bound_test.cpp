// The rasterised glyphs of every font together stay within one bound: the glyphs used longest ago
// go first, and come back the same when they are drawn again; the glyphs of a text being drawn stay
// until it is drawn, even when the text alone needs more than the bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"

namespace {

constexpr int ScreenW = 640, ScreenH = 64;

// The UTF-8 text of `count` different kanji from U+4E00 + first on.
std::string kanji(int first, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        const char32_t c = 0x4E00 + static_cast<char32_t>(first + k);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

class GlyphBound : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        ASSERT_TRUE(platform::startFonts());
    }
    void TearDown() override {
        platform::setGlyphCacheLimit(platform::DefaultGlyphCacheBytes);
        platform::stopFonts();
        platform::stopGraphics();
    }
    // The screen's pixels after clearing it and drawing the text.
    static std::vector<uint32_t> drawn(const std::string& text, int font) {
        const int screen = platform::backScreen();
        platform::setDrawTarget(screen);
        platform::drawBox(0, 0, ScreenW, ScreenH, 0x000000, true);
        EXPECT_TRUE(platform::drawFontString(2, 2, text, 0xffffff, font, 0x3060c0));
        int pitch = 0;
        const uint32_t* px = platform::imagePixels(screen, &pitch);
        std::vector<uint32_t> out;
        for (int y = 0; y < ScreenH; ++y) out.insert(out.end(), px + y * pitch, px + y * pitch + ScreenW);
        return out;
    }
};

TEST_F(GlyphBound, FourLargeFontsOfManyCharactersStayWithinTheBound) {
    constexpr size_t Limit = 512 << 10;
    platform::setGlyphCacheLimit(Limit);
    size_t most = 0;
    for (int size = 48; size > 44; --size) {
        const int font = platform::createFont("MS Gothic", size, 6, platform::FontAntialiasedEdge, 2);
        ASSERT_GT(font, 0);
        // Character by character, as the text renderer draws, and measured as it lays a text out.
        for (int k = 0; k < 150; ++k) {
            const std::string one = kanji(k, 1);
            ASSERT_GT(platform::fontStringWidth(font, one), 0);
            ASSERT_TRUE(platform::drawFontString(0, 0, one, 0xffffff, font, 0));
            most = std::max(most, platform::glyphCacheBytes());
        }
        EXPECT_LT(platform::fontCachedGlyphCount(font), 150);
    }
    // Six hundred glyphs of some 3 KB each would hold about 2 MB.
    EXPECT_LE(most, Limit);
    EXPECT_GT(most, Limit / 2);
    // Deleted fonts give their glyphs' bytes back.
    platform::deleteAllFonts();
    EXPECT_EQ(platform::glyphCacheBytes(), 0u);
}

TEST_F(GlyphBound, ATextLargerThanTheBoundDrawsWholeAndDroppedGlyphsComeBackTheSame) {
    const int font = platform::createFont("MS Gothic", 24, 6, platform::FontAntialiasedEdge, 2);
    ASSERT_GT(font, 0);
    // Longer than a kept block, so that every draw reads each glyph again.
    const std::string text = kanji(0, 100);
    const std::vector<uint32_t> unbounded = drawn(text, font);
    ASSERT_GE(platform::fontCachedGlyphCount(font), 100);
    const int width = platform::fontStringWidth(font, text);
    ASSERT_GT(width, 0);

    // A bound below a single glyph: the text still draws whole, glyph for glyph as before.
    platform::setGlyphCacheLimit(1);
    EXPECT_LE(platform::fontCachedGlyphCount(font), 1);       // the rest went at once
    EXPECT_EQ(platform::fontStringWidth(font, text), width);  // widths are kept apart from the glyphs
    EXPECT_LE(platform::fontCachedGlyphCount(font), 1);
    EXPECT_EQ(drawn(text, font), unbounded);
    // Between texts only the last one's glyphs may stay past the bound.
    EXPECT_LE(platform::fontCachedGlyphCount(font), 100);
    EXPECT_EQ(drawn(kanji(200, 3), font).size(), unbounded.size());
    EXPECT_LE(platform::fontCachedGlyphCount(font), 3);
    EXPECT_EQ(drawn(text, font), unbounded);

    // Back under the default bound every glyph stays again.
    platform::setGlyphCacheLimit(platform::DefaultGlyphCacheBytes);
    EXPECT_EQ(drawn(text, font), unbounded);
    EXPECT_EQ(drawn(text, font), unbounded);
    EXPECT_GE(platform::fontCachedGlyphCount(font), 100);
}

}  // namespace
