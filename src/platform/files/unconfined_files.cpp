// The calls on a path anywhere (the system's own files, the paths a player gives). A path below the
// game folder (isBelowGameFolder) is still taken through the confined calls, so that no link there leads
// them out of it and nothing outside is looked at for it; only a path elsewhere is taken as the system
// finds it, links followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

namespace {

// stat(2) of what a path below the game folder names, through the confined open (each component
// looked up in another letter case where it is missing as written).
bool statInGameFolder(std::string_view path, struct stat& info) {
    const int descriptor = openInGameFolder(path, O_PATH);
    if (descriptor < 0) return false;
    const bool known = fstat(descriptor, &info) == 0;
    close(descriptor);
    return known;
}

// The same for a path anywhere, one elsewhere found as the system finds it (after resolvePath).
bool statResolved(std::string_view path, struct stat& info) {
    if (isBelowGameFolder(path)) return statInGameFolder(path, info);
    return stat(resolvePath(path).c_str(), &info) == 0;
}

}  // namespace

int openUnconfined(const std::string& path, int flags, unsigned mode) {
    if (isBelowGameFolder(path)) return openInGameFolder(path, flags, mode);
    return open(path.c_str(), flags | O_CLOEXEC, mode);
}

int openResolved(std::string_view path, int flags) {
    if (isBelowGameFolder(path)) return openInGameFolder(path, flags);
    return open(resolvePath(path).c_str(), flags | O_CLOEXEC);
}

bool fileExists(std::string_view path) {
    struct stat info;
    return statResolved(path, info) && S_ISREG(info.st_mode);
}

bool isWritableFile(std::string_view path) {
    struct stat info;
    if (!isBelowGameFolder(path)) {
        const std::string resolved = resolvePath(path);
        return stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               access(resolved.c_str(), W_OK) == 0;
    }
    // The file the confined open found, asked through its descriptor's entry in /proc: the file itself,
    // not whatever its name may stand for by then.
    const int descriptor = openInGameFolder(path, O_PATH);
    if (descriptor < 0) return false;
    const bool writable = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                          access(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), W_OK) == 0;
    close(descriptor);
    return writable;
}

bool directoryExists(std::string_view path) {
    struct stat info;
    return statResolved(path, info) && S_ISDIR(info.st_mode);
}

bool makeDirectory(std::string_view path) {
    if (path.empty()) return false;
    if (isBelowGameFolder(path)) return makeDirectoryInGameFolder(path);
    const std::string resolved = resolvePath(path);
    if (mkdir(resolved.c_str(), 0777) == 0) return true;
    struct stat info;
    return errno == EEXIST && stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeDirectories(std::string_view path) {
    std::string normalized = normalizeSeparators(path);
    if (isBelowGameFolder(normalized)) return makeDirectoriesInGameFolder(normalized);
    bool ok = true;
    for (size_t slash = normalized.find('/', 1); slash != std::string::npos;
         slash = normalized.find('/', slash + 1)) {
        if (normalized[slash - 1] != '/') ok = makeDirectory(normalized.substr(0, slash));
    }
    if (!normalized.empty() && normalized.back() != '/') ok = makeDirectory(normalized);
    return ok;
}

bool removeFile(std::string_view path) {
    if (isBelowGameFolder(path)) return removeFileInGameFolder(path);
    return unlink(resolvePath(path).c_str()) == 0;
}

bool removeEmptyDirectory(std::string_view path) {
    if (isBelowGameFolder(path)) return removeEmptyDirectoryInGameFolder(path);
    return rmdir(resolvePath(path).c_str()) == 0;
}

}  // namespace platform
