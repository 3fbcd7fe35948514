#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "base/text_escape.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/image_files.h"
#include "support/report_test_support.h"
#include "text/font_cache.h"
#include "text/golden_image.h"
#include "text/text_object.h"

namespace {

constexpr int ScreenW = 160, ScreenH = 80;
constexpr int FontSize = 20;

std::string escape(uint8_t code, int stored = 0) {
    return makeTextEscape(code, stored);
}

class TextRenderer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(ScreenW, ScreenH));
        ASSERT_TRUE(platform::startFonts());
        setDefaultGameSettings(g_gameSettings);
        g_gameSystemState = GameSystemState();
        g_gameSystemState.defaultFontSize = FontSize;
        g_fontCache = FontCache();
        selectDefaultFonts();
        saved_ = {g_screenScale, g_screenWidth, g_screenHeight, g_tileSize, g_frameStep};
        g_screenScale = 1;
        g_screenWidth = ScreenW;
        g_screenHeight = ScreenH;
        g_tileSize = 32;
        g_frameStep = 1;
        g_sceneControl.choiceCount = 0;
    }
    void TearDown() override {
        g_fontCache = FontCache();
        g_gameSystemState = GameSystemState();
        setDefaultGameSettings(g_gameSettings);
        g_screenScale = saved_[0];
        g_screenWidth = saved_[1];
        g_screenHeight = saved_[2];
        g_tileSize = saved_[3];
        g_frameStep = saved_[4];
        g_sceneControl.choiceCount = 0;
        platform::stopFonts();
        platform::stopGraphics();
    }

    // The object with a fixed colour table (no System DB needed).
    static TextObject object(const std::string& text) {
        TextObject object;
        object.coloursDirty = false;
        object.colourTable = {0xFFFFFF, 0xFF0000, 0x00FF00};
        object.text = text;
        return object;
    }
    static int widthOf(const std::string& text, int size = FontSize) {
        g_fontCache.get(0, size, 5, 0, g_fontCache.defaultMode);
        return platform::fontStringWidth(g_fontCache.handle(0, 0, g_fontCache.defaultMode, size), text);
    }
    static uint32_t pixel(int x, int y) {
        int pitch = 0;
        return platform::imagePixels(platform::backScreen(), &pitch)[y * pitch + x] & 0xFFFFFF;
    }
    // Columns [x0, x1) of the rows [y0, y1) that hold any ink.
    static bool inkIn(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixel(x, y) != 0) return true;
        return false;
    }
    // A screen of one colour, usable as an image.
    static int colourImage(int width, int height, uint32_t rgb) {
        const int image = platform::makeScreen(width, height, false);
        platform::setDrawTarget(image);
        platform::drawBox(0, 0, width, height, rgb, true);
        platform::setDrawTarget(platform::backScreen());
        return image;
    }
    static bool hasColour(int x0, int y0, int x1, int y1, uint32_t rgb) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixel(x, y) == rgb) return true;
        return false;
    }
    static void clearScreen() { platform::drawBox(0, 0, ScreenW, ScreenH, 0, true); }

  private:
    std::vector<int> saved_;
};

TEST_F(TextRenderer, LinesBreakWithTheLineSpacingOfTheirKind) {
    // Line spacing: setting byte 11 (6) between message lines, byte 12 (set to 10) between choices.
    g_gameSettings.settingBytes[12] = 10;
    struct Case {
        bool choices;
        int bTop;  // top of the line holding B
        size_t heights;
    };
    // Messages: the empty line gets a recorded height, so it adds a line and a spacing more; choices:
    // an empty line takes no room.
    for (const Case& c : {Case{false, 2 * (FontSize + 6), 3}, Case{true, FontSize + 10, 3}}) {
        g_sceneControl.choiceCount = 3;
        TextObject text = object("A\n\nB");
        text.choiceLineMode = c.choices;
        int width = 0, height = 0;
        text.measure(&width, &height);
        ASSERT_EQ(text.lineTops.size(), 3u) << c.choices;
        EXPECT_EQ(text.lineTops[2], c.bTop) << c.choices;
        EXPECT_EQ(height, c.bTop + FontSize) << c.choices;
        EXPECT_EQ(width, widthOf("A")) << c.choices;
        EXPECT_EQ(text.lineHeights.size(), c.heights) << c.choices;
    }
}

TEST_F(TextRenderer, ChoiceLinesKeepExactlyTheChoiceCountOfHeights) {
    g_sceneControl.choiceCount = 3;
    TextObject text = object("A\nB");
    text.choiceLineMode = true;
    text.measure(nullptr, nullptr);
    ASSERT_EQ(text.lineHeights.size(), 3u);
    EXPECT_EQ(text.lineHeights[2], 0);
}

TEST_F(TextRenderer, FormatCodesChangeTheLayout) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        int height;
    };
    const int a = widthOf("A");
    const Case cases[] = {
        {"size", escape(EscapeCode::FontSize, 30) + "A", widthOf("A", 30), 30},
        {"size change", escape(EscapeCode::FontSizeChange, 5000 - 8) + "A", widthOf("A", 12), 12},
        {"line height", escape(EscapeCode::LineHeight, 40) + "A", a, 40},
        {"pen x", escape(EscapeCode::PenX, 5050) + "A", 50 + a, FontSize},
        {"pen move", "A" + escape(EscapeCode::MovePenX, 5007) + "A", 2 * a + 7, FontSize},
        {"kerning", escape(EscapeCode::Kerning, 123) + "AA", 2 * (a - 3), FontSize},
        // An icon that was never loaded draws nothing and leaves the pen where it was.
        {"missing icon", "A" + escape(EscapeCode::Icon, 10000) + "A", 2 * a, FontSize},
        // An escape cut off by the end of the text is never read past it.
        {"cut escape", std::string("A\x01\x06\x02\x0e", 5), a, FontSize},
        {"carriage return", "A\rA", 2 * a, FontSize},
    };
    for (const Case& c : cases) {
        TextObject text = object(c.text);
        int width = 0, height = 0;
        text.measure(&width, &height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST_F(TextRenderer, ColourAndFontSlotCodesAreLimited) {
    // A colour row beyond the table takes its last row; a slot of 7 is slot 3, a negative one slot 0.
    TextObject text = object(escape(EscapeCode::Colour, 50) + "A");
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(text.colourIndex, 2);
    EXPECT_TRUE(inkIn(0, 0, ScreenW, ScreenH));

    for (const auto& [stored, slot] : {std::pair{7 + 14, 3}, std::pair{0xF0, 0}}) {
        TextObject slotted = object(std::string("\x01\x04\x11", 3) + static_cast<char>(stored) + "\x01" + "A");
        slotted.measure(nullptr, nullptr);
        EXPECT_EQ(slotted.fontSlot, slot) << stored;
    }
}

TEST_F(TextRenderer, TheRevealTypesCharactersAndEscapesInTurn) {
    // "A", a colour code, "B": the A at 1 unit, the colour at 2, the B at 2.
    TextObject text = object("A" + escape(EscapeCode::Colour, 1) + "B");
    text.measure(nullptr, nullptr);
    const int a = widthOf("A");
    text.revealProgress = 1.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(text.colourIndex, 0);
    EXPECT_TRUE(inkIn(0, 0, a, ScreenH));
    EXPECT_FALSE(inkIn(a + 1, 0, ScreenW, ScreenH));
    clearScreen();
    text.revealProgress = 2.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(text.colourIndex, 1);
    EXPECT_TRUE(inkIn(a + 1, 0, ScreenW, ScreenH));
    EXPECT_TRUE(text.fullyShown());

    // Three ASCII letters and one three-byte character are fully shown at 5 units.
    TextObject wide = object("abc\xE3\x81\x82");
    wide.measure(nullptr, nullptr);
    wide.revealProgress = 4.0;
    wide.render(1.0, 1.0, true, 0.0);
    EXPECT_FALSE(wide.fullyShown());
    wide.revealProgress = 5.0;
    wide.render(1.0, 1.0, true, 0.0);
    EXPECT_TRUE(wide.fullyShown());
    EXPECT_EQ(wide.hiddenBytes, 1);
}

TEST_F(TextRenderer, TimedAndKeyWaitsHoldTheTextOncePerCode) {
    TextObject text = object("A" + escape(EscapeCode::TimedWait) + "B" + escape(EscapeCode::KeyWait) + "C");
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(text.waitCounter, 16);
    const int bAt = widthOf("A");
    EXPECT_FALSE(inkIn(bAt + 1, 0, ScreenW, ScreenH));
    while (text.waitCounter > 0) {
        text.render(1.0, 1.0, true, 0.0);  // every pass stops at the code while the wait runs
        text.advanceTyping();
    }
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_TRUE(text.waitingForKey);
    EXPECT_EQ(text.waitCounter, 0);
    const int cAt = widthOf("A") + widthOf("B");
    EXPECT_TRUE(inkIn(bAt + 1, 0, cAt, ScreenH));
    EXPECT_FALSE(inkIn(cAt + 1, 0, ScreenW, ScreenH));
    text.waitingForKey = false;  // the player confirms
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_FALSE(text.waitingForKey);  // each code waits once
    EXPECT_EQ(text.waitCounter, 0);
    EXPECT_TRUE(inkIn(cAt + 1, 0, ScreenW, ScreenH));

    // In a list of choices the key-wait code never waits.
    TextObject choices = object("A" + escape(EscapeCode::KeyWait) + "B");
    choices.choiceLineMode = true;
    choices.revealProgress = 100.0;
    choices.render(1.0, 1.0, true, 0.0);
    EXPECT_FALSE(choices.waitingForKey);
}

TEST_F(TextRenderer, SpeedAndCloseCodesActOnlyWhenDrawing) {
    g_gameSystemState.sysValue11 = 77;
    TextObject text = object(escape(EscapeCode::TypingSpeed, 0) + "A" + escape(EscapeCode::CloseWithoutKey));
    text.typingSpeed = 240.0;
    text.measure(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(text.typingSpeed, 30.0);  // only the cap of the new layout
    EXPECT_FALSE(text.autoClose);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_DOUBLE_EQ(text.typingSpeed, 77.0);
    EXPECT_TRUE(text.autoClose);
}

TEST_F(TextRenderer, AlignmentShiftsALineByItsShortfall) {
    TextObject text = object(escape(EscapeCode::AlignRight) + "A\nAAAA");
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    const int a = widthOf("A");
    const int four = 4 * a;
    // The first line's A stands at the right end of the widest line.
    EXPECT_FALSE(inkIn(0, 0, four - a - 1, FontSize));
    EXPECT_TRUE(inkIn(four - a, 0, four + 1, FontSize));
}

TEST_F(TextRenderer, AnEmptyTextKeepsItsLastLayout) {
    TextObject text = object("AB");
    text.measure(nullptr, nullptr);
    const std::vector<int32_t> widths = text.lineWidths;
    text.text.clear();
    int width = -1, height = -1;
    text.render(1.0, 1.0, false, 0.0);
    EXPECT_EQ(text.lineWidths, widths);
    text.measure(&width, &height);
    EXPECT_EQ(width, widths[0]);
}

TEST_F(TextRenderer, RubyIsDrawnAboveItsBaseInTheRubyColour) {
    g_gameSystemState.sysValue23 = 10;
    TextObject text = object(escape(EscapeCode::Ruby) + "AB,xy]C");
    text.colourTable.assign(14, 0xFFFFFF);
    text.colourTable[13] = 0x0000FF;
    text.originY = 30.0f;
    int width = 0;
    text.measure(&width, nullptr);
    const int base = widthOf("AB");
    EXPECT_EQ(width, base + widthOf("C"));  // the ruby does not move the pen
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    // The small ruby glyphs are anti-aliased: any pure blue shade is the ruby.
    auto blueIn = [](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixel(x, y) != 0 && (pixel(x, y) & 0xFFFF00) == 0) return true;
        return false;
    };
    EXPECT_TRUE(blueIn(0, 18, base, 30));  // the ruby sits above the base
    EXPECT_FALSE(blueIn(0, 33, ScreenW, ScreenH));  // nor among the base letters
    EXPECT_TRUE(hasColour(base, 30, ScreenW, 50, 0xFFFFFF));  // C has the colour from before the group
}

// The ruby size is a system value: outside the sizes a font can have it is limited to the largest
// font there is or to 1, and the group lays out as with any other size.
TEST_F(TextRenderer, TheRubySizeIsLimitedToTheFontSizesThereAre) {
    const struct {
        int32_t value;
        int pixelSize;
    } cases[] = {{INT32_MAX, platform::MaxFontPixelSize},
                 {100000, platform::MaxFontPixelSize},
                 {0, 1},
                 {-7, 1},
                 {INT32_MIN, 1},
                 {12, 12}};
    const int mode = g_fontCache.defaultMode;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        g_gameSystemState.sysValue23 = c.value;
        g_fontCache.clear();
        TextObject text = object(escape(EscapeCode::Ruby) + "AB,xy]C");
        int width = 0;
        text.measure(&width, nullptr);
        EXPECT_EQ(width, widthOf("AB") + widthOf("C"));
        EXPECT_GT(g_fontCache.handle(0, 0, mode, c.pixelSize), 0);
        text.revealProgress = 100.0;
        clearScreen();
        text.render(1.0, 1.0, true, 0.0);
        EXPECT_TRUE(inkIn(widthOf("AB"), 0, ScreenW, ScreenH));  // the C after the group
    }
}

// Rebuilding the colour table gives the first four font vectors at least 80 entries and never fewer
// than they have: fonts already made at larger sizes stay in the cache.
TEST_F(TextRenderer, ARebuiltColourTableNeverShortensTheFontVectors) {
    const int mode = g_fontCache.defaultMode;
    g_fontCache.get(0, 150, 5, 0, mode);
    const int32_t large = g_fontCache.handle(0, 0, mode, 150);
    ASSERT_GT(large, 0);
    const int other = 1 - mode;
    g_fontCache.handles[static_cast<size_t>(other)].resize(30);
    TextObject text = object("A");
    text.coloursDirty = true;
    text.measure(nullptr, nullptr);
    EXPECT_FALSE(text.coloursDirty);
    EXPECT_EQ(g_fontCache.handles[static_cast<size_t>(other)].size(), 80u);
    EXPECT_EQ(g_fontCache.handles[static_cast<size_t>(mode)].size(), 200u);
    EXPECT_EQ(g_fontCache.handle(0, 0, mode, 150), large);
    const int32_t creations = g_fontCache.creations;
    g_fontCache.get(0, 150, 5, 0, mode);
    EXPECT_EQ(g_fontCache.creations, creations);
}

// A font that turned unusable and a character draw that fails are reported once per layout of a
// text, not at every frame that draws it again; a new text is a new layout and reports again.
TEST_F(TextRenderer, DrawFailuresAreReportedOncePerLayout) {
    ReportCollector collector;
    const int mode = g_fontCache.defaultMode;
    TextObject text = object("AB");
    text.measure(nullptr, nullptr);
    const int font = g_fontCache.handle(0, 0, mode, FontSize);
    ASSERT_GT(font, 0);
    ASSERT_TRUE(platform::deleteFont(font));  // the cache still holds the handle
    text.revealProgress = 100.0;
    for (int frame = 0; frame < 4; ++frame) text.render(1.0, 1.0, true, 0.0);
    ASSERT_EQ(ReportCollector::reports().size(), 1u);
    EXPECT_NE(ReportCollector::reports()[0].find("20"), std::string::npos) << ReportCollector::reports()[0];

    text.text = "CD";
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    for (int frame = 0; frame < 3; ++frame) text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(ReportCollector::reports().size(), 2u);

    // Software drawing skips the font check: the draw itself fails.
    g_softModeFlag = 1;
    text.text = "EF";
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    for (int frame = 0; frame < 3; ++frame) text.render(1.0, 1.0, true, 0.0);
    g_softModeFlag = 0;
    ASSERT_EQ(ReportCollector::reports().size(), 3u);
    EXPECT_NE(ReportCollector::reports()[2].find("Can't Draw Message."), std::string::npos);
    g_fontCache.clear();
}

TEST_F(TextRenderer, IconsAndCutImagesTakeTheirSizeInTheLine) {
    const int icon = colourImage(8, 8, 0xFF0000);
    g_fontCache.iconHandles = {0, icon};
    g_fontCache.iconWidths = {0, 8};
    g_fontCache.iconHeights = {0, 8};
    const int a = widthOf("A");
    struct Case {
        std::string text;
        int width;
    };
    for (const Case& c : {Case{"A" + escape(EscapeCode::Icon, 1) + "A", 2 * a + 8},
                          Case{escape(EscapeCode::ImageSize, 200) + "A" + escape(EscapeCode::Icon, 1) + "A", 2 * a + 16},
                          Case{"A" + escape(EscapeCode::IconNearest, 2) + "A", 2 * a}}) {
        TextObject text = object(c.text);
        int width = 0;
        text.measure(&width, nullptr);
        EXPECT_EQ(width, c.width);
    }
    // Drawn with its bottom on the bottom of the line.
    TextObject text = object("A" + escape(EscapeCode::Icon, 1));
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_TRUE(hasColour(a, FontSize - 8, a + 8, FontSize, 0xFF0000));
    EXPECT_FALSE(hasColour(0, 0, ScreenW, FontSize - 8, 0xFF0000));
    g_fontCache.iconHandles.clear();
    platform::deleteImage(icon);

    // "<CUT/X" 0-32 "/Y" 0-32 ">" draws the 32 x 32 top-left part of the file.
    TempGameFolder folder;
    const int picture = colourImage(64, 48, 0x00FF00);
    ASSERT_TRUE(saveImagePngFile(picture, folder.path() + "Data/pic.png"));
    platform::deleteImage(picture);
    TextObject cut = object(escape(EscapeCode::Image) + "<CUT/X0-32/Y0-32>pic.png]A");
    int width = 0, height = 0;
    cut.measure(&width, &height);
    EXPECT_EQ(width, 32 + a);
    EXPECT_EQ(height, 32);
    cut.revealProgress = 100.0;
    cut.render(1.0, 1.0, true, 0.0);
    EXPECT_TRUE(hasColour(0, 0, 32, 32, 0x00FF00));
    EXPECT_FALSE(hasColour(32, 0, ScreenW, ScreenH, 0x00FF00));
    releaseCachedGraphics();
}

// A line with a colour code, an outline and a shadow, compared pixel by pixel with the stored picture.
TEST_F(TextRenderer, LineWithShadowAndOutlineMatchesGoldenImage) {
    TextObject text = object("Ab" + escape(EscapeCode::Colour, 2) + escape(EscapeCode::OutlineOn) +
                             escape(EscapeCode::ShadowOn) + escape(EscapeCode::OutlineColour, 2) + "c\xE3\x81\x82");
    g_gameSystemState.sysValue21 = 2;
    text.originX = 6.0f;
    text.originY = 10.0f;
    text.measure(nullptr, nullptr);
    text.revealProgress = 100.0;
    text.render(1.0, 1.0, true, 0.0);
    EXPECT_EQ(goldenImageDifferences("line_shadow_outline.png", platform::backScreen()), 0);
    // The first letters' white and the later letters' green are both there.
    bool green = false, white = false;
    for (int y = 0; y < ScreenH; ++y)
        for (int x = 0; x < ScreenW; ++x) {
            green = green || pixel(x, y) == 0x00FF00;
            white = white || pixel(x, y) == 0xFFFFFF;
        }
    EXPECT_TRUE(green);
    EXPECT_TRUE(white);
}

}  // namespace
