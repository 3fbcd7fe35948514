/*
 * Measures, cuts, searches and replaces UTF-8 text that may hold escape blocks, and reads, writes
 * and lists text in the game folder. Both character cuts step through a text with
 * stringCharacterLength, while line splitting, replacing and the before/after searches find their
 * place with findSkippingEscapes, so bytes inside an escape block do not count as a match. The
 * file functions test the name before they touch the disk, convert between the file's encoding and
 * UTF-8, and report the outcome as a status beside the text in out. Nothing is kept from one call
 * to the next.
 */
#include "runner/string_operations.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "base/base64.h"
#include "base/encoding.h"
#include "base/path_helpers.h"
#include "base/string_helpers.h"
#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/files/files.h"

namespace {

constexpr char EscapeStart = '\x01';
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string withoutCarriageReturns(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\r') result.push_back(c);
    return result;
}

// A text shorter than the prefix compares unequal, because substr stops at the text's end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Each LF not preceded by a CR gains one. A text that has been read, kept and written back so keeps its
// line ends instead of gaining a CR at every round.
std::string withCrLf(std::string_view text) {
    // "a\nb\r\n" becomes "a\r\nb\r\n". The reserve is a guess at one line end in 16 bytes; the
    // string still grows when there are more.
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test for i == 0 comes first so that a text starting with LF does not read before its
        // beginning.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result.push_back('\r');
        result.push_back(text[i]);
    }
    return result;
}

}  // namespace

int stringCharacterLength(std::string_view text, std::size_t position) {
    if (position >= text.size()) return 0;
    const std::size_t remaining = text.size() - position;
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t length = 0;
    // L counts itself, so the bytes 01 03 41 42 form one character of 3 + 1 = 4 bytes. If the text
    // ends after 01 03 41, the final min cuts the length to 3. A lone 0x01 at the end counts as
    // one byte.
    if (lead == static_cast<unsigned char>(EscapeStart)) {
        // The block's 0x01 and its L bytes.
        length = remaining < 2 ? 1 : static_cast<unsigned char>(text[position + 1]) + std::size_t{1};
    } else if (lead < 0x80) {
        // The lead byte alone decides the length; the bytes after it are not checked to be
        // continuation bytes.
        length = 1;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
    } else {
        return 0;
    }
    return static_cast<int>(std::min(length, remaining));
}

// A byte without a valid length is still cut off as one byte, so the rest is always shorter than a
// non-empty text and a caller cutting in a loop comes to an end.
StringCharacterCut cutFirstCharacter(std::string_view text) {
    StringCharacterCut cut;
    if (text.empty()) return cut;
    int length = stringCharacterLength(text, 0);
    if (length == 0) {
        cut.badLeadByte = true;
        length = 1;
    }
    cut.character.assign(text.substr(0, length));
    cut.rest.assign(text.substr(length));
    return cut;
}

// Walks from the start because the inside of an escape block cannot be told from ordinary
// characters when read backwards. For "a" followed by 01 02 62 the starts are 0 and 1, so the last
// character is the 3-byte block. badLeadByte reports a bad byte met anywhere on the way, not just
// in the last character.
StringCharacterCut cutLastCharacter(std::string_view text) {
    StringCharacterCut cut;
    std::size_t position = 0;
    std::size_t lastStart = 0;
    while (position < text.size()) {
        int length = stringCharacterLength(text, position);
        if (length == 0) {
            cut.badLeadByte = true;
            length = 1;
        }
        lastStart = position;
        position += static_cast<std::size_t>(length);
    }
    cut.character.assign(text.substr(lastStart));
    cut.rest.assign(text.substr(0, lastStart));
    return cut;
}

std::string firstLineOf(std::string_view text, std::string* rest) {
    // Working on a copy lets text be a view into *rest, which is overwritten below. The rest
    // handed back has lost its CRs too.
    std::string line = withoutCarriageReturns(text);
    int feed = findSkippingEscapes(line, "\n", 0);
    if (feed < 0) {
        if (rest) rest->clear();
        return line;
    }
    // The rest must be taken before the resize cuts it off.
    if (rest) *rest = line.substr(static_cast<std::size_t>(feed) + 1);
    line.resize(static_cast<std::size_t>(feed));
    return line;
}

std::string removeOccurrences(std::string_view text, std::string_view search) {
    return replaceOccurrences(text, search, {});
}

std::string replaceOccurrences(std::string_view text, std::string_view search, std::string_view replacement) {
    // An empty search could not move from forward in the loop below.
    if (search.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    int from = 0;
    for (;;) {
        int found = findSkippingEscapes(text, search, from);
        if (found < 0) break;
        result.append(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(found - from)));
        result.append(replacement);
        // Going on after the match in the source text keeps the replacement from being searched
        // again: "a" replaced by "aa" turns "aba" into "aabaa" and ends.
        from = found + static_cast<int>(search.size());
    }
    // After a match at the very end, from equals the text's size and this appends nothing.
    result.append(text.substr(static_cast<std::size_t>(from)));
    return result;
}

std::string textBeforeFirst(std::string_view text, std::string_view search) {
    // The CRs are taken out of search only; text is searched and returned with its own.
    std::string wanted = withoutCarriageReturns(search);
    int found = findSkippingEscapes(text, wanted, 0);
    if (found < 0) return kStringNotFoundText;
    return std::string(text.substr(0, static_cast<std::size_t>(found)));
}

std::string textAfterFirst(std::string_view text, std::string_view search) {
    std::string wanted = withoutCarriageReturns(search);
    int found = findSkippingEscapes(text, wanted, 0);
    if (found < 0) return kStringNotFoundText;
    // Skips the length of wanted, not of search: a search of "a\r\n" covers 2 bytes of the text.
    return std::string(text.substr(static_cast<std::size_t>(found) + wanted.size()));
}

// "  -12x" gives -12, and "+-5" gives 0 because a second sign ends the number before it has a
// digit.
int32_t leadingDecimalValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2^32 keeps the next multiplication by 10 within 64 bits however
        // many digits follow, and the final clamp still sees it as too large: "99999999999" gives
        // 2147483647.
        if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // far enough past either limit
    }
    if (negative) value = -value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool isGameFileNameAllowed(std::string_view name) {
    // The two dots are refused anywhere in the name, so "a..b.txt" is not allowed either.
    if (name.find(':') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
    return platform::isSafeRelativePath(name);
}

namespace {

// The bytes of a game file that game data names. Refused for a name outside the game folder; NoFile,
// with out holding the no-file text, when it cannot be read. out is cleared either way.
StringFileRead readAllowedGameFile(std::string_view name, std::string& bytes, std::string& out) {
    out.clear();
    if (!isGameFileNameAllowed(name)) return StringFileRead::Refused;
    // Any outcome but Done ends as NoFile, not just a missing file.
    if (readWholeDataFile(std::string(name).c_str(), bytes, kMaxTextFileBytes) != WholeFileRead::Done) {
        out = kStringNoFileText;
        return StringFileRead::NoFile;
    }
    return StringFileRead::Done;
}

}  // namespace

StringFileRead readGameTextFile(std::string_view name, int encoding, bool gameTextsAreUtf8,
                                std::string_view localeName, std::string& out) {
    std::string bytes;
    const StringFileRead read = readAllowedGameFile(name, bytes, out);
    if (read != StringFileRead::Done) return read;
    // The cut comes before the UTF-8 test, so bytes behind the first zero cannot make a text count
    // as legacy.
    std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    bool legacy = encoding == 2 || (encoding == 0 && !isValidUtf8(std::string_view(bytes)));
    // In a game with UTF-8 texts, encoding 0 leaves a valid UTF-8 file as it is, encoding 2
    // converts it unless it starts with the mark, and encoding 1 keeps even invalid bytes.
    if ((legacy && !startsWith(bytes, ByteOrderMark)) || !gameTextsAreUtf8)
        bytes = codePageToUtf8(bytes, nullptr, localeName);
    if (startsWith(bytes, ByteOrderMark)) bytes.erase(0, ByteOrderMark.size());
    out = std::move(bytes);
    return StringFileRead::Done;
}

// Takes the bytes whole, without the cut at a zero byte or the conversion of readGameTextFile. On
// NoFile, out holds the no-file text instead of Base64, so the status has to be looked at first.
StringFileRead readGameFileBase64(std::string_view name, std::string& out) {
    std::string bytes;
    const StringFileRead read = readAllowedGameFile(name, bytes, out);
    if (read != StringFileRead::Done) return read;
    out = base64Encode(bytes.data(), bytes.size());
    return StringFileRead::Done;
}

StringFileWrite writeGameTextFile(std::string_view name, std::string_view text, bool byteOrderMark,
                                  bool gameTextsAreUtf8, std::string_view localeName) {
    if (name.empty()) return StringFileWrite::EmptyName;
    if (!isGameFileNameAllowed(name)) return StringFileWrite::Refused;
    if (!isSafeGamePath(1, name)) return StringFileWrite::UnsafePath;
    // The folders are made first, as the games expect, and only below the game folder.
    createGameFolderPath(name);
    if (isProtectedGameDataFile(name)) return StringFileWrite::DatabaseFile;

    // Line ends are settled while the text is still UTF-8, where the byte 0x0A can only be a line
    // feed.
    std::string bytes = withCrLf(text);
    if (!gameTextsAreUtf8) bytes = utf16ToCodePage(utf8ToUtf16(bytes), localeName);
    // The mark goes in after the conversion, which would otherwise treat it as text to be
    // converted.
    if (byteOrderMark && !startsWith(bytes, ByteOrderMark)) bytes.insert(0, ByteOrderMark);
    if (!platform::writeFileInGameFolder(name, bytes)) return StringFileWrite::OpenFailed;
    return StringFileWrite::Done;
}

StringFolderList listGameFolder(std::string_view folder, std::string& out) {
    out.clear();
    if (!isSafeGamePath(1, folder) || !isGameFileNameAllowed(folder)) return StringFolderList::Unsafe;
    // An empty path means the game folder itself and skips the existence test. Unsafe and Missing
    // leave out empty, as does an empty folder, which returns Done.
    if (!folder.empty() && !platform::existsInGameFolder(folder)) return StringFolderList::Missing;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::listDirectoryInGameFolder(folder, entries)) {
        out = kStringListErrorText;
        return StringFolderList::NotFolder;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The separator goes before each name but the first, so the list has no LF at its end.
        if (i) out.push_back('\n');
        out.append(entries[i].name);
    }
    return StringFolderList::Done;
}
