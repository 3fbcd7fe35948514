#pragma once
// Facts about the system the program runs on: the user's language, memory and disk space.
#include <cstdint>
#include <string>

namespace platform {

// True when the user's language is Japanese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty starts with "ja".
bool isJapaneseLocale();
// The same decision from given values (null or "" means unset).
bool isJapaneseLocaleFrom(const char* lcAll, const char* lcMessages, const char* lang);

// Memory the process holds in RAM (resident set), in bytes; -1 when unknown.
int64_t processWorkingSetBytes();
// Memory available to start new programs without swapping, in bytes; -1 when unknown.
int64_t availableMemoryBytes();
// Space available to this user on the file system holding `path`, in bytes; -1 when unknown.
int64_t availableDiskBytes(const std::string& path);
// The largest file this process may write (its file-size limit, RLIMIT_FSIZE), in bytes; -1 when there
// is no limit or it is unknown.
int64_t fileSizeLimit();

// Reads a "Key:   1234 kB" line of a /proc status-style text; -1 when missing. (Exposed for tests.)
int64_t procKilobytesField(const std::string& text, const std::string& key);

}  // namespace platform
