#include "base/escape_conversions.h"

#include <algorithm>
#include <string_view>

#include "base/string_helpers.h"
#include "base/text_escape.h"

namespace {

namespace C = EscapeCode;

constexpr char kEsc = kTextEscapeByte;

// Old code byte -> today's length byte. The old form was 0x01 and the code; today's inserts the length
// byte after the 0x01. Old code 0x1F was the literal backslash.
struct OldEscape {
    uint8_t oldCode;
    uint8_t lengthByte;
    uint8_t newCode;
};
constexpr OldEscape kOldEscapes[] = {
    {0x01, 2, C::LiteralBackslash}, {0x02, 6, C::Colour},        {0x11, 4, C::FontSlot},
    {0x03, 5, C::FontSize},         {0x04, 5, C::LineHeight},    {0x05, 2, C::OutlineOn},
    {0x06, 2, C::OutlineOff},       {0x07, 3, C::Kerning},       {0x09, 2, C::Ruby},
    {0x20, 2, C::InstantOn},        {0x0B, 2, C::InstantOff},    {0x0C, 6, C::TypingSpeed},
    {0x0E, 2, C::TimedWait},        {0x0F, 2, C::KeyWait},       {0x10, 2, C::CloseWithoutKey},
    {0x12, 4, C::LineSpacing},      {0x13, 2, C::AlignLeft},     {0x14, 2, C::AlignCentre},
    {0x15, 2, C::AlignRight},       {0x16, 5, C::Icon},          {0x17, 2, C::Image},
    {0x18, 5, C::MovePenX},         {0x19, 5, C::MovePenY},      {0x1A, 2, C::SmoothOn},
    {0x1B, 2, C::SmoothOff},        {0x1D, 5, C::PenX},          {0x1E, 5, C::PenY},
    {0x1F, 2, C::LiteralBackslash},
};

const OldEscape* findOldEscape(unsigned char code) {
    for (const OldEscape& entry : kOldEscapes)
        if (entry.oldCode == code) return &entry;
    return nullptr;
}

// The source form of a parameterless escape; null for codes that have none.
const char* sourceOfPlainEscape(unsigned char code) {
    switch (code) {
        case C::LiteralBackslash: return "\\";
        case C::OutlineOn: return "\\E";
        case C::OutlineOff: return "\\N";
        case C::Ruby: return "\\r[";
        case C::InstantOff: return "\\<";
        case C::TimedWait: return "\\.";
        case C::KeyWait: return "\\!";
        case C::CloseWithoutKey: return "\\^";
        case C::AlignLeft: return "<L>";
        case C::AlignCentre: return "<C>";
        case C::AlignRight: return "<R>";
        case C::Image: return "\\img[";
        case C::SmoothOn: return "\\A+";
        case C::SmoothOff: return "\\A-";
        case C::InstantOn: return "\\>";
        case C::ImageNearest: return "\\imgS[";
        case C::ShadowOn: return "\\sh+";
        case C::ShadowOff: return "\\sh-";
        default: return nullptr;
    }
}

bool pairAt(std::string_view text, size_t i, char second) {
    return i + 1 < text.size() && text[i] == kEsc && text[i + 1] == second;
}

// Every 01 02 c becomes the source of code c (an unknown code, or a pair at the very end, is dropped).
// The source texts hold no 0x01 and never begin with 0x02, so no new pair can appear.
std::string plainEscapesToSource(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (!pairAt(text, i, '\x02')) {
            out.push_back(text[i++]);
            continue;
        }
        if (i + 2 < text.size()) {
            if (const char* source = sourceOfPlainEscape(static_cast<unsigned char>(text[i + 2]))) out += source;
        }
        i += 3;
    }
    return out;
}

// Removes the six bytes of every 01 05 escape from the left. When a removal joins a 0x01 before it with
// a 0x02 or 0x05 after it into a new pair, stops there (the rest copied unchanged) and sets again.
std::string removeFiveByteEscapes(std::string_view text, bool& again) {
    again = false;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (!pairAt(text, i, '\x05')) {
            out.push_back(text[i++]);
            continue;
        }
        i = std::min(text.size(), i + 6);
        if (!out.empty() && out.back() == kEsc && i < text.size() && (text[i] == '\x02' || text[i] == '\x05')) {
            out.append(text.substr(i));
            again = true;
            break;
        }
    }
    return out;
}

}  // namespace

std::string upgradeTextEscapes(std::string text) {
    if (text.find(kEsc) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        const OldEscape* entry =
            text[i] == kEsc && i + 1 < text.size() ? findOldEscape(static_cast<unsigned char>(text[i + 1])) : nullptr;
        if (entry == nullptr) {
            out.push_back(text[i++]);
            continue;
        }
        out.push_back(kEsc);
        out.push_back(static_cast<char>(entry->lengthByte));
        out.push_back(static_cast<char>(entry->newCode));
        // The parameter bytes (and closing byte) of the old form follow unchanged.
        const size_t parameters = std::min<size_t>(entry->lengthByte - 2u, text.size() - (i + 2));
        out.append(text, i + 2, parameters);
        i += 2 + parameters;
    }
    return out;
}

std::string escapesToSourceText(std::string text) {
    if (text.find(kEsc) == std::string::npos) return text;
    bool again = true;
    while (again) text = removeFiveByteEscapes(plainEscapesToSource(text), again);
    return text;
}

std::string unescapeBackslashes(std::string text) {
    constexpr std::string_view Escape("\x01\x02\x01", 3);
    size_t found = text.find(Escape);
    if (found == std::string::npos) return text;
    // In place and in one pass: each piece between two escapes moves down once (the write position
    // never passes the read position).
    char* data = text.data();
    size_t write = found;
    size_t read = found;
    while (found != std::string::npos) {
        std::copy(data + read, data + found, data + write);
        write += found - read;
        data[write++] = '\\';
        read = found + Escape.size();
        found = text.find(Escape, read);
    }
    std::copy(data + read, data + text.size(), data + write);
    text.resize(write + (text.size() - read));
    return text;
}
