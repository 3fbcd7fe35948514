/*
 * Searches, rewrites and formats short texts, and converts tile chip numbers. The two functions
 * that understand escape blocks share escapeBlockLength, which yields at least one byte, so their
 * loops advance even over damaged blocks. Results are returned as new strings, except those of
 * intToText, whose callers all share one ring of static buffers. Building a message means filling
 * its placeholder with replaceFirst and intToText, as convertChipNumber does.
 */
#include "base/string_helpers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "base/error_report.h"
#include "uitext/ui_text.h"

namespace {

constexpr char EscapeStart = '\x01';

// Length of the escape block at position (its 0x01 plus L bytes), cut at the text's end.
size_t escapeBlockLength(std::string_view text, size_t position) {
    // A 0x01 that is the last byte has no length byte and counts as a block of one.
    if (position + 1 >= text.size()) return text.size() - position;
    // The cast keeps lengths above 127 positive. L = 5 gives 6 bytes, and L = 0 still gives 1.
    size_t length = static_cast<unsigned char>(text[position + 1]) + size_t{1};
    return std::min(length, text.size() - position);
}

}  // namespace

int findSkippingEscapes(std::string_view text, std::string_view search, int start) {
    if (search.empty()) return -1;
    size_t position = start < 0 ? 0 : static_cast<size_t>(start);
    // Besides ruling out hopeless searches, this keeps the subtraction for last from wrapping
    // below zero.
    if (position > text.size() || search.size() > text.size()) return -1;
    if (search.size() > 3) {
        size_t found = text.find(search, position);
        return found == std::string_view::npos ? -1 : static_cast<int>(found);
    }
    const bool searchIsEscape = search[0] == EscapeStart;
    const size_t last = text.size() - search.size();
    while (position <= last) {
        // Only a 0x01 at the current position starts a skip, so start should lie on a block
        // boundary. In 01 03 'A' 'B' 'B', a search for "B" from 0 skips four bytes and finds 4,
        // but from 2 it finds the 3 inside the block.
        if (text[position] == EscapeStart && !searchIsEscape) {
            position += escapeBlockLength(text, position);
            continue;
        }
        if (text.compare(position, search.size(), search) == 0) return static_cast<int>(position);
        ++position;
    }
    return -1;
}

std::string expandEscapeBlocks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    auto dropThroughBracket = [&](size_t from) {
        size_t bracket = text.find(']', from);
        return bracket == std::string_view::npos ? text.size() : bracket + 1;
    };
    while (position < text.size()) {
        if (text[position] != EscapeStart) {
            result += text[position++];
            continue;
        }
        // A block cut off before its code byte gets -1 and is dropped by the last branch.
        int code = position + 2 < text.size() ? static_cast<unsigned char>(text[position + 2]) : -1;
        size_t afterBlock = position + escapeBlockLength(text, position);
        if (code == 1) {
            result += '\\';
            // Steps over exactly three bytes (0x01, length, code) whatever the length byte says.
            position = std::min(position + 3, text.size());
        } else if (code == 9) {
            // After the block, "base,note]rest" yields "base" and then "rest". The kept part is
            // copied as it stands: escape blocks inside it are not resolved.
            size_t comma = text.find(',', afterBlock);
            if (comma == std::string_view::npos) {
                result.append(text.substr(afterBlock));
                position = text.size();
            } else {
                result.append(text.substr(afterBlock, comma - afterBlock));
                position = dropThroughBracket(comma);
            }
        } else if (code == 23 || code == 34) {
            // The search starts behind the block, so a "]" among the block's own bytes does not
            // end it.
            position = dropThroughBracket(afterBlock);
        } else {
            position = afterBlock;
        }
    }
    return result;
}

const char* intToText(int value) {
    static std::array<std::array<char, 256>, 10> buffers;
    static int index = 0;
    // The slot moves on before it is written, so the tenth call after this one overwrites this
    // result. Copy a text that has to live longer.
    index = (index + 1) % 10;
    std::snprintf(buffers[index].data(), buffers[index].size(), "%d", value);
    return buffers[index].data();
}

std::string replaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    // An empty search matches everywhere without advancing, which would keep the loop below
    // running forever.
    size_t found = search.empty() ? std::string_view::npos : text.find(search);
    if (found == std::string_view::npos) return std::string(text);
    // One pass that copies the text piece by piece: replacing in place would move the rest of the text
    // at every match.
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    for (; found != std::string_view::npos; found = text.find(search, position)) {
        result.append(text.substr(position, found - position));
        result.append(replacement);
        // Continues behind the match in the source text, so replacements are not searched again:
        // "aaa" with "aa" replaced by "b" gives "ba".
        position = found + search.size();
    }
    result.append(text.substr(position));
    return result;
}

std::string replaceFirst(std::string_view text, std::string_view search, std::string_view replacement) {
    std::string result(text);
    size_t position = search.empty() ? std::string::npos : result.find(search);
    if (position != std::string::npos) result.replace(position, search.size(), replacement);
    return result;
}

std::string urlEncode(std::string_view text) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char c : text) {
        // Unsigned, so that the shift below gives a digit index of 0 to 15; byte 0xE3 becomes
        // "%E3".
        unsigned char byte = static_cast<unsigned char>(c);
        bool passes = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '*' || byte == '.' || byte == '-' ||
                      byte == '_' || byte == '&' || byte == '=';
        if (passes) {
            result += c;
        } else if (byte == ' ') {
            result += '+';
        } else {
            result += '%';
            result += Hex[byte >> 4];
            result += Hex[byte & 0x0F];
        }
    }
    return result;
}

bool isMovieFileName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) {
        // Folds ASCII letters only, independent of the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return extension == ".AVI" || extension == ".MPG" || extension == ".MP4" || extension == ".OGV";
}

int convertChipNumber(int chipNumber) {
    if (chipNumber >= 0 && chipNumber <= 7) return chipNumber;
    // Kept at the largest int rather than overflowing: such a number names no chip either way.
    if (chipNumber >= 8) return chipNumber <= INT_MAX - 24 ? chipNumber + 24 : INT_MAX;
    // These fill the gap that adding 24 leaves: -11 gives 8 and -34 gives 31, while 8 itself gives
    // 32. The three ranges therefore cannot collide.
    if (chipNumber >= -34 && chipNumber <= -11) return -3 - chipNumber;
    std::string failure = translateUiText(u"チップ番号変換に失敗しました、開発者に連絡してください");
    std::string number =
        replaceFirst(translateUiText(u"変換しようとしたチップ番号 [%d]"), "%d", intToText(chipNumber));
    showErrorReport(false, failure, number, currentEventLocationText());
    // 0 is also a valid result, so a caller cannot detect the failure from it.
    return 0;
}

std::string formatText(const char* format, ...) {
    if (format == nullptr) return std::string();
    va_list args;
    va_start(args, format);
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // second call.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // vsnprintf needs room for its terminating zero, which the second resize removes. A length
        // of 0 or an encoding error (negative) leaves the text empty.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}
