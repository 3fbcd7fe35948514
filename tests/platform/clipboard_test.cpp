// The clipboard: a text set and read back once video has started, how a UTF-8 text is cut to the
// clipboard's bound, and the platform refusing a longer text.
#include "platform/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text_conversion.h"
#include "platform_fixture.h"

namespace {

TEST(Utf8CutLength, CutsOnlyBetweenCharacters) {
    const std::string a = "\xE3\x81\x82";              // あ, three bytes
    const std::string e = "\xC3\xA9";                  // é, two bytes
    const std::string g = "\xF0\x9F\x98\x80";          // an emoji, four bytes
    const std::string stray = "\x80\x80\x80\x80\x80";  // continuation bytes with no lead
    struct Case {
        const char* name;
        std::string text;
        size_t maxBytes;
        size_t expected;
    } cases[] = {
        {"fits whole", "ab" + a, 5, 5},
        {"shorter than the bound", "ab", 100, 2},
        {"at a boundary", "ab" + a + "c", 5, 5},
        {"inside a three-byte character", "ab" + a + "c", 4, 2},
        {"after its first byte", "ab" + a, 3, 2},
        {"inside a two-byte character", "x" + e, 2, 1},
        {"inside a four-byte character", "x" + g, 4, 1},
        {"a bound of 0", a, 0, 0},
        {"a first character longer than the bound", a + "b", 2, 0},
        {"not UTF-8 there: cut at the bound", "a" + stray, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf8CutLength(c.text, c.maxBytes), c.expected);
    }
}

class ClipboardTest : public HeadlessPlatform {};

TEST_F(ClipboardTest, TakesTextsUpToItsBoundAndRefusesLongerOnes) {
    // Without a window system only the program's own bound holds: 1 MiB.
    const size_t limit = platform::clipboardTextLimit();
    EXPECT_EQ(limit, size_t{1} << 20);
    const std::string full(limit, 'x');
    ASSERT_TRUE(platform::setClipboardText(full));
    EXPECT_EQ(platform::clipboardText().size(), limit);
    // A longer text leaves the clipboard as it was.
    EXPECT_FALSE(platform::setClipboardText(full + "y"));
    EXPECT_EQ(platform::clipboardText().size(), limit);
}

TEST(PlatformClipboard, WorksHeadlessAfterVideoStartUp) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_FALSE(platform::setClipboardText("early"));
        EXPECT_EQ(platform::clipboardText(), "");
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(platform::setClipboardText("日本語 text"));
    EXPECT_EQ(platform::clipboardText(), "日本語 text");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
