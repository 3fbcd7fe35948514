#pragma once
// Text encodings. Text inside the runtime is UTF-8; wide interfaces take UTF-16; game data may be stored
// in a legacy code page named by the game's settings.
//
// Every conversion keeps its own ring of ten results: a returned pointer stays valid until the same
// function has been called ten more times. Conversions never fail: bytes that cannot be read and
// characters that the target cannot hold are replaced (U+FFFD in UTF-8 and UTF-16, "?" in a legacy code
// page) and the conversion goes on. Every source is taken up to its first NUL.
#include <string>
#include <string_view>

// The game's text encoding, an index into EncodingLocaleNames; set from "Game.dat".
extern int g_encodingIndex;

inline constexpr int EncodingLocaleCount = 7;
// Locale names by encoding index; the code page is the number after the ".".
extern const char* const EncodingLocaleNames[EncodingLocaleCount];

// EncodingLocaleNames[g_encodingIndex], falling back to index 1 (Japanese) when the index is out of range.
const char* gameLocaleName();

// The code page number of a locale name: the digits after its first "." (the whole name when it has
// none); 0 (the system default, UTF-8 here) when there are no digits.
int codePageOfLocaleName(std::string_view localeName);

const char16_t* utf8ToUtf16(std::string_view text);
const char* utf16ToUtf8(std::u16string_view text);

// Legacy code page to UTF-8. outLength, when given, receives the byte length of the result.
std::string codePageToUtf8(std::string_view text, int* outLength, std::string_view localeName);
const char* utf8ToCodePage(std::string_view text, std::string_view localeName);
// A leading byte-order mark is dropped when at least one character follows it.
const char* utf16ToCodePage(std::u16string_view text, std::string_view localeName);

// Like codePageToUtf8, but the runtime's text escape blocks (0x01, length byte L, L - 1 further bytes)
// are carried through unchanged.
std::string escapedTextToUtf8(std::string_view text, std::string_view localeName);

// True when the text is made of well-formed UTF-8 sequences (overlong forms are not checked); null gives
// false.
bool isValidUtf8(const char* text);
bool isValidUtf8(std::string_view text);

// Width of a UTF-8 text in half-width units: ASCII and half-width katakana count 1, other characters 2,
// control bytes and stray bytes 0.
int textDisplayWidth(std::string_view text);
