#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf16Bytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// A text converted in pieces, cut anywhere (inside a character too), gives what the whole text gives:
// a character cut between two pieces is joined again, and a bad or unfinished one is replaced once.
TEST(TextConversion, ATextConvertedInPiecesGivesWhatTheWholeGives) {
    using platform::CodePageUtf16;
    using platform::CodePageUtf8;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::convertCodePage(c.text, c.from, c.to), c.whole);
        const std::string_view text = c.text;
        for (size_t i = 0; i <= text.size(); ++i) {
            for (size_t j = i; j <= text.size(); ++j) {
                platform::CodePageConverter converter(c.from, c.to);
                std::string out;
                converter.convert(text.substr(0, i), false, out);
                converter.convert(text.substr(i, j - i), false, out);
                converter.convert(text.substr(j), true, out);
                EXPECT_EQ(out, c.whole) << "cut at " << i << " and " << j;
            }
        }
    }
}

}  // namespace
