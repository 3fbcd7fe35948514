/*
 * Builds, measures and decodes the escapes embedded in texts. One table, kForms, gives the shape
 * and range of each known code, and both makeTextEscape and readTextEscape follow it, so changing
 * a row changes writing and reading together. Numbers travel as base-64 digits raised by
 * kEscapeDigitBias, or as one raw byte, and include the row's storedOffset so that negative
 * arguments can be kept. A reader finds an escape with findTextEscape, parses it with
 * readTextEscape, gets its number from textEscapeArgument and moves on by the size found.
 */
#include "base/text_escape.h"

#include <algorithm>
#include <array>

namespace {

using P = EscapeParameter;

// The largest values two and three stored digits can hold: the first digit byte is at most 255.
constexpr int32_t kMaxTwoDigitValue = (255 - kEscapeDigitBias) * 64 + 63;
constexpr int32_t kMaxThreeDigitValue = (255 - kEscapeDigitBias) * 4096 + 4095;

// The length byte counts what follows the start byte: itself, the code, the parameter and a
// closing byte if there is one. That makes 2 here and 1 + 1 + 3 + 1 = 6 for Colour. A row whose
// length disagrees with its parameter would make readers step to the wrong place.
constexpr TextEscapeForm plain(uint8_t code) {
    return TextEscapeForm{code, 2, P::None, false, 0, 0, 0};
}

// Every escape that expansion writes, by code.
constexpr TextEscapeForm kForms[] = {
    plain(EscapeCode::LiteralBackslash),
    {EscapeCode::Colour, 6, P::ThreeDigits, true, 0, 0, 9999},
    {EscapeCode::FontSize, 5, P::TwoDigits, true, 0, 2, 999},
    {EscapeCode::LineHeight, 5, P::TwoDigits, true, 0, 1, kMaxTwoDigitValue},
    plain(EscapeCode::OutlineOn),
    plain(EscapeCode::OutlineOff),
    {EscapeCode::Kerning, 3, P::RawByte, false, 120, 20, 220},
    plain(EscapeCode::Ruby),
    plain(EscapeCode::InstantOff),
    {EscapeCode::TypingSpeed, 6, P::ThreeDigits, true, 0, 0, 65535},
    plain(EscapeCode::TimedWait),
    plain(EscapeCode::KeyWait),
    plain(EscapeCode::CloseWithoutKey),
    // The raw byte is the low 8 bits of slot + 14; 0x00 and 0x01 would not be well-formed.
    {EscapeCode::FontSlot, 4, P::RawByte, true, 14, 2, 255},
    {EscapeCode::LineSpacing, 4, P::TwoDigits, false, 1000, 0, 2000},
    plain(EscapeCode::AlignLeft),
    plain(EscapeCode::AlignCentre),
    plain(EscapeCode::AlignRight),
    {EscapeCode::Icon, 5, P::ThreeDigits, false, 0, 0, 9999},
    plain(EscapeCode::Image),
    {EscapeCode::MovePenX, 5, P::TwoDigits, true, 5000, 0, 10000},
    {EscapeCode::MovePenY, 5, P::TwoDigits, true, 5000, 0, 10000},
    plain(EscapeCode::SmoothOn),
    plain(EscapeCode::SmoothOff),
    {EscapeCode::PenX, 5, P::TwoDigits, true, 5000, 0, 10000},
    {EscapeCode::PenY, 5, P::TwoDigits, true, 5000, 0, 10000},
    {EscapeCode::IconNearest, 5, P::ThreeDigits, false, 0, 0, 9999},
    plain(EscapeCode::InstantOn),
    {EscapeCode::OutlineColour, 5, P::ThreeDigits, false, 1, 0, 10000},
    plain(EscapeCode::ImageNearest),
    {EscapeCode::OutlineWidth, 5, P::TwoDigits, true, 0, 1, 5},
    {EscapeCode::ShadowColour, 5, P::ThreeDigits, false, 1, 0, 10000},
    {EscapeCode::ImageSize, 5, P::ThreeDigits, false, 0, 0, 999},
    {EscapeCode::LineStartX, 5, P::TwoDigits, true, 5000, 0, 10000},
    {EscapeCode::FontSizeChange, 5, P::TwoDigits, true, 5000, 0, 10000},
    plain(EscapeCode::ShadowOn),
    plain(EscapeCode::ShadowOff),
};

// Index of each code's form in kForms, -1 for codes without one.
constexpr std::array<int8_t, 256> makeFormIndex() {
    std::array<int8_t, 256> index{};
    // Row 0 is a real form, so absence needs a value of its own.
    for (int8_t& entry : index) entry = -1;
    // The int8_t entries limit kForms to 128 rows. If two rows had the same code, the later one
    // would win.
    for (size_t i = 0; i < std::size(kForms); ++i) index[kForms[i].code] = static_cast<int8_t>(i);
    return index;
}
constexpr std::array<int8_t, 256> kFormIndex = makeFormIndex();

int digitCountOf(EscapeParameter parameter) {
    // A raw byte counts as 0 digits; callers handle it before they ask for digits.
    return parameter == P::TwoDigits ? 2 : parameter == P::ThreeDigits ? 3 : 0;
}

}  // namespace

const TextEscapeForm* textEscapeForm(uint8_t code) {
    const int index = kFormIndex[code];
    return index < 0 ? nullptr : &kForms[index];
}

void appendEscapeDigits(std::string& out, int32_t value, int digitCount) {
    // Any count other than 3 writes two digits, so a caller must not come here for a form without
    // digits.
    if (digitCount == 3) {
        // Clamping keeps the leading digit within one byte. That digit is not reduced modulo 64
        // and may exceed 63; the lower ones stay within 0 to 63. 9999 splits into 2, 28 and 15,
        // since 2 * 4096 + 28 * 64 + 15 = 9999.
        const int32_t v = std::clamp(value, 0, kMaxThreeDigitValue);
        out.push_back(static_cast<char>(v / 4096 + kEscapeDigitBias));
        out.push_back(static_cast<char>((v / 64) % 64 + kEscapeDigitBias));
        out.push_back(static_cast<char>(v % 64 + kEscapeDigitBias));
    } else {
        const int32_t v = std::clamp(value, 0, kMaxTwoDigitValue);
        out.push_back(static_cast<char>(v / 64 + kEscapeDigitBias));
        out.push_back(static_cast<char>(v % 64 + kEscapeDigitBias));
    }
}

// Expects bytes of at least kEscapeDigitBias, which readTextEscape checks first; a lower byte
// would count as a negative digit. Digits 78 and 8 give 78 * 64 + 8 = 5000.
int32_t decodeEscapeDigits(const char* bytes, int digitCount) {
    int32_t value = 0;
    for (int i = 0; i < digitCount; ++i)
        value = value * 64 + (static_cast<unsigned char>(bytes[i]) - kEscapeDigitBias);
    return value;
}

// storedValue must already include the form's storedOffset: a kerning of 0 is passed as 120, a pen
// move of -20 as 4980. An unknown code gives an empty string.
std::string makeTextEscape(uint8_t code, int32_t storedValue) {
    const TextEscapeForm* form = textEscapeForm(code);
    if (form == nullptr) return std::string();
    std::string out;
    out.reserve(static_cast<size_t>(form->lengthByte) + 1);
    out.push_back(kTextEscapeByte);
    out.push_back(static_cast<char>(form->lengthByte));
    out.push_back(static_cast<char>(code));
    // Out-of-range values are clamped, not wrapped. For FontSlot the caller therefore has to
    // reduce slot + 14 to its low 8 bits first, or a negative sum ends up as 2.
    const int32_t value = std::clamp(storedValue, form->minStored, form->maxStored);
    if (form->parameter == P::RawByte) out.push_back(static_cast<char>(value));
    else if (form->parameter != P::None) appendEscapeDigits(out, value, digitCountOf(form->parameter));
    if (form->closingByte) out.push_back(kTextEscapeByte);
    return out;
}

size_t textEscapeSize(std::string_view text, size_t offset) {
    if (offset >= text.size()) return 0;
    const size_t remaining = text.size() - offset;
    if (remaining < 2) return remaining;
    const size_t claimed = static_cast<size_t>(static_cast<unsigned char>(text[offset + 1])) + 1;
    // The result stays between 1 and the bytes that remain, so a scan that steps by it advances
    // and does not leave the text, even at a zero or oversized length byte.
    return std::clamp<size_t>(claimed, 1, remaining);
}

// True means only that an escape starts at offset. A damaged or unknown one also returns true,
// with size set for stepping over it and wellFormed left unset.
bool readTextEscape(std::string_view text, size_t offset, TextEscapeView& out) {
    out = TextEscapeView{};
    if (offset >= text.size() || text[offset] != kTextEscapeByte) return false;
    out.offset = offset;
    out.size = textEscapeSize(text, offset);
    if (out.size >= 2) out.lengthByte = static_cast<uint8_t>(text[offset + 1]);
    if (out.size >= 3) out.code = static_cast<uint8_t>(text[offset + 2]);
    const TextEscapeForm* form = textEscapeForm(out.code);
    // The exact size check also guards the reads below: it ensures that the parameter and closing
    // byte the form calls for lie inside text.
    if (form == nullptr || out.lengthByte != form->lengthByte || out.size != size_t{form->lengthByte} + 1)
        return true;
    const char* parameter = text.data() + offset + 3;
    if (form->closingByte && text[offset + out.size - 1] != kTextEscapeByte) return true;
    if (form->parameter == P::RawByte) {
        out.value = static_cast<unsigned char>(parameter[0]);
    } else if (form->parameter != P::None) {
        const int digits = digitCountOf(form->parameter);
        // A byte below the bias cannot be a digit, so the escape stays malformed and its value is
        // not decoded.
        for (int i = 0; i < digits; ++i)
            if (static_cast<unsigned char>(parameter[i]) < kEscapeDigitBias) return true;
        out.value = decodeEscapeDigits(parameter, digits);
    }
    // Only the shape has been checked; value may still lie outside the form's minStored to
    // maxStored.
    out.wellFormed = true;
    return true;
}

int32_t textEscapeArgument(const TextEscapeView& escape) {
    const TextEscapeForm* form = textEscapeForm(escape.code);
    // 0 is also a genuine argument, such as a stored kerning of 120, so check wellFormed where the
    // difference matters.
    if (!escape.wellFormed || form == nullptr || form->parameter == P::None) return 0;
    // Font slots are read back as signed bytes: 254 stands for -2 and gives slot -16.
    if (escape.code == EscapeCode::FontSlot) return static_cast<int8_t>(escape.value) - form->storedOffset;
    return escape.value - form->storedOffset;
}

// A closing byte has the same value as a start byte, so continue behind an escape by its size;
// searching from inside it could report its closing byte as a new one.
size_t findTextEscape(std::string_view text, size_t offset) {
    if (offset >= text.size()) return text.size();
    const size_t found = text.find(kTextEscapeByte, offset);
    // Returning the text's size instead of npos lets a caller use the result directly as the end
    // of the plain stretch.
    return found == std::string_view::npos ? text.size() : found;
}
