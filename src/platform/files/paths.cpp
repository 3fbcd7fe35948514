// Paths as text and as found on the disk: separators normalised, paths made absolute or relative to
// the game folder, each component found in another letter case where it does not exist as written,
// and where the system looks a path up (from the game folder's descriptor for one below it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/kept_folder_names.h"
#include "platform/files/name_folding.h"

namespace platform {

namespace {

// Where the part of the path below the game folder (its path `root`, ending in "/") starts: after the
// game folder's path, or at the path's end where the path is the game folder's written without its last
// "/"; npos for any other path.
size_t belowGameFolder(std::string_view path, const std::string& root) {
    if (root.empty()) return std::string::npos;
    if (path.starts_with(root)) return root.size();
    if (path.size() + 1 == root.size() && root.starts_with(path)) return path.size();
    return std::string::npos;
}

bool pathExists(const std::string& path) {
    const UnconfinedPlace place = unconfinedPlaceOf(path);
    struct stat info;
    return fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Walks the components of the path from `position` on and appends each to `found` (after a "/" where
// `found` holds something not ending in one), empty components dropped. A component missing under its
// exact name (exists(candidate) false) is replaced by the name findOtherCase(folder, component, name)
// finds for it in the folder reached so far: the case-insensitive lookup of files written for a file
// system that ignores letter case. Once a component exists in no case the folders below it cannot
// exist either, so the rest is kept as written without another look, and the result also names a file
// about to be created. True when every component was found on the disk.
template <typename Exists, typename FindOtherCase>
bool findComponents(std::string_view path, size_t position, std::string& found, Exists exists,
                    FindOtherCase findOtherCase) {
    bool stillOnDisk = true;
    while (position < path.size()) {
        size_t slash = path.find('/', position);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view component = path.substr(position, slash - position);
        position = slash + 1;
        if (component.empty()) continue;
        const size_t folderEnd = found.size();
        if (!found.empty() && found.back() != '/') found += '/';
        const size_t start = found.size();
        found += component;
        if (!stillOnDisk || component == "." || component == ".." || exists(found)) continue;
        std::string name;
        if (findOtherCase(found.substr(0, folderEnd), component, name)) {
            found.replace(start, std::string::npos, name);
        } else {
            stillOnDisk = false;
        }
    }
    return stillOnDisk;
}

}  // namespace

UnconfinedPlace unconfinedPlaceOf(const std::string& path) {
    const GameFolderPlace* place = gameFolderPlace();
    if (place == nullptr || path.empty() || path[0] != '/') return {AT_FDCWD, path};
    size_t below = belowGameFolder(path, place->path);
    if (below == std::string::npos) return {AT_FDCWD, path};
    while (below < path.size() && path[below] == '/') ++below;
    return {place->descriptor, below == path.size() ? std::string(".") : path.substr(below)};
}

std::string gameFolderDescriptorPath() {
    const int descriptor = gameFolderDescriptor();
    return descriptor < 0 ? std::string() : "/proc/self/fd/" + std::to_string(descriptor) + "/";
}

std::string systemPathOf(const std::string& path) {
    if (path.size() < PATH_MAX) return path;
    const UnconfinedPlace place = unconfinedPlaceOf(path);
    return place.folder == AT_FDCWD ? path : gameFolderDescriptorPath() + place.name;
}

std::string normalizeSeparators(std::string_view path) {
    std::string result(path);
    if (result.find('\\') == std::string::npos) return result;
    // The game folder's own path, where the path starts with it, is the system's and stands as it is
    // (a folder may hold "\" in its name); only the names after it come from game data.
    const size_t below = belowGameFolder(path, gameFolder());
    const size_t kept = below == std::string::npos ? 0 : below;
    std::replace(result.begin() + static_cast<std::ptrdiff_t>(kept), result.end(), '\\', '/');
    return result;
}

bool isSafeRelativePath(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    return path.find("..") == std::string_view::npos;
}

std::string resolvePath(std::string_view path) {
    std::string normalized = normalizeSeparators(path);
    // The usual case: the path exists as written, found with one call.
    if (!normalized.empty() && pathExists(normalized)) return normalized;
    const bool absolute = !normalized.empty() && normalized[0] == '/';
    std::string result = absolute ? "/" : "";
    findComponents(normalized, absolute ? 1 : 0, result, pathExists,
                   [](const std::string& folder, std::string_view component, std::string& name) {
                       const UnconfinedPlace place = unconfinedPlaceOf(folder);
                       return findNameIgnoringCase(place.folder, place.name, component, name);
                   });
    if (!normalized.empty() && normalized.back() == '/' && !result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

bool gameRelativePath(std::string_view path, std::string& relative, bool* onDisk) {
    const GameFolderPlace* place = gameFolderPlace();
    if (place == nullptr) {
        errno = ENOENT;
        return false;
    }
    const int rootDescriptor = place->descriptor;
    std::string normalized = normalizeSeparators(path);
    if (!normalized.empty() && normalized[0] == '/') {
        if (const size_t below = belowGameFolder(normalized, place->path); below != std::string::npos) {
            normalized.erase(0, below);
        } else if (const std::string alias = "/proc/self/fd/" + std::to_string(rootDescriptor) + "/";
                   normalized.starts_with(alias)) {
            normalized.erase(0, alias.size());
        } else {
            errno = EXDEV;
            return false;
        }
    }
    relative.clear();
    const bool found = findComponents(
        normalized, 0, relative,
        [rootDescriptor](const std::string& candidate) {
            struct stat info;
            return fstatat(rootDescriptor, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        },
        // The folder is reached by the component walk, so that no folder outside the game folder is
        // listed, whatever links lead there.
        [](const std::string& folder, std::string_view component, std::string& name) {
            std::string inside;
            int descriptor = -1;
            const bool found = realPlaceInGameFolder(folder, inside, &descriptor) && descriptor >= 0 &&
                               findNameIgnoringCase(descriptor, std::string(), component, name);
            if (descriptor >= 0) close(descriptor);
            return found;
        });
    if (onDisk != nullptr) *onDisk = found;
    return true;
}

std::string resolvePathInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return std::string();
    return gameFolder() + relative;
}

std::string absolutePath(std::string_view path) {
    std::string full = normalizeSeparators(path);
    if (full.empty() || full[0] != '/') full = currentFolder() + "/" + full;
    std::vector<std::string_view> parts;
    size_t position = 0;
    while (position <= full.size()) {
        size_t slash = full.find('/', position);
        if (slash == std::string::npos) slash = full.size();
        std::string_view part(full.data() + position, slash - position);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        position = slash + 1;
    }
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    if (result.empty() || full.back() == '/') result += '/';
    return result;
}

bool samePathIgnoringCase(std::string_view a, std::string_view b) {
    return sameFoldedName(normalizeSeparators(a), normalizeSeparators(b));
}

}  // namespace platform
