// Random byte texts, each in a heap block of exactly its own size, through every helper that walks
// bytes: under AddressSanitizer a read past the end fails the test.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string_view>

#include "base/encoding.h"
#include "base/path_helpers.h"
#include "base/string_helpers.h"

namespace {

TEST(TextBadInput, HelpersStayInsideTheirInput) {
    std::mt19937 random(12345);
    // Bytes weighted towards the ones the walkers treat specially.
    const unsigned char special[] = {0x00, 0x01, 0x02, 0x09, 0x0F, 0x10, 0x17, 0x22, ',',  ']',  '\\', '/',
                                     '.',  0x80, 0x81, 0x9F, 0xBF, 0xC2, 0xE0, 0xE3, 0xEF, 0xF0, 0xF4, 0xFF};
    for (int round = 0; round < 3000; ++round) {
        size_t length = random() % 24;
        std::unique_ptr<char[]> block(new char[length == 0 ? 1 : length]);
        for (size_t i = 0; i < length; ++i) {
            block[i] = random() % 2 ? static_cast<char>(special[random() % sizeof special])
                                    : static_cast<char>(random() % 256);
        }
        std::string_view text(block.get(), length);
        std::string_view search = text.substr(length / 2, random() % 5);
        for (int index = 0; index < EncodingLocaleCount; ++index) {
            escapedTextToUtf8(text, EncodingLocaleNames[index]);
            codePageToUtf8(text, nullptr, EncodingLocaleNames[index]);
            utf8ToCodePage(text, EncodingLocaleNames[index]);
        }
        std::u16string_view wide(reinterpret_cast<const char16_t*>(block.get()), length / 2);
        utf16ToUtf8(wide);
        utf16ToCodePage(wide, "jpn_jpn.932");
        utf8ToUtf16(text);
        isValidUtf8(text);
        textDisplayWidth(text);
        int found = findSkippingEscapes(text, search, static_cast<int>(random() % 30) - 3);
        EXPECT_LT(found, static_cast<int>(length));
        expandEscapeBlocks(text);
        isSafeGamePath(1, text);
        urlEncode(text);
    }
}

}  // namespace
