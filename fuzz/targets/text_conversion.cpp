// Code-page conversion of untrusted text (data files, saves, downloads): any bytes converted from a code
// page to UTF-8 or UTF-16, or from UTF-8 or UTF-16 to a code page, give the same whole as in pieces cut
// anywhere (a download converts its reply block by block), and a UTF-8 result of a code page or of
// UTF-16 is well-formed.
//
// Input: one byte choosing the code page, one choosing the direction (bit 0: into the code page) and the
// Unicode side (bit 1: UTF-16), one byte with the number of cuts (up to 15), a 32-bit place for each cut
// (taken modulo the text's length), then the text.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/text_conversion.h"

namespace {

// Every code page the converter names, the two Unicode forms, and one it does not know (read as UTF-8).
constexpr int CodePages[] = {932,   936,   949,   950,   874,   1250,  1251,  1252,  1253,
                             1254,  1255,  1256,  1257,  1258,  437,   850,   866,   20127,
                             20932, 51932, 51949, 54936, 28591, 28592, 28593, 28594, 28595,
                             28596, 28597, 28598, 28599, 28605, 65001, 0,     1200,  12345};

bool isWellFormedUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = static_cast<size_t>(platform::utf8LeadByteLength(lead));
        if (length == 0 || text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string input(std::uint8_t page, std::uint8_t mode, const std::vector<std::uint32_t>& cuts,
                  std::string text) {
    std::string bytes = fuzzU8(page) + fuzzU8(mode) + fuzzU8(static_cast<std::uint8_t>(cuts.size()));
    for (std::uint32_t cut : cuts) bytes += fuzzU32(cut);
    return bytes + text;
}

std::uint8_t indexOf(int codePage) {
    const int* found = std::find(std::begin(CodePages), std::end(CodePages), codePage);
    return static_cast<std::uint8_t>(found - std::begin(CodePages));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    FuzzInput in(data, size);
    const int page = CodePages[in.u8() % std::size(CodePages)];
    const std::uint8_t mode = in.u8();
    const int unicode = (mode & 2) ? platform::CodePageUtf16 : platform::CodePageUtf8;
    const int from = (mode & 1) ? unicode : page;
    const int to = (mode & 1) ? page : unicode;
    const std::size_t cutCount = in.u8() % 16;
    std::vector<std::uint32_t> cutFields;
    for (std::size_t i = 0; i < cutCount; ++i) cutFields.push_back(in.u32());
    const std::string text = in.rest();
    std::vector<std::size_t> cuts;
    for (std::uint32_t field : cutFields) cuts.push_back(field % (text.size() + 1));
    std::sort(cuts.begin(), cuts.end());

    const std::string whole = platform::convertCodePage(text, from, to);
    std::string pieces;
    {
        platform::CodePageConverter converter(from, to);
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            converter.convert(std::string_view(text).substr(at, cut - at), false, pieces);
            at = cut;
        }
        converter.convert(std::string_view(text).substr(at), true, pieces);
    }
    if (pieces != whole) std::abort();
    // UTF-8 read into UTF-8 is left out: the library passes the old five- and six-byte forms through
    // there (the program never converts UTF-8 into UTF-8).
    const bool readAsUtf8 = std::string_view(platform::iconvNameOfCodePage(from)) == "UTF-8";
    if (to == platform::CodePageUtf8 && !readAsUtf8 && !isWellFormedUtf8(whole)) std::abort();
    if (to == platform::CodePageUtf16 && whole.size() % 2 != 0) std::abort();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    // "aあ😀", a lone surrogate, "b"
    const std::string utf16("\x61\x00\x42\x30\x3D\xD8\x00\xDE\x00\xD8\x62\x00", 12);
    return {
        {"korean-refused-pair", input(indexOf(949), 0, {4, 5}, "\xB0\xA1\x61\xA2\xE8\x5A\x62\xA2\xE8")},
        {"japanese", input(indexOf(932), 2, {1, 3}, "A\x82\xA0\x82\xA2\x82 x\x80")},
        {"chinese-four-byte", input(indexOf(54936), 0, {2, 3}, "\x81\x30\x81\x30\xC4\xE3\x81\x30\xFF")},
        {"vietnamese-tone-marks", input(indexOf(1258), 0, {1, 2}, "\x61\xEC\xE0\x62\x81\x63")},
        {"utf8-into-korean", input(indexOf(949), 1, {2, 6}, "x\xEA\xB0\x80\xF0\x9F\x98\x80\xE3\x81")},
        {"utf16-into-japanese", input(indexOf(932), 3, {3}, utf16)},
        {"utf16-source", input(indexOf(1200), 0, {1, 5}, utf16)},
        {"unknown-as-utf8", input(indexOf(12345), 2, {1}, "\xC3\xA9\xE3\x81\xFF")},
    };
}
