#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CodePageUtf16;
using platform::CodePageUtf8;

std::string utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The text cut in three pieces at every pair of places (inside characters too) and converted piece by
// piece gives `whole`.
void expectEveryCutGives(std::string_view text, int from, int to, const std::string& whole) {
    for (size_t i = 0; i <= text.size(); ++i) {
        for (size_t j = i; j <= text.size(); ++j) {
            platform::CodePageConverter converter(from, to);
            std::string out;
            converter.convert(text.substr(0, i), false, out);
            converter.convert(text.substr(i, j - i), false, out);
            converter.convert(text.substr(j), true, out);
            ASSERT_EQ(out, whole) << "cut at " << i << " and " << j;
        }
    }
}

// A text converted in pieces, cut anywhere (inside a character too), gives what the whole text gives:
// a character cut between two pieces is joined again, and a bad or unfinished one is replaced once.
TEST(TextConversion, ATextConvertedInPiecesGivesWhatTheWholeGives) {
    struct Case {
        const char* what;
        std::string text;
        int from, to;
        std::string whole;
    };
    const Case cases[] = {
        {"code page 932, two-byte characters",
         "A\x82\xa0\x82\xa2"
         "B",
         932, CodePageUtf8, "AあいB"},
        {"code page 932, unfinished at the end", "\x82\xa0\x82", 932, CodePageUtf8, "あ\xEF\xBF\xBD"},
        {"code page 932, a bad second byte", "\x82 x\x82\xa0", 932, CodePageUtf8,
         "\xEF\xBF\xBD x\xE3\x81\x82"},
        {"UTF-8 to code page 932, cut short", "a\xE3\x81\x82\xE3\x81", CodePageUtf8, 932, "a\x82\xa0?"},
        {"UTF-16, a pair and a lone surrogate",
         utf16Bytes(u"a\u3042\U0001F600") + utf16Bytes(std::u16string(1, u'\xD800')), CodePageUtf16,
         CodePageUtf8, "a\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"ASCII only", "plain text", 932, CodePageUtf8, "plain text"},
        // The library reads A2 E8 of code page 949 whole before it calls the pair invalid: the pair is
        // one replacement, and nothing after it is lost or read past the end.
        {"code page 949, a refused pair in the middle", "\xB0\xA1\x61\xA2\xE8\x5A\x62", 949, CodePageUtf8,
         "가a\xEF\xBF\xBDZb"},
        {"code page 949, a refused pair at the end", "\xB0\xA1\xA2\xE8", 949, CodePageUtf8, "가\xEF\xBF\xBD"},
        {"code page 949, two refused pairs", "\xA2\xE8\xA2\xE8", 949, CodePageUtf8,
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"code page 949 to UTF-16, a refused pair", "\xA2\xE8Z", 949, CodePageUtf16, utf16Bytes(u"\uFFFDZ")},
        // Code page 1258 writes a tone as a mark after its letter; the library joins the two into one
        // character and so holds each letter back until it sees what follows.
        {"code page 1258, a letter and its tone mark", "\x61\xEC\x62", 1258, CodePageUtf8, "\xC3\xA1\x62"},
        {"code page 1258, a letter held back at the end", "\xE0\x62", 1258, CodePageUtf8, "\xC3\xA0\x62"},
        {"code page 1258, a letter before a bad byte", "\x61\x81\x62", 1258, CodePageUtf8,
         "\x61\xEF\xBF\xBD\x62"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::convertCodePage(c.text, c.from, c.to), c.whole);
        expectEveryCutGives(c.text, c.from, c.to, c.whole);
    }
}

// Every code page the converter knows, with a character it cannot convert at the end of a text, in its
// middle, at its start and twice in a row: the character becomes one replacement, everything around it
// converts as it would without it, and the text cut anywhere into pieces gives the same.
TEST(TextConversion, AnUnconvertibleCharacterIsOneReplacementInEveryCodePage) {
    struct Case {
        int from, to;
        std::string good;  // a character that converts
        std::string bad;   // one that does not
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, which no legacy code page but 54936 holds
    std::vector<Case> cases = {
        {932, CodePageUtf8, "\x82\xa0", "\xA0"},
        {936, CodePageUtf8, "\xC4\xE3", "\xFF"},
        {949, CodePageUtf8, "\xB0\xA1", "\xA2\xE8"},
        {949, CodePageUtf8, "\xB0\xA1", "\x80"},
        {949, CodePageUtf16, "\xB0\xA1", "\xA2\xE8"},
        {950, CodePageUtf8, "\xA4\x40", "\x81"},
        {20932, CodePageUtf8, "\xA4\xA2", "\xA0"},
        {51932, CodePageUtf8, "\xA4\xA2", "\xA0"},
        {51949, CodePageUtf8, "\xB0\xA1", "\xA0"},
        {54936, CodePageUtf8, "\x81\x30\x81\x30", "\xFF"},
        {874, CodePageUtf8, "\xE9", "\x81"},
        {1250, CodePageUtf8, "\xE9", "\x81"},
        {1251, CodePageUtf8, "\xE9", "\x98"},
        {1252, CodePageUtf8, "\xE9", "\x81"},
        {1253, CodePageUtf8, "\xE9", "\x81"},
        {1254, CodePageUtf8, "\xE9", "\x81"},
        {1255, CodePageUtf8, "\xE9", "\x81"},
        {1257, CodePageUtf8, "\xE9", "\x81"},
        {1258, CodePageUtf8, "\xE9", "\x81"},
        {20127, CodePageUtf8, "x", "\x80"},
        {28593, CodePageUtf8, "\xE9", "\xA5"},
        {28596, CodePageUtf8, "\xE9", "\xA1"},
        {28597, CodePageUtf8, "\xE9", "\xAE"},
        {28598, CodePageUtf8, "\xE9", "\xA1"},
        {CodePageUtf8, CodePageUtf16, "\xC3\xA9", "\xFF"},
        {CodePageUtf8, CodePageUtf16, "\xC3\xA9", "\xE3\x81"},
        {CodePageUtf16, CodePageUtf8, utf16Bytes(u"\u00E9"), utf16Bytes(std::u16string(1, u'\xDC00'))},
    };
    // The other way round: a character the code page cannot hold, in every code page that lacks one.
    for (int page : {932,   936,   949,   950,   874,   1250,  1251,  1252,  1253,  1254,  1255,
                     1256,  1257,  1258,  437,   850,   866,   20127, 20932, 51932, 51949, 28591,
                     28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28605}) {
        cases.push_back({CodePageUtf8, page, "x", emoji});
    }
    cases.push_back({CodePageUtf16, 949, utf16Bytes(u"\uAC00"), utf16Bytes(u"\U0001F600")});
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to) + ", bad bytes " +
                     std::to_string(c.bad.size()));
        const std::string mark = c.to == CodePageUtf16  ? utf16Bytes(u"\uFFFD")
                                 : c.to == CodePageUtf8 ? "\xEF\xBF\xBD"
                                                        : "?";
        const std::string ascii = c.from == CodePageUtf16 ? utf16Bytes(u"Zb") : "Zb";
        const std::string good = platform::convertCodePage(c.good, c.from, c.to);
        const std::string goodThenAscii = platform::convertCodePage(c.good + ascii, c.from, c.to);
        ASSERT_FALSE(good.empty());
        ASSERT_NE(good, mark);
        const std::pair<std::string, std::string> texts[] = {
            {c.good + c.bad, good + mark},
            {c.good + c.bad + ascii, good + mark + platform::convertCodePage(ascii, c.from, c.to)},
            {c.bad + c.good + ascii, mark + goodThenAscii},
            {c.bad + c.bad, mark + mark},
        };
        for (const auto& [text, whole] : texts) {
            EXPECT_EQ(platform::convertCodePage(text, c.from, c.to), whole);
            expectEveryCutGives(text, c.from, c.to, whole);
        }
    }
}

}  // namespace
