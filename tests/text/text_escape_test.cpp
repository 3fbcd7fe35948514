// The escape byte form and the control-code scanner.
#include "base/text_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/byte_text.h"
#include "text/text_control_codes.h"

namespace {

// Every shape of escape, written and read back.
TEST(TextEscapeTest, EveryShapeIsWrittenAndReadBack) {
    namespace C = EscapeCode;
    const struct {
        uint8_t code;
        int32_t stored;
        std::string expected;
        int32_t readBack;
    } cases[] = {
        {C::OutlineOn, 0, bytes({1, 2, 5}), 0},
        {C::LiteralBackslash, 0, bytes({1, 2, 1}), 0},
        {C::Kerning, 220, bytes({1, 3, 7, 220}), 220},
        {C::FontSlot, 14, bytes({1, 4, 0x11, 14, 1}), 14},
        {C::LineSpacing, 2000, bytes({1, 4, 0x12, 31 + 14, 16 + 14}), 2000},
        // Two digits with a closing byte; the first digit holds the whole quotient (10000: 170, 30).
        {C::MovePenX, 10000, bytes({1, 5, 0x18, 170, 30, 1}), 10000},
        {C::FontSize, 999, bytes({1, 5, 3, 15 + 14, 39 + 14, 1}), 999},
        {C::Icon, 0, bytes({1, 5, 0x16, 14, 14, 14}), 0},
        {C::Colour, 9999, bytes({1, 6, 2, 2 + 14, 28 + 14, 15 + 14, 1}), 9999},
        {C::TypingSpeed, 65535, bytes({1, 6, 0x0C, 29, 77, 77, 1}), 65535},
        // Values beyond a form's range are limited, so the escape stays well-formed.
        {C::FontSize, 100000, bytes({1, 5, 3, 15 + 14, 39 + 14, 1}), 999},
        {C::FontSlot, 0, bytes({1, 4, 0x11, 2, 1}), 2},
        {C::OutlineColour, -7, bytes({1, 5, 0x21, 14, 14, 14}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        const std::string escape = makeTextEscape(c.code, c.stored);
        EXPECT_EQ(escape, c.expected);
        const std::string text = "a" + escape + "b";
        EXPECT_EQ(textEscapeSize(text, 1), escape.size());
        TextEscapeView view;
        ASSERT_TRUE(readTextEscape(text, 1, view));
        EXPECT_TRUE(view.wellFormed);
        EXPECT_EQ(view.code, c.code);
        EXPECT_EQ(view.value, c.readBack);
    }
    // The arguments the escapes carry, their stored offsets taken off.
    const struct {
        std::string escape;
        int32_t argument;
    } arguments[] = {
        {makeTextEscape(C::Kerning, 20), -100},       {makeTextEscape(C::FontSlot, 0xF0), -30},
        {makeTextEscape(C::FontSlot, 17), 3},         {makeTextEscape(C::LineSpacing, 997), -3},
        {makeTextEscape(C::PenY, 4990), -10},         {makeTextEscape(C::ShadowColour, 0), -1},
        {makeTextEscape(C::Colour, 12), 12},          {makeTextEscape(C::OutlineOn), 0},
        {bytes({1, 5, 0x18, 14, 14}), 0},  // cut short: not well-formed
    };
    for (const auto& a : arguments) {
        TextEscapeView view;
        ASSERT_TRUE(readTextEscape(a.escape, 0, view));
        EXPECT_EQ(textEscapeArgument(view), a.argument) << testing::PrintToString(a.escape);
    }
    EXPECT_EQ(makeTextEscape(0x08), "");  // never produced
    EXPECT_EQ(textEscapeForm(0x1C), nullptr);
}

// A damaged or truncated escape is never read past the end of the text.
TEST(TextEscapeTest, TruncatedAndDamagedEscapesStayInsideTheText) {
    const struct {
        std::string text;
        size_t size;
        bool wellFormed;
    } cases[] = {
        {bytes({1}), 1, false},
        {bytes({1, 6}), 2, false},
        {bytes({1, 6, 2, 20}), 4, false},             // colour cut after one digit
        {bytes({1, 255, 5, 'a'}), 4, false},         // a length byte far past the end
        {bytes({1, 0, 'a'}), 1, false},              // length byte 0: the 0x01 alone
        {bytes({1, 5, 3, 20, 20, 'x'}), 6, false},   // closing byte missing
        {bytes({1, 5, 3, 5, 20, 1}), 6, false},      // a digit below 14
        {bytes({1, 3, 3, 20}), 4, false},            // a length byte that is not the code's
        {bytes({1, 2, 0x30}), 3, false},             // an unknown code
        {bytes({1, 2, 0x14, 'x'}), 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(textEscapeSize(c.text, 0), c.size);
        TextEscapeView view;
        ASSERT_TRUE(readTextEscape(c.text, 0, view));
        EXPECT_EQ(view.size, c.size);
        EXPECT_EQ(view.wellFormed, c.wellFormed);
    }
    TextEscapeView view;
    EXPECT_FALSE(readTextEscape("abc", 1, view));
    EXPECT_FALSE(readTextEscape("", 0, view));
    EXPECT_EQ(textEscapeSize("ab", 2), 0u);
    EXPECT_EQ(findTextEscape("ab" + bytes({1, 2, 5}), 0), 2u);
    EXPECT_EQ(findTextEscape("ab", 0), 2u);
}

struct Found {
    std::vector<int> kinds, positions;
};
Found scan(const std::string& text, bool valuesOnly = false) {
    Found f;
    scanTextControlCodes(text, f.kinds, f.positions, valuesOnly);
    return f;
}

TEST(TextControlCodesTest, ScannerFindsCodesInOrder) {
    using V = std::vector<int>;
    namespace K = TextCodeKind;
    const struct {
        std::string text;
        bool valuesOnly;
        V kinds, positions;
    } cases[] = {
        // "\\" is one code and its second backslash is passed over.
        {"abc\\\\v[1]", false, {K::LiteralBackslash}, {3}},
        {"abc\\\\v[1]", true, {}, {}},
        {"\\q", false, {K::StrayBackslash}, {0}},
        {"ab\\", false, {K::StrayBackslash}, {2}},
        {"\\cq", false, {}, {}},  // "c" begins codes, but none of them: the backslash stays as text
        {"<C><x><L", false, {K::AlignCentre}, {0}},
        {"a<R>", true, {}, {}},
        // A code inside another's brackets is found too, after it.
        {"\\v[\\v[1]]", false, {K::Variable, K::Variable}, {0, 3}},
        {"\\c[2]\\v[1]", true, {K::Variable}, {5}},
        {"x\\v[", false, {}, {}},  // "\v[" needs one more byte
        {"x\\c[", false, {K::Colour}, {1}},
        {"\\pic[", false, {}, {}},
        {"\\pic[1]", true, {}, {}},
        {"\\v9[1]\\sysS[2]\\cself[3]\\sdb[1:2]", false, {19, K::SystemString, K::CommonSelf, K::SystemDb},
         {0, 6, 14, 23}},
        {"a\r\nb", false, {K::CarriageReturn}, {1}},
        {"\\f+[1]\\font[2]\\imgS[x]\\isize[9]\\sh-\\space[1]\\A+", false,
         {K::FontSizeChange, K::FontSlot, K::ImageNearest, K::ImageSize, K::ShadowOff, K::LineSpacing,
          K::SmoothOn},
         {0, 6, 14, 22, 31, 35, 44}},
        // Escapes already in the text are stepped over whole, whatever their bytes look like.
        {bytes({1, 6, 2, '\\', 'E', '<', 1}) + "\\N", false, {K::OutlineOff}, {7}},
        // A length byte past the end stops the scan at the end.
        {bytes({1, 200}) + "\\E", false, {}, {}},
        // Multi-byte characters are stepped over; a lead byte without its continuation is one byte.
        {"\xE3\x81\x82\\E", false, {K::OutlineOn}, {3}},
        {"\xE3\\E", false, {K::OutlineOn}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + (c.valuesOnly ? " values only" : ""));
        const Found f = scan(c.text, c.valuesOnly);
        EXPECT_EQ(f.kinds, c.kinds);
        EXPECT_EQ(f.positions, c.positions);
    }
}

TEST(TextControlCodesTest, ArgumentsSaturate) {
    const struct {
        std::string text;
        int32_t value;
    } cases[] = {
        {"12]", 12},   {"  -7]", -7},  {"+3", 3},   {"x", 0},   {"", 0},
        {"2147483647", 2147483647},    {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"-99999999999999999999", -2147483647 - 1},
        {"99999999999999999999]", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(readTextArgument(c.text, 0), c.value) << c.text;
    EXPECT_EQ(readTextArgument("ab", 5), 0);
}

}  // namespace
