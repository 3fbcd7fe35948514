#pragma once
// The escape format of expanded text. Expansion turns every format code of a game text into an
// escape: the byte 0x01, a length byte L, a code byte and L - 2 parameter bytes, L + 1 bytes in all.
// Nothing inside an escape is text; every reader of expanded text steps over an escape whole.
//
// This header is the one place that defines the byte form of every escape: the codes, their length
// bytes, the kind and position of their parameters and whether a closing 0x01 ends them. Writers use
// makeTextEscape; readers use textEscapeSize / readTextEscape, which never read past the end of the
// text, whatever the length byte claims.
//
// Number parameters are base-64 digits, most significant first, each stored as its value plus 14 (so
// no digit is 0x00 or 0x01); the first digit holds the whole quotient. Two codes store a single raw
// byte instead: the font slot (slot + 14) and the kerning (value + 120).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kTextEscapeByte = '\x01';
// Added to every stored base-64 digit.
inline constexpr int kEscapeDigitBias = 14;

// Escape codes (the byte after the length byte). 0x08, 0x0A, 0x0D and 0x1C are never produced.
namespace EscapeCode {
inline constexpr uint8_t LiteralBackslash = 0x01;  // "\\" and a stray backslash
inline constexpr uint8_t Colour = 0x02;            // "\c[": text colour row
inline constexpr uint8_t FontSize = 0x03;          // "\f["
inline constexpr uint8_t LineHeight = 0x04;        // "\m["
inline constexpr uint8_t OutlineOn = 0x05;         // "\E"
inline constexpr uint8_t OutlineOff = 0x06;        // "\N"
inline constexpr uint8_t Kerning = 0x07;           // "\-["
inline constexpr uint8_t Ruby = 0x09;              // "\r[": base "," ruby "]" follow as text
inline constexpr uint8_t InstantOff = 0x0B;        // "\<"
inline constexpr uint8_t TypingSpeed = 0x0C;       // "\sp["
inline constexpr uint8_t TimedWait = 0x0E;         // "\."
inline constexpr uint8_t KeyWait = 0x0F;           // "\!"
inline constexpr uint8_t CloseWithoutKey = 0x10;   // "\^"
inline constexpr uint8_t FontSlot = 0x11;          // "\font["
inline constexpr uint8_t LineSpacing = 0x12;       // "\space["
inline constexpr uint8_t AlignLeft = 0x13;         // "<L>"
inline constexpr uint8_t AlignCentre = 0x14;       // "<C>"
inline constexpr uint8_t AlignRight = 0x15;        // "<R>"
inline constexpr uint8_t Icon = 0x16;              // "\i["
inline constexpr uint8_t Image = 0x17;             // "\img[": the file name and "]" follow as text
inline constexpr uint8_t MovePenX = 0x18;          // "\mx["
inline constexpr uint8_t MovePenY = 0x19;          // "\my["
inline constexpr uint8_t SmoothOn = 0x1A;          // "\A+"
inline constexpr uint8_t SmoothOff = 0x1B;         // "\A-"
inline constexpr uint8_t PenX = 0x1D;              // "\ax["
inline constexpr uint8_t PenY = 0x1E;              // "\ay["
inline constexpr uint8_t IconNearest = 0x1F;       // "\iS["
inline constexpr uint8_t InstantOn = 0x20;         // "\>"
inline constexpr uint8_t OutlineColour = 0x21;     // "\cE["
inline constexpr uint8_t ImageNearest = 0x22;      // "\imgS[": the file name and "]" follow as text
inline constexpr uint8_t OutlineWidth = 0x23;      // "\wE["
inline constexpr uint8_t ShadowColour = 0x24;      // "\cS["
inline constexpr uint8_t ImageSize = 0x25;         // "\isize["
inline constexpr uint8_t LineStartX = 0x26;        // "\bx["
inline constexpr uint8_t FontSizeChange = 0x27;    // "\f+["
inline constexpr uint8_t ShadowOn = 0x28;          // "\sh+"
inline constexpr uint8_t ShadowOff = 0x29;         // "\sh-"
inline constexpr uint8_t Highest = 0x29;
}  // namespace EscapeCode

// What follows the code byte.
enum class EscapeParameter : uint8_t {
    None,         // 01 02 c
    RawByte,      // 01 03 07 s (kerning) and 01 04 11 f 01 (font slot)
    TwoDigits,    // 01 04 12 h l (line spacing) and 01 05 c h l 01
    ThreeDigits,  // 01 05 c d2 d1 d0 and 01 06 c d2 d1 d0 01
};

// The byte form of one escape code. The value stored in the parameter is the code's argument plus
// storedOffset (5000 for the pen moves, line start and size change, 1000 for the line spacing, 1 for
// the outline and shadow colours, 14 for the font slot's raw byte, 120 for the kerning's).
struct TextEscapeForm {
    uint8_t code = 0;
    uint8_t lengthByte = 0;  // L: the escape is L + 1 bytes
    EscapeParameter parameter = EscapeParameter::None;
    bool closingByte = false;  // the last byte is a closing 0x01
    int32_t storedOffset = 0;
    int32_t minStored = 0;  // the range a stored parameter value can take
    int32_t maxStored = 0;
};

// The form of an escape code that expansion produces; null for any other byte.
const TextEscapeForm* textEscapeForm(uint8_t code);

// The escape of code with the stored parameter value (ignored for parameterless codes; limited to the
// form's range, so the escape is always well-formed). Empty for a code that has no form.
std::string makeTextEscape(uint8_t code, int32_t storedValue = 0);

// Base-64 digits as the escapes store them (value limited to what the digits can hold, never negative).
void appendEscapeDigits(std::string& out, int32_t value, int digitCount);
// Reads digitCount stored digits at bytes; the caller has checked that they exist.
int32_t decodeEscapeDigits(const char* bytes, int digitCount);

// The number of bytes an escape starting at offset occupies (text[offset] is 0x01): L + 1, but never
// more than what remains of the text, and at least 1. 0 when offset is at or past the end.
size_t textEscapeSize(std::string_view text, size_t offset);

// One escape read from expanded text.
struct TextEscapeView {
    size_t offset = 0;       // of its 0x01
    size_t size = 0;         // bytes it occupies in the text (textEscapeSize)
    uint8_t lengthByte = 0;  // L as stored (0 when the text ends after the 0x01)
    uint8_t code = 0;        // 0 when the text ends before the code byte
    // True when all L + 1 bytes are present and L, the parameter and the closing byte match the
    // code's form; only then is value meaningful.
    bool wellFormed = false;
    int32_t value = 0;  // the stored parameter value, a raw byte as 0..255 (textEscapeArgument decodes it)
};
// Reads the escape at offset (text[offset] must be 0x01). False when offset is not at an escape byte.
bool readTextEscape(std::string_view text, size_t offset, TextEscapeView& out);

// The argument a well-formed escape carries: its stored value less the form's storedOffset, with the
// font slot's raw byte read as a signed byte (so a slot written as 0xF0 reads -30). 0 for escapes that
// are not well-formed or have no parameter.
int32_t textEscapeArgument(const TextEscapeView& escape);

// The offset of the next escape byte at or after offset, or text.size() when there is none.
size_t findTextEscape(std::string_view text, size_t offset);
