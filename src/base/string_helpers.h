#pragma once
// Small text helpers shared by the event commands, the save code and the shell.
#include <string>
#include <string_view>

// Position of the first match of search in text at or after start, -1 when none. Searches of 1 to 3
// bytes step over the text's escape blocks (0x01, length byte L, L - 1 further bytes) unless the search
// itself begins with 0x01; longer searches also match inside blocks. An empty search is never found.
int findSkippingEscapes(std::string_view text, std::string_view search, int start);

// The text with its escape blocks resolved: code 1 becomes a backslash; code 9 keeps the text up to
// the next "," and drops from there to the next "]"; codes 23 and 34 drop the text up to the next "]";
// other blocks are dropped.
std::string expandEscapeBlocks(std::string_view text);

// Decimal text of the value, in one of ten rotating buffers: valid for the next nine calls.
const char* intToText(int value);

// The text with every occurrence of search replaced; an empty search changes nothing.
std::string replaceAll(std::string_view text, std::string_view search, std::string_view replacement);

// The text with its first occurrence of search replaced; used to fill one placeholder of a message
// without handing a translated text to printf as a format.
std::string replaceFirst(std::string_view text, std::string_view search, std::string_view replacement);

// printf-style formatting into a string of any length (for messages whose texts come from the UI text
// dictionary, with the program's own arguments).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Form-post encoding: letters, digits and "*.-_&=" pass, a space becomes "+", any other byte "%XX".
std::string urlEncode(std::string_view text);

// True for a name of at least 4 characters ending in ".avi", ".mpg", ".mp4" or ".ogv" (any case).
bool isMovieFileName(std::string_view name);

// Tile chip number as the tile layers store it: 0..7 stay, 8 and above gain 24, -18..-11 and -34..-19
// become -3 - n. Any other number is reported as an error and gives 0.
int convertChipNumber(int chipNumber);
