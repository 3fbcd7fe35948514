/*
 * Converts text between UTF-8, UTF-16 and legacy code pages, and checks and measures UTF-8. Each
 * converter cuts its source at the first NUL, passes the bytes to platform::convertCodePage and
 * stores the result in a ring of its own, so calls to one converter never use up another's
 * results. The legacy converters get their code page from the locale name the caller passes;
 * g_encodingIndex matters only to gameLocaleName. UTF-16 crosses the platform call as raw bytes.
 * Nothing locks the rings, so one converter must not run on two threads at once.
 */
#include "base/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text_conversion.h"

int g_encodingIndex = 1;

// Entries 0 and 1 name the same locale, so both indexes lead to code page 932.
const char* const EncodingLocaleNames[EncodingLocaleCount] = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936", "ENU_USA.1252", "DEU_DEU.1252",
};

namespace {

// Ten results of one conversion; each call takes the next slot. The storage is never freed, so a result
// handed out stays readable even from destructors of other globals at exit.
template <class Text>
class ResultRing {
  public:
    // Steps before it hands out: the first call gives slot 1, the ninth slot 9, the tenth wraps to
    // slot 0 and the eleventh reuses slot 1. The slot still holds its old text, so the caller must
    // overwrite it.
    Text& next() {
        index_ = (index_ + 1) % static_cast<int>(slots_.size());
        return slots_[index_];
    }

  private:
    std::array<Text, 10> slots_;
    int index_ = 0;
};

template <class Text>
ResultRing<Text>& newRing() {
    return *new ResultRing<Text>();
}

std::string_view upToNul(std::string_view text) {
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::u16string_view upToNul(std::u16string_view text) {
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// The view borrows the text's storage, so it must not outlive it. Three UTF-16 units become six
// bytes, in the machine's own byte order.
std::string_view asBytes(std::u16string_view text) {
    return std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

std::string legacyToUtf8(std::string_view text, std::string_view localeName) {
    return platform::convertCodePage(text, codePageOfLocaleName(localeName), platform::CodePageUtf8);
}

}  // namespace

const char* gameLocaleName() {
    if (g_encodingIndex < 0 || g_encodingIndex >= EncodingLocaleCount) return EncodingLocaleNames[1];
    return EncodingLocaleNames[g_encodingIndex];
}

int codePageOfLocaleName(std::string_view localeName) {
    size_t dot = localeName.find('.');
    std::string_view digits = dot == std::string_view::npos ? localeName : localeName.substr(dot + 1);
    int codePage = 0;
    // For "jpn_jpn.932" the value runs 9, 93, 932. Reading stops at the first character that is
    // not a digit.
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        codePage = codePage * 10 + (c - '0');
        // Checked after each digit, so the value is at most 1,000,000 before the next
        // multiplication and the int cannot overflow.
        if (codePage > 1000000) return 0;
    }
    return codePage;
}

const char16_t* utf8ToUtf16(std::string_view text) {
    static ResultRing<std::u16string>& ring = newRing<std::u16string>();
    std::string bytes =
        platform::convertCodePage(upToNul(text), platform::CodePageUtf8, platform::CodePageUtf16);
    std::u16string& slot = ring.next();
    // The halving drops an odd last byte, so the copy below never reads past the converted bytes.
    // They are copied rather than cast because char storage need not be aligned for char16_t.
    slot.assign(bytes.size() / 2, u'\0');
    std::memcpy(slot.data(), bytes.data(), slot.size() * 2);
    return slot.c_str();
}

const char* utf16ToUtf8(std::u16string_view text) {
    static ResultRing<std::string>& ring = newRing<std::string>();
    std::string& slot = ring.next();
    slot = platform::convertCodePage(asBytes(upToNul(text)), platform::CodePageUtf16, platform::CodePageUtf8);
    return slot.c_str();
}

std::string codePageToUtf8(std::string_view text, int* outLength, std::string_view localeName) {
    static ResultRing<std::string>& ring = newRing<std::string>();
    text = upToNul(text);
    // An empty text returns before a slot is taken, so it uses up no place in the ring.
    if (text.empty()) {
        if (outLength) *outLength = 0;
        return std::string();
    }
    std::string& slot = ring.next();
    slot = legacyToUtf8(text, localeName);
    if (outLength) *outLength = static_cast<int>(slot.size());
    return slot;
}

const char* utf8ToCodePage(std::string_view text, std::string_view localeName) {
    static ResultRing<std::string>& ring = newRing<std::string>();
    std::string& slot = ring.next();
    slot = platform::convertCodePage(upToNul(text), platform::CodePageUtf8, codePageOfLocaleName(localeName));
    return slot.c_str();
}

const char* utf16ToCodePage(std::u16string_view text, std::string_view localeName) {
    static ResultRing<std::string>& ring = newRing<std::string>();
    text = upToNul(text);
    // Both byte orders of the mark are recognised, but only that one unit is removed; the units
    // after it are not swapped.
    if (text.size() >= 2 && (text[0] == 0xFEFF || text[0] == 0xFFFE)) text.remove_prefix(1);
    std::string& slot = ring.next();
    slot =
        platform::convertCodePage(asBytes(text), platform::CodePageUtf16, codePageOfLocaleName(localeName));
    return slot.c_str();
}

std::string escapedTextToUtf8(std::string_view text, std::string_view localeName) {
    static ResultRing<std::string>& ring = newRing<std::string>();
    text = upToNul(text);
    if (text.find('\x01') == std::string_view::npos) return codePageToUtf8(text, nullptr, localeName);

    std::string out;
    out.reserve(text.size() * 4 + 2);
    // Start of the legacy text not yet converted. For "AB", 01 02 05, "C" the run "AB" is
    // converted at position 2, the three block bytes are copied as they are, runStart becomes 5,
    // and "C" is converted after the loop.
    size_t runStart = 0;
    size_t position = 0;
    while (position < text.size()) {
        if (text[position] != '\x01') {
            ++position;
            continue;
        }
        if (position > runStart) out += legacyToUtf8(text.substr(runStart, position - runStart), localeName);
        // A block's length byte is the text's end (its NUL) when the 0x01 is the last byte.
        size_t blockLength = 1;
        if (position + 1 < text.size()) {
            unsigned length = static_cast<unsigned char>(text[position + 1]);
            // A length of 16 or more is not taken as an escape block: the output built so far is
            // discarded and the whole text is converted as ordinary legacy text.
            if (length >= 16) return codePageToUtf8(text, nullptr, localeName);
            blockLength = length + 1;
        }
        // A block that claims more bytes than remain is cut at the text's end.
        blockLength = std::min(blockLength, text.size() - position);
        out.append(text.substr(position, blockLength));
        position += blockLength;
        runStart = position;
    }
    if (position > runStart) out += legacyToUtf8(text.substr(runStart, position - runStart), localeName);
    std::string& slot = ring.next();
    slot = out;
    return out;
}

bool isValidUtf8(const char* text) {
    // Must come first, because building a string_view from a null pointer is undefined.
    if (text == nullptr) return false;
    return isValidUtf8(std::string_view(text));
}

bool isValidUtf8(std::string_view text) {
    text = upToNul(text);
    size_t position = 0;
    while (position < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[position]);
        size_t continuations;
        if (lead < 0x80) {
            continuations = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            continuations = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            continuations = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            continuations = 3;
        } else {
            return false;
        }
        // For E3 81 82 the lead asks for two continuation bytes; both have 10 as their top bits,
        // so the position moves on by 3. A sequence cut short by the text's end makes the whole
        // text invalid.
        for (size_t i = 1; i <= continuations; ++i) {
            if (position + i >= text.size()) return false;
            if ((static_cast<unsigned char>(text[position + i]) & 0xC0) != 0x80) return false;
        }
        position += continuations + 1;
    }
    return true;
}

// "Aあｱ" measures 4: 1 for the ASCII letter, 2 for E3 81 82, and 1 for EF BD B1, which lies in the
// half-width range.
int textDisplayWidth(std::string_view text) {
    text = upToNul(text);
    int width = 0;
    size_t position = 0;
    while (position < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[position]);
        // Control bytes (0x00..0x1F, 0x7F) and bytes that start no character count nothing.
        bool control = lead < 0x20 || lead == 0x7F;
        size_t length = control ? 0 : static_cast<size_t>(platform::utf8LeadByteLength(lead));
        if (length == 0) {
            ++position;
            continue;
        }
        // A character cut off by the text's end counts nothing.
        if (position + length > text.size()) break;
        if (length == 1) {
            width += 1;
        } else {
            // Half-width forms U+FF66..U+FFDF: EF BD A6..BF, EF BE 80..BF, EF BF 80..9F.
            unsigned char b1 = length == 3 ? static_cast<unsigned char>(text[position + 1]) : 0;
            unsigned char b2 = length == 3 ? static_cast<unsigned char>(text[position + 2]) : 0;
            bool halfWidth = lead == 0xEF && ((b1 == 0xBD && b2 >= 0xA6 && b2 <= 0xBF) ||
                                              (b1 == 0xBE && b2 >= 0x80 && b2 <= 0xBF) ||
                                              (b1 == 0xBF && b2 >= 0x80 && b2 <= 0x9F));
            width += halfWidth ? 1 : 2;
        }
        position += length;
    }
    return width;
}
