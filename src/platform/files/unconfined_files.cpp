// The calls on a path anywhere (the system's own files, the paths a player gives): nothing confines
// them to the game folder. A path below the game folder is still looked up from the game folder's
// descriptor, so that only its part below it counts against the system's limit on a path's length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

bool statUnconfined(const std::string& path, struct stat& info) {
    const UnconfinedPlace place = unconfinedPlaceOf(path);
    return fstatat(place.folder, place.name.c_str(), &info, 0) == 0;
}

int openUnconfined(const std::string& path, int flags, unsigned mode) {
    const UnconfinedPlace place = unconfinedPlaceOf(path);
    return openat(place.folder, place.name.c_str(), flags | O_CLOEXEC, mode);
}

bool fileExists(std::string_view path) {
    struct stat info;
    return statUnconfined(resolvePath(path), info) && S_ISREG(info.st_mode);
}

bool isWritableFile(std::string_view path) {
    const UnconfinedPlace place = unconfinedPlaceOf(resolvePath(path));
    struct stat info;
    return fstatat(place.folder, place.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
           faccessat(place.folder, place.name.c_str(), W_OK, 0) == 0;
}

bool directoryExists(std::string_view path) {
    struct stat info;
    return statUnconfined(resolvePath(path), info) && S_ISDIR(info.st_mode);
}

bool makeDirectory(std::string_view path) {
    std::string resolved = resolvePath(path);
    if (resolved.empty()) return false;
    const UnconfinedPlace place = unconfinedPlaceOf(resolved);
    if (mkdirat(place.folder, place.name.c_str(), 0777) == 0) return true;
    struct stat info;
    return errno == EEXIST && statUnconfined(resolved, info) && S_ISDIR(info.st_mode);
}

bool makeDirectories(std::string_view path) {
    std::string normalized = normalizeSeparators(path);
    bool ok = true;
    for (size_t slash = normalized.find('/', 1); slash != std::string::npos;
         slash = normalized.find('/', slash + 1)) {
        if (normalized[slash - 1] != '/') ok = makeDirectory(normalized.substr(0, slash));
    }
    if (!normalized.empty() && normalized.back() != '/') ok = makeDirectory(normalized);
    return ok;
}

bool removeFile(std::string_view path) {
    const UnconfinedPlace place = unconfinedPlaceOf(resolvePath(path));
    return unlinkat(place.folder, place.name.c_str(), 0) == 0;
}

bool removeEmptyDirectory(std::string_view path) {
    const UnconfinedPlace place = unconfinedPlaceOf(resolvePath(path));
    return unlinkat(place.folder, place.name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace platform
