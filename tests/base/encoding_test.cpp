#include "base/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const Japanese = "jpn_jpn.932";

TEST(Encoding, CodePageOfLocaleName) {
    struct Case {
        const char* name;
        int codePage;
    } cases[] = {{"jpn_jpn.932", 932}, {"KOR_KOR.949", 949}, {"ENU_USA.1252", 1252},
                 {"936", 936},         {"abc", 0},           {"", 0},
                 {"x.12y", 12},        {"a.b.7", 0}};
    for (const Case& c : cases) EXPECT_EQ(codePageOfLocaleName(c.name), c.codePage) << c.name;
    for (int i = 0; i < EncodingLocaleCount; ++i) EXPECT_NE(codePageOfLocaleName(EncodingLocaleNames[i]), 0);
}

TEST(Encoding, GameLocaleNameFallsBackForIndexesOutOfRange) {
    int saved = g_encodingIndex;
    g_encodingIndex = 2;
    EXPECT_STREQ(gameLocaleName(), "KOR_KOR.949");
    for (int bad : {-1, 7, 255}) {
        g_encodingIndex = bad;
        EXPECT_STREQ(gameLocaleName(), "jpn_jpn.932");
    }
    g_encodingIndex = saved;
}

TEST(Encoding, AsciiAndEmptyThroughCodePage) {
    int length = -1;
    EXPECT_EQ(codePageToUtf8("abc", &length, Japanese), "abc");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(codePageToUtf8("", &length, Japanese), "");
    EXPECT_EQ(length, 0);
    // Backslash and tilde keep their ASCII meaning in Shift-JIS text.
    EXPECT_EQ(codePageToUtf8("a\\b~", nullptr, Japanese), "a\\b~");
}

TEST(Encoding, LegacyCodePagesBothWays) {
    struct Case {
        const char* locale;
        std::string legacy;
        std::string utf8;
    } cases[] = {
        {"jpn_jpn.932", "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {"jpn_jpn.932", "\xB1\xB2", "ｱｲ"},  // half-width katakana are single bytes
        {"KOR_KOR.949", "\xC7\xD1\xB1\xDB", "한글"},
        {"cht_hkg.950", "\xA4\xA4\xA4\xE5", "中文"},
        {"chs_chn.936", "\xD6\xD0\xCE\xC4", "中文"},
        {"ENU_USA.1252", "caf\xE9 \x80", "café €"},
    };
    for (const Case& c : cases) {
        int length = 0;
        EXPECT_EQ(codePageToUtf8(c.legacy, &length, c.locale), c.utf8) << c.locale;
        EXPECT_EQ(length, static_cast<int>(c.utf8.size()));
        EXPECT_EQ(std::string(utf8ToCodePage(c.utf8, c.locale)), c.legacy) << c.locale;
        EXPECT_EQ(std::string(utf16ToCodePage(utf8ToUtf16(c.utf8), c.locale)), c.legacy) << c.locale;
    }
}

TEST(Encoding, BadInputIsReplacedAndTheConversionGoesOn) {
    // A byte Shift-JIS does not use, and a lead byte cut off by the end.
    EXPECT_EQ(codePageToUtf8("a\xA0z\x81", nullptr, Japanese), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
    // Characters the code page cannot hold become one "?" each.
    EXPECT_STREQ(utf8ToCodePage("a한b😀c", Japanese), "a?b?c");
    EXPECT_STREQ(utf16ToCodePage(u"x\u0E01y", Japanese), "x?y");
    // Malformed UTF-8 and lone surrogates.
    EXPECT_EQ(std::u16string(utf8ToUtf16("a\xFF\xE3\x81z")), u"a\uFFFD\uFFFDz");
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    EXPECT_STREQ(utf16ToUtf8(loneSurrogate),
                 "a\xEF\xBF\xBD"
                 "b");
    EXPECT_STREQ(utf8ToCodePage("a\xFF"
                                "b",
                                Japanese),
                 "a?b");
}

TEST(Encoding, Utf8AndUtf16RoundTrip) {
    std::string text = "Aé日😀";
    std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide, u"Aé日😀");
    EXPECT_EQ(std::string(utf16ToUtf8(wide)), text);
    // Sources end at their first NUL.
    EXPECT_EQ(std::u16string(utf8ToUtf16(std::string("ab\0cd", 5))), u"ab");
    EXPECT_STREQ(utf16ToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
}

TEST(Encoding, ByteOrderMarkDroppedOnlyBeforeText) {
    EXPECT_STREQ(utf16ToCodePage(u"\uFEFFab", Japanese), "ab");
    EXPECT_STREQ(utf16ToCodePage(u"\uFFFEab", Japanese), "ab");
    // A lone mark goes through the conversion (Shift-JIS has no such character).
    EXPECT_STREQ(utf16ToCodePage(u"\uFEFF", Japanese), "?");
}

TEST(Encoding, EscapeBlocksCarriedThroughShiftJis) {
    struct Case {
        std::string legacy;
        std::string utf8;
    } cases[] = {
        // A backslash block, then Shift-JIS.
        {"\x01\x02\x01\x93\xFA\x96\x7B", std::string("\x01\x02\x01", 3) + "日本"},
        // Text, a four-byte block whose bytes would be Shift-JIS lead bytes, text.
        {"\x93\xFA\x01\x04\x09\x81\x82\x96\x7B", "日\x01\x04\x09\x81\x82本"},
        // Length byte 16 or more: the whole text is converted plainly.
        {"\x01\x10\x41\x93\xFA",
         "\x01\x10"
         "A日"},
        // A block claiming more bytes than remain ends with the text.
        {"a\x01\x0F\x05", "a\x01\x0F\x05"},
        // A 0x01 as the last byte.
        {"a\x01", "a\x01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapedTextToUtf8(c.legacy, Japanese), c.utf8);
    }
    EXPECT_EQ(escapedTextToUtf8("\x93\xFA", Japanese), "日");
    EXPECT_EQ(escapedTextToUtf8("", Japanese), "");
}

TEST(Encoding, EachConversionKeepsTenResults) {
    std::vector<const char*> results;
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back("a fairly long text that does not fit in a small string, number " +
                           std::to_string(i));
        results.push_back(utf8ToCodePage(expected.back(), Japanese));
        // Other conversions have rings of their own.
        utf16ToUtf8(u"other ring, also long enough to need memory of its own");
        utf16ToCodePage(u"and a third ring with a long enough text in it", Japanese);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::string(results[i]), expected[i]);

    std::vector<const char16_t*> wide;
    for (int i = 0; i < 10; ++i)
        wide.push_back(utf8ToUtf16("wide text long enough for a heap buffer " + std::to_string(i)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::u16string(wide[i]).back(), static_cast<char16_t>(u'0' + i));
}

TEST(Encoding, IsValidUtf8) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"日本", true},
        {"😀", true},
        {"\xE6\x97", false},
        {"a\x80", false},
        {"\xF8\x80\x80\x80\x80", false},
        {"\xC3", false},
        {"\xC3\x28", false},
        {"\xC0\x80", true},  // overlong forms are not checked
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
    EXPECT_FALSE(isValidUtf8(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(isValidUtf8(std::string_view("ab\0\xFF", 4)));  // checked up to the NUL
}

TEST(Encoding, TextDisplayWidth) {
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"ｱｲ", 2},           {"アイ", 4},         {"a", 1}, {"\t", 0}, {"é", 2},
        {"😀x", 3},           {"\xEF\xBF\x9F", 1},  // U+FFDF, the last half-width form
        {"\xEF\xBF\xA0", 2},                       // U+FFE0 is full width
        {"\xEF\xBD\xA5", 2},                       // U+FF65 is not among the half-width forms counted
        {"ab\xE3\x82", 2},                         // a character cut off by the end counts nothing
        {"\x80\xFFz", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(textDisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
