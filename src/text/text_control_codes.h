#pragma once
// The control codes of game texts: backslash codes such as "\v[" n "]", the tags "<L>", "<C>" and
// "<R>", and the carriage return. Value codes (kinds 10-52) are replaced by a value's text; format
// codes (kinds 1, 2 and 100-150) by an escape (text_escape.h) or, for "\pic[", by a picture's text.
// The scanner finds the codes of a text; the expander (text_expansion.h) replaces them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace TextCodeKind {
inline constexpr int LiteralBackslash = 1;  // "\\"
inline constexpr int StrayBackslash = 2;    // a backslash before a byte that begins no code
inline constexpr int Variable = 10;         // "\v["; "\v1[" to "\v9[" are 11 to 19
inline constexpr int SpareVariable1 = 11;
inline constexpr int SpareVariable9 = 19;
inline constexpr int String = 20;        // "\s["
inline constexpr int Self = 30;          // "\self["
inline constexpr int CommonSelf = 31;    // "\cself["
inline constexpr int SystemValue = 40;   // "\sys["
inline constexpr int SystemString = 41;  // "\sysS["
inline constexpr int UserDb = 50;        // "\udb["
inline constexpr int VariableDb = 51;    // "\cdb["
inline constexpr int SystemDb = 52;      // "\sdb["
inline constexpr int CarriageReturn = 100;
inline constexpr int Colour = 101;      // "\c["
inline constexpr int FontSlot = 102;    // "\font["
inline constexpr int FontSize = 103;    // "\f["
inline constexpr int LineHeight = 104;  // "\m["
inline constexpr int OutlineOn = 105;   // "\E"
inline constexpr int OutlineOff = 106;  // "\N"
inline constexpr int Kerning = 107;     // "\-["
inline constexpr int Ruby = 108;        // "\r["
inline constexpr int InstantOn = 112;   // "\>"
inline constexpr int InstantOff = 113;  // "\<"
inline constexpr int TypingSpeed = 114;  // "\sp["
inline constexpr int TimedWait = 116;    // "\."
inline constexpr int KeyWait = 117;      // "\!"
inline constexpr int CloseWithoutKey = 120;  // "\^"
inline constexpr int LineSpacing = 122;      // "\space["
inline constexpr int AlignLeft = 123;        // "<L>"
inline constexpr int AlignCentre = 124;      // "<C>"
inline constexpr int AlignRight = 125;       // "<R>"
inline constexpr int Icon = 126;             // "\i["
inline constexpr int Image = 127;            // "\img["
inline constexpr int MovePenX = 130;         // "\mx["
inline constexpr int MovePenY = 131;         // "\my["
inline constexpr int SmoothOn = 132;         // "\A+"
inline constexpr int SmoothOff = 133;        // "\A-"
inline constexpr int PenX = 135;             // "\ax["
inline constexpr int PenY = 136;             // "\ay["
inline constexpr int IconNearest = 137;      // "\iS["
inline constexpr int OutlineColour = 141;    // "\cE["
inline constexpr int ImageNearest = 142;     // "\imgS["
inline constexpr int OutlineWidth = 143;     // "\wE["
inline constexpr int ShadowColour = 144;     // "\cS["
inline constexpr int ImageSize = 145;        // "\isize["
inline constexpr int LineStartX = 146;       // "\bx["
inline constexpr int FontSizeChange = 147;   // "\f+["
inline constexpr int ShadowOn = 148;         // "\sh+"
inline constexpr int ShadowOff = 149;        // "\sh-"
inline constexpr int PictureText = 150;      // "\pic["
}  // namespace TextCodeKind

inline bool isValueCodeKind(int kind) {
    return kind >= 10 && kind <= 52;
}

// The opening of a backslash code or tag kind ("\v[", "<C>", "\E"); empty for the stray backslash, the
// carriage return and unknown kinds.
std::string_view textCodeOpening(int kind);

// Appends one kind and one byte offset per code found in text, in ascending order of offset. With
// valuesOnly only value codes are reported; the other codes are still stepped over as they would be.
// Escapes already in the text are stepped over whole (never past the end of the text).
void scanTextControlCodes(std::string_view text, std::vector<int>& kinds, std::vector<int>& positions,
                          bool valuesOnly);

// The decimal argument at offset: blanks skipped, an optional sign, then digits up to the first other
// byte; no digits give 0. A value beyond the 32-bit range saturates at its end.
int32_t readTextArgument(std::string_view text, size_t offset);

// The byte count of the UTF-8 character that begins at offset: 1 for ASCII and for a byte that
// begins no complete, valid sequence.
size_t utf8CharacterLength(std::string_view text, size_t offset);
