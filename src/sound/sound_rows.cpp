/*
 * Shared helpers for the sound code: they read sound list rows from the system database, scale by
 * percent, build and match file names, and report errors.
 */
#include "sound/sound_rows.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "base/error_report.h"
#include "base/main_globals.h"
#include "data/database.h"
#include "data/database_cells.h"

std::string soundRowText(int kind, int32_t row) {
    // The list of kind k is number k + 1 of the system database, so kind 0 reads list 1.
    return getDbString(g_systemDatabase, kind + 1, row, 0);
}

int32_t soundRowNumber(int kind, int32_t row, int32_t item) {
    return getDbNumber(g_systemDatabase, kind + 1, row, item);
}

int32_t soundRowPercent(int kind, int32_t row, int32_t item) {
    const int32_t value = soundRowNumber(kind, row, item);
    return value == 0 ? 100 : value;
}

int32_t percentOf(int64_t value, int64_t percent) {
    // Clamping comes before the narrowing cast: 2000000000 at 200 percent gives 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(value * percent / 100, INT32_MIN, INT32_MAX));
}

std::string soundDataPath(std::string_view name) {
    return DataFolderPrefix + std::string(name);
}

bool nameContains(std::string_view name, std::initializer_list<std::string_view> extensions) {
    for (std::string_view extension : extensions)
        if (name.find(extension) != std::string_view::npos) return true;
    return false;
}

bool nameEndsWith(std::string_view name, std::initializer_list<std::string_view> extensions) {
    for (std::string_view extension : extensions) {
        if (name.ends_with(extension)) return true;
        // The size test keeps size() - 1 from wrapping on an empty name; "a.midi" matches ".mid"
        // here.
        if (name.size() > extension.size() && name.substr(0, name.size() - 1).ends_with(extension))
            return true;
    }
    return false;
}

std::string formatSoundMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and the original is left for writing.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length));
        // The + 1 makes room for the terminator; without it the last character would be cut off.
        std::vsnprintf(out.data(), out.size() + 1, format, arguments);
    }
    va_end(arguments);
    return out;
}

void reportSound(const std::string& heading, const std::string& message, const std::string& location) {
    showErrorReport(true, heading, message, location);
}
