/*
 * Answers each question afresh from the environment, the /proc files, the file system or the
 * process limits; nothing is cached. The memory figures pass from a file's text through
 * procKilobytesField to kilobytesToBytes, and -1 marks an unknown amount throughout.
 */
#include "platform/system_info.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files/files_internal.h"

namespace platform {
namespace {

std::string readWholeFile(const char* path) {
    std::ifstream file(path);
    if (!file) return std::string();
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Passes the unknown mark on as -1 instead of scaling it to -1024.
int64_t kilobytesToBytes(int64_t kilobytes) {
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

}  // namespace

// The first non-empty value decides alone: "en_US" in lcAll gives false even when lang is "ja_JP".
bool isJapaneseLocaleFrom(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && *value) return std::strncmp(value, "ja", 2) == 0;
    return false;
}

bool isJapaneseLocale() {
    return isJapaneseLocaleFrom(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

int64_t procKilobytesField(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    // The colon ends the key, so "Mem" does not match a "MemFree:" line.
    const std::string prefix = key + ":";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = line.c_str() + prefix.size();
        char* end = nullptr;
        long long value = std::strtoll(digits, &end, 10);
        // strtoll skips the blanks and stops at the unit, so "VmRSS:  2048 kB" yields 2048; a line
        // without digits counts as unknown.
        if (end == digits || value < 0) return -1;
        return value;
    }
    return -1;
}

int64_t processWorkingSetBytes() {
    return kilobytesToBytes(procKilobytesField(readWholeFile("/proc/self/status"), "VmRSS"));
}

int64_t availableMemoryBytes() {
    return kilobytesToBytes(procKilobytesField(readWholeFile("/proc/meminfo"), "MemAvailable"));
}

int64_t availableDiskBytes(const std::string& path) {
    // A folder below the game folder is looked up from the game folder, however long its whole path.
    const int descriptor = openUnconfined(path.empty() ? "." : path, O_PATH);
    if (descriptor < 0) return -1;
    struct statvfs info {};
    const bool known = fstatvfs(descriptor, &info) == 0;
    close(descriptor);
    if (!known) return -1;
    // f_bavail leaves out blocks reserved for the superuser and is counted in units of f_frsize.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int64_t fileSizeLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    // rlim_t is unsigned, so a huge limit is capped before the cast could make it negative.
    return static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
}

}  // namespace platform
