/*
 * Checks the text helpers, mostly through tables of inputs and results: searching and expanding
 * texts with 0x01 escape blocks, number formatting, replacement, URL and Base64 encoding, movie
 * file names and chip numbers. Most cases stand alone. Two depend on state outside their
 * arguments: intToText hands out pointers into a fixed ring of buffers, and a failed chip
 * conversion files a report in the current interface language.
 */
#include "base/string_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/base64.h"
#include "app/error_report.h"
#include "support/report_test_support.h"
#include "uitext/ui_text.h"

namespace {

using namespace std::string_literals;

// A block is 0x01, then a length byte that counts itself and what follows. In "x\x01\x03\x02\\y\\"
// length 3 covers indexes 2 to 4, so the search goes on at 'y' and finds the backslash at 6. A
// start below 0 counts as 0; one past the end finds nothing, and neither does an empty search.
TEST(StringHelpers, FindSkippingEscapes) {
    struct Case {
        std::string text;
        std::string search;
        int start;
        int expected;
    } cases[] = {
        {"abcabc", "c", 0, 2},
        {"abcabc", "c", 3, 5},
        {"abcabc", "abc", 1, 3},
        {"abc", "", 0, -1},
        {"abc", "abcd", 0, -1},
        {"abc", "c", 7, -1},
        {"abc", "a", -5, 0},
        // The only backslash is inside a block: not found by a short search.
        {"x\x01\x03\x02\\y", "\\", 0, -1},
        {"x\x01\x03\x02\\y\\", "\\", 0, 6},
        // A search beginning with 0x01 looks at blocks too.
        {"x\x01\x02\x01y", "\x01\x02", 0, 1},
        // Longer searches match inside blocks.
        {"x\x01\x06\x02wxyz", "wxyz", 0, 4},
        // A block whose length runs past the end is stepped over without reading beyond it.
        {"ab\x01\x7F", "b", 2, -1},
        {"ab\x01", "b\x01", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findSkippingEscapes(c.text, c.search, c.start), c.expected) << c.text << " / " << c.search;
    }
}

// The byte after the length decides the result. 0x01 becomes a backslash. 0x09 keeps the text up
// to the comma and drops the rest through "]"; without a comma the text stays. 0x17 and 0x22 drop
// everything through "]", or to the end when none follows. For 0x05 just the block itself goes.
TEST(StringHelpers, ExpandEscapeBlocks) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\x01\x02\x01n", "\\n"},
        {"a\x01\x03\x09x"
         "base,ruby]c",
         "abasec"},
        {"a\x01\x03\x09x"
         "base only",
         "abase only"},
        {"a\x01\x03\x09x"
         "base,ruby",
         "abase"},
        {"a\x01\x02\x17"
         "gone]b",
         "ab"},
        {"a\x01\x02\x22"
         "gone]b",
         "ab"},
        {"a\x01\x02\x22"
         "never closed",
         "a"},
        {"a\x01\x04\x05zzb", "ab"},
        // Blocks cut off by the text's end.
        {"a\x01", "a"},
        {"a\x01\x09", "a"},
        {"a\x01\x02\x01", "a\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(expandEscapeBlocks(c.text), c.expected) << c.text;
}

TEST(StringHelpers, IntToTextKeepsTenResults) {
    std::vector<const char*> results;
    const int values[] = {0, 1, -1, 42, INT_MAX, INT_MIN, 100000, -99, 7, 123456789};
    for (int value : values) results.push_back(intToText(value));
    // Compared only after all ten calls, so results sharing a buffer would show up as wrong texts.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::string(results[i]), std::to_string(values[i]));
    // Both sides are const char*, so this compares addresses, not texts. A caller must copy a
    // result it needs beyond the next nine calls.
    EXPECT_EQ(intToText(5), results[0]);  // the eleventh call reuses the first buffer
}

TEST(StringHelpers, ReplaceAll) {
    EXPECT_EQ(replaceAll("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");  // continues after the inserted text
    EXPECT_EQ(replaceAll("abab", "ab", ""), "");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("", "a", "b"), "");
    EXPECT_EQ(replaceFirst("%s and %s", "%s", "x"), "x and %s");
    // A megabyte of line feeds, each a match that grows or shrinks the text, in one pass (replacing in
    // place would move the rest of the text half a million times).
    std::string lines, crlf, letters;
    for (int i = 0; i < (1 << 18); ++i) lines += "ab\n\n", crlf += "ab\r\n\r\n", letters += "ab";
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(replaceAll(lines, "\n", "\r\n") == crlf);
    EXPECT_TRUE(replaceAll(crlf, "\r\n", "") == letters);
}

// "=" and "&" pass through, so a whole query string can be encoded at once, but an "&" inside a
// value is not escaped.
TEST(StringHelpers, UrlEncode) {
    EXPECT_EQ(urlEncode("a=1&b=x y"), "a=1&b=x+y");
    EXPECT_EQ(urlEncode("*.-_AZaz09"), "*.-_AZaz09");
    // The zero is appended as a character because a literal's own terminator is not part of the
    // string.
    EXPECT_EQ(urlEncode("\xE3/+%\n"s + '\0'), "%E3%2F%2B%25%0A%00");
}

// Case is ignored and only the last extension counts, so "a.avi.png" is no movie, while ".OGV"
// with nothing before the dot is one.
TEST(StringHelpers, IsMovieFileName) {
    for (const char* name : {"a.avi", "A.MPG", "movie.Mp4", "x.ogv", ".OGV"})
        EXPECT_TRUE(isMovieFileName(name)) << name;
    for (const char* name : {"avi", "a.ogg", "a.mp3", "a.avi.png", ""})
        EXPECT_FALSE(isMovieFileName(name)) << name;
}

// 0 to 7 stay, and from 8 on 24 is added (8 gives 32), stopping at INT_MAX instead of overflowing.
// -11 to -34 fill the gap as -3 - n: -11 gives 8 and -34 gives 31. Other negative numbers give 0.
TEST(StringHelpers, ConvertChipNumber) {
    struct Case {
        int in;
        int out;
    } cases[] = {{0, 0},    {7, 7},   {8, 32}, {100, 124}, {-11, 8}, {-18, 15},   {-19, 16},
                 {-34, 31}, {-10, 0}, {-5, 0}, {-1, 0},    {-35, 0}, {INT_MIN, 0},
                 {INT_MAX - 24, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases) EXPECT_EQ(convertChipNumber(c.in), c.out) << c.in;
}

TEST(StringHelpers, ConvertChipNumberReportsOnlyNumbersOutsideTheTable) {
    TempGameFolder folder;
    ReportCapture capture;
    int previousLanguage = g_uiLanguage;
    // The expected message is the Japanese one, so the language is fixed here and put back at the
    // end.
    g_uiLanguage = 0;
    for (int valid : {0, 8, -11, -34, INT_MAX}) convertChipNumber(valid);
    EXPECT_TRUE(ReportCapture::reports().empty());
    EXPECT_EQ(convertChipNumber(-5), 0);
    ASSERT_EQ(ReportCapture::reports().size(), 1u);
    EXPECT_EQ(ReportCapture::reports()[0],
              "チップ番号変換に失敗しました、開発者に連絡してください\n変換しようとしたチップ番号 [-5]\n" +
                  currentEventLocationText());
    g_uiLanguage = previousLanguage;
}

TEST(StringHelpers, Base64) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) EXPECT_EQ(base64Encode(c.in, std::string(c.in).size()), c.out) << c.in;
    // Bytes above 0x7F must count as unsigned, and a zero byte is data: FF FE 00 splits into 63,
    // 63, 56, 0, which is "//4A".
    const unsigned char high[] = {0xFF, 0xFE, 0x00};
    EXPECT_EQ(base64Encode(high, 3), "//4A");
    // A null source gives an empty text even when the length is not zero.
    EXPECT_EQ(base64Encode(nullptr, 4), "");
}

}  // namespace
