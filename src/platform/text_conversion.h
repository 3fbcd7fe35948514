#pragma once
// Conversion between text encodings named by Windows code-page numbers, done by iconv.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int CodePageSystemDefault = 0;  // the system's default: UTF-8 on this platform
inline constexpr int CodePageUtf16 = 1200;       // UTF-16 in the machine's byte order (char16_t units)
inline constexpr int CodePageUtf8 = 65001;

// The length of the UTF-8 sequence that a lead byte starts: 1 for ASCII, 2 for 0xC2..0xDF, 3 for
// 0xE0..0xEF, 4 for 0xF0..0xF4; 0 for a byte that starts no sequence (a continuation byte, 0xC0, 0xC1
// and 0xF5 and above).
int utf8LeadByteLength(unsigned char lead);

// The length of the longest start of a UTF-8 text that holds at most maxBytes bytes and ends at a
// character boundary: the whole length when the text fits, otherwise maxBytes stepped back over the
// continuation bytes of the character it would cut (at most three; bytes that are no UTF-8 there are cut
// at maxBytes).
size_t utf8CutLength(std::string_view text, size_t maxBytes);

// The iconv name used for a code page ("CP932" for 932). Unknown code pages are read as UTF-8.
const char* iconvNameOfCodePage(int codePage);

// Converts bytes from one code page to another. Never fails: an unreadable byte sequence or a character
// the target cannot hold becomes U+FFFD (UTF-8 and UTF-16 targets) or "?" (other targets) and the
// conversion goes on. A UTF-16 source or result is a byte string of native-order 16-bit units.
std::string convertCodePage(std::string_view bytes, int fromCodePage, int toCodePage);

// The same conversion for a text that comes in pieces (a large reply, converted while its pieces are
// released): the pieces converted in turn give what convertCodePage gives for the whole text, a
// character cut between two pieces included. The result is appended to `out` without room to spare,
// so a caller that reserved the final size gets no second buffer.
class CodePageConverter {
  public:
    CodePageConverter(int fromCodePage, int toCodePage);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;
    // Converts the next piece; `last` marks the end of the text, where a character left incomplete
    // becomes a replacement.
    void convert(std::string_view piece, bool last, std::string& out);

  private:
    void flushHeldCharacter(std::string& out);
    bool consumedBadCharacter(const char* callStart, const char* stop) const;

    int from_;
    const char* fromName_;  // the iconv names of the two code pages
    const char* toName_;
    std::string replacement_;
    bool asciiPassesThrough_;
    // The library's conversion state (an iconv_t), taken on the first piece that needs it: it holds a
    // letter back until it knows whether a combining mark follows, also across pieces.
    void* descriptor_;
    bool clean_;           // the state is the initial one: the text so far has been written out whole
    std::string pending_;  // the start of a character cut at the end of the previous piece
};

}  // namespace platform
