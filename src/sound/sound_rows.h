#pragma once
// Reading the sound lists and reporting sound errors: helpers of the sound manager's files.
#include <cstdint>
#include <string>
#include <string_view>

// Item 0 (the file name) of a row of the kind's list.
std::string soundRowText(int kind, int32_t row);
// A numeric item (1 volume, 2 pitch, 3 loop start or MIDI key shift) of a row.
int32_t soundRowNumber(int kind, int32_t row, int32_t item);
// The same with 0 read as 100 (volumes and pitches).
int32_t soundRowPercent(int kind, int32_t row, int32_t item);
// value x percent / 100, truncated toward zero, in 64 bits and clamped to the 32-bit range.
int32_t percentOf(int64_t value, int64_t percent);
// The data-folder path of a file named by game data: the key of the file caches.
std::string soundDataPath(std::string_view name);

// Whether a name contains, or ends in, one of the extensions (exact bytes). "Ends" also counts the
// four positions just before the last character.
bool nameContains(std::string_view name, std::initializer_list<std::string_view> extensions);
bool nameEndsWith(std::string_view name, std::initializer_list<std::string_view> extensions);

// printf-style filling of a looked-up message.
std::string formatSoundMessage(const char* format, ...);
// The error report with its flush flag set: heading and message looked up already.
void reportSound(const std::string& heading, const std::string& message, const std::string& location);
