// The older escape form upgraded, expanded text turned back into source text, and plain backslashes.
#include "base/escape_conversions.h"

#include <gtest/gtest.h>

#include <string>

#include "text/byte_text.h"

namespace {

TEST(EscapeConversionsTest, UpgradeOfTheOlderForm) {
    const struct {
        std::string old, upgraded;
    } cases[] = {
        {"plain text", "plain text"},
        // The colour's closing 0x01 is not taken for the start of an old escape (0x01 0x01 would be
        // an old literal backslash): scanning resumes after it.
        {bytes({1, 2, 14, 15, 16, 1, 1, 5, 'A'}), bytes({1, 6, 2, 14, 15, 16, 1, 1, 2, 5, 'A'})},
        {bytes({'a', 1, 0x1F, 'b'}), bytes({'a', 1, 2, 1, 'b'})},  // old 0x1F is the literal backslash
        {bytes({1, 0x11, 16, 1}), bytes({1, 4, 0x11, 16, 1})},
        {bytes({1, 7, 120, 1, 3, 20, 30, 1}), bytes({1, 3, 7, 120, 1, 5, 3, 20, 30, 1})},
        {bytes({1, 0x16, 14, 14, 20}), bytes({1, 5, 0x16, 14, 14, 20})},
        {bytes({1, 8, 'x'}), bytes({1, 8, 'x'})},          // no old code: both bytes stay
        {bytes({'x', 1}), bytes({'x', 1})},                // a 0x01 at the very end
        {bytes({1, 2, 14}), bytes({1, 6, 2, 14})},         // a truncated old colour
    };
    for (const auto& c : cases) EXPECT_EQ(upgradeTextEscapes(c.old), c.upgraded) << testing::PrintToString(c.old);
}

TEST(EscapeConversionsTest, EscapesBackToSourceText) {
    const struct {
        std::string escaped, source;
    } cases[] = {
        {bytes({'a', 1, 2, 1, 'b'}), "a\\b"},
        {bytes({1, 2, 0x10, 1, 2, 0x14, 1, 2, 0x22}), "\\^<C>\\imgS["},
        {bytes({1, 5, 3, 20, 20, 1, 'x', 1, 5, 0x16, 14, 14, 14}), "x"},
        // Colour, kerning, font slot, line spacing and typing speed stay.
        {bytes({1, 6, 2, 14, 14, 17, 1, 1, 3, 7, 125, 1, 4, 0x11, 15, 1}),
         bytes({1, 6, 2, 14, 14, 17, 1, 1, 3, 7, 125, 1, 4, 0x11, 15, 1})},
        // Unknown or cut-off escapes of length byte 2 and 5 are dropped, and the conversion ends.
        {bytes({'a', 1, 2, 0x30, 'b', 1, 5, 3}), "ab"},
        {bytes({'a', 1, 2}), "a"},
        // A removal that brings a 0x01 next to a 0x02 makes a new escape, converted in its turn.
        {bytes({1, 1, 5, 3, 20, 20, 7, 2, 5}), "\\E"},
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapesToSourceText(c.escaped), c.source) << testing::PrintToString(c.escaped);
}

TEST(EscapeConversionsTest, UnescapeBackslashes) {
    EXPECT_EQ(unescapeBackslashes(bytes({1, 2, 1}) + "\\" + bytes({1, 2, 1, 1, 2, 5})),
              "\\\\\\" + bytes({1, 2, 5}));
    EXPECT_EQ(unescapeBackslashes("a\\b"), "a\\b");
    EXPECT_EQ(unescapeBackslashes(bytes({1, 2, 1, 2, 1, 'x', 1, 2})), "\\" + bytes({2, 1, 'x', 1, 2}));
    // Four megabytes of escaped backslashes between line ends, in one pass.
    const std::string line = "C:" + bytes({1, 2, 1, 1, 2, 1}) + "x\r\n";
    std::string escaped, plain;
    for (int i = 0; i < 400000; ++i) escaped += line, plain += "C:\\\\x\r\n";
    EXPECT_TRUE(unescapeBackslashes(escaped) == plain);
}

}  // namespace
