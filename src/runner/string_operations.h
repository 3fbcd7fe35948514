#pragma once
// The text work of the string operation command, free of the event runner: cutting characters and
// lines, searching, removing and replacing outside escape blocks, the decimal value of a text, and the
// text files and folder listings of the game folder.
//
// Texts are UTF-8 and may hold escape blocks (0x01, a length byte L, L - 1 further bytes).
#include <cstdint>
#include <string>
#include <string_view>

// Result of a search that finds nothing.
inline constexpr const char* kStringNotFoundText = "<<NotFound>>";
// Result of a file read when the file cannot be opened.
inline constexpr const char* kStringNoFileText = "<NoFile>";
// Result of a folder listing whose path is not a folder.
inline constexpr const char* kStringListErrorText = "<<ERROR>>";

// Byte length of the character at position: a whole escape block, or the UTF-8 sequence its lead byte
// announces, cut at the text's end. 0 when the lead byte announces no valid length (a continuation
// byte or 0xF8 and above) or position is at or beyond the end.
int stringCharacterLength(std::string_view text, std::size_t position);

// A text split into one character and the rest.
struct StringCharacterCut {
    std::string character;
    std::string rest;
    // A byte without a valid length was met (it was taken as one byte).
    bool badLeadByte = false;
};
// The first character and what follows it. An empty text gives two empty parts.
StringCharacterCut cutFirstCharacter(std::string_view text);
// The last character (characters counted from the start) and what comes before it.
StringCharacterCut cutLastCharacter(std::string_view text);

// The first line: every CR removed, then the text before the first LF found outside escape blocks
// (the whole text without one). *rest, when given, receives the text after that LF (empty without one).
std::string firstLineOf(std::string_view text, std::string* rest = nullptr);

// Every occurrence of search (found outside escape blocks) removed; an empty search removes nothing.
std::string removeOccurrences(std::string_view text, std::string_view search);
// Every occurrence of search replaced, the search going on after each inserted replacement; an empty
// search changes nothing.
std::string replaceOccurrences(std::string_view text, std::string_view search, std::string_view replacement);
// The part of text before / after the first occurrence of search (its CRs removed first);
// "<<NotFound>>" when it does not occur.
std::string textBeforeFirst(std::string_view text, std::string_view search);
std::string textAfterFirst(std::string_view text, std::string_view search);

// The decimal value a text begins with: leading blanks and one sign accepted, the digits up to the first
// other character; 0 without digits. Values beyond 32 bits are clamped.
int32_t leadingDecimalValue(std::string_view text);

// ---- Files of the game folder ----------------------------------------------------------------------

// True when a file name from game data may be read or written: no ":" and no "..", and not absolute.
bool isGameFileNameAllowed(std::string_view name);

enum class StringFileRead { Done, Refused, NoFile };
// Reads a text file through the archive-aware file layer (relative to the game folder; a disk file
// that a symbolic link puts outside it counts as missing). The text ends at its first zero byte. encoding: 0
// automatic (also for a command without the argument), 2 legacy, any other value UTF-8. A text counted as
// legacy and without a UTF-8 byte-order mark, and every text when the game's texts are not UTF-8, is
// converted from the locale's code page; a leading byte-order mark is then removed. Refused names (see
// isGameFileNameAllowed) read nothing.
StringFileRead readGameTextFile(std::string_view name, int encoding, bool gameTextsAreUtf8,
                                std::string_view localeName, std::string& out);
// The file's bytes as Base64, by the same name rules.
StringFileRead readGameFileBase64(std::string_view name, std::string& out);

enum class StringFileWrite { Done, EmptyName, Refused, UnsafePath, DatabaseFile, OpenFailed };
// Writes text to the file name below the game folder: its folders are created, each LF not already
// preceded by a CR is written as CR LF, the text is converted to the locale's code page when the game's
// texts are not UTF-8, and a UTF-8 byte-order mark is put first when asked (unless the text has one).
// Refused: an empty name, ":" or ".." or an absolute name, a name isSafeGamePath refuses, and the
// game's data files (isProtectedGameDataFile; their folders are made before that test). Neither the
// folders nor the file can end up outside the game folder through a symbolic link: such a write
// fails to open.
StringFileWrite writeGameTextFile(std::string_view name, std::string_view text, bool byteOrderMark,
                                  bool gameTextsAreUtf8, std::string_view localeName);

enum class StringFolderList { Done, Unsafe, Missing, NotFolder };
// Lists folder (relative to the game folder; empty for the game folder itself): every entry's name,
// files and folders alike, sorted by name, joined by LF. A path that is not a folder, or that a link
// leads outside the game folder, gives "<<ERROR>>" in out.
StringFolderList listGameFolder(std::string_view folder, std::string& out);
