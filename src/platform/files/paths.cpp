// Paths as text and as found on the disk: separators normalised, paths made absolute or relative to
// the game folder, each component found in another letter case where it does not exist as written,
// and where the system looks a path up (from the game folder's descriptor for one below it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Where the part of a path (its separators normalised) below the game folder starts: 0 for a relative
// path (relative to the game folder, never to the current folder), after the game folder's path for an
// absolute one; npos for an absolute path elsewhere.
size_t gameFolderPrefixOf(std::string_view path, const GameFolderPlace& place) {
    if (path.empty() || path[0] != '/') return 0;
    return belowGameFolder(path, place.path);
}

bool pathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The path's components without the empty ones, joined by "/".
std::string withoutEmptyComponents(std::string_view path) {
    std::string joined;
    size_t position = 0;
    while (position < path.size()) {
        size_t slash = path.find('/', position);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > position) {
            if (!joined.empty()) joined += '/';
            joined.append(path, position, slash - position);
        }
        position = slash + 1;
    }
    return joined;
}

// gameRelativePathAsWritten for the game folder's place loaded.
bool asWrittenBelow(const GameFolderPlace* place, std::string_view path, std::string& written) {
    if (place == nullptr) {
        errno = ENOENT;
        return false;
    }
    const std::string normalized = normalizeSeparators(path);
    const size_t prefix = gameFolderPrefixOf(normalized, *place);
    if (prefix == std::string::npos) {
        errno = EXDEV;
        return false;
    }
    written = withoutEmptyComponents(std::string_view(normalized).substr(prefix));
    return true;
}

// The folder a lookup below the game folder has reached, held open: the game folder at first, then
// each folder the lookup goes down into, opened from the one before where it is a folder (no link
// followed), and by the component walk where a link or ".." stands on the way, so that no link leads
// the lookup outside and nothing a link leads to outside is looked at.
class FolderReached {
  public:
    explicit FolderReached(int root) : root_(root), descriptor_(root) {}
    ~FolderReached() { release(); }
    FolderReached(const FolderReached&) = delete;
    FolderReached& operator=(const FolderReached&) = delete;

    // The folder at the path relative to the game folder ("" for the game folder), opened; -1 where
    // it cannot be reached inside the game folder.
    int at(const std::string& folder) {
        if (folder == path_) return descriptor_;
        int next = -1;
        const size_t start = path_.empty() ? 0 : path_.size() + 1;
        if (descriptor_ >= 0 && folder.size() > start && folder.starts_with(path_) &&
            (path_.empty() || folder[path_.size()] == '/')) {
            const std::string name = folder.substr(start);
            if (name.find('/') == std::string::npos && name != "." && name != "..")
                next = openat(descriptor_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        std::string inside;
        if (next < 0 && !realPlaceInGameFolder(folder, inside, &next)) next = -1;
        release();
        path_ = folder;
        descriptor_ = next;
        return next;
    }

    // The folder reached last, held open for the caller, who closes it (a copy of the game folder's
    // descriptor where that is the folder); -1 where it could not be reached. The walk holds no folder
    // afterwards.
    int take() {
        int taken = descriptor_;
        if (taken >= 0 && taken == root_) taken = fcntl(root_, F_DUPFD_CLOEXEC, 0);
        descriptor_ = -1;
        path_.assign(1, '/');  // names no folder: the next at() walks from the game folder
        return taken;
    }

  private:
    void release() {
        if (descriptor_ >= 0 && descriptor_ != root_) close(descriptor_);
    }
    int root_;
    std::string path_;
    int descriptor_;
};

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

bool isBelowGameFolder(std::string_view path) {
    if (path.empty() || path[0] != '/') return true;
    const GameFolderPlace* place = gameFolderPlace();
    return place != nullptr && gameFolderPrefixOf(path, *place) != std::string::npos;
}

std::string resolvePath(std::string_view path) {
    std::string normalized = normalizeSeparators(path);
    std::string result;
    const GameFolderPlace* place = gameFolderPlace();
    const size_t prefix = place == nullptr ? std::string::npos : gameFolderPrefixOf(normalized, *place);
    if (prefix != std::string::npos) {
        // Below the game folder: looked up through the confined walk, the game folder's part as written.
        std::string relative;
        if (!gameRelativePath(normalized, relative) || relative.empty()) return normalized;
        result = normalized.substr(0, prefix);
        if (!result.empty() && result.back() != '/') result += '/';
        result += relative;
    } else {
        // A relative path before a game folder is set names nothing: it is not looked up from the
        // current folder.
        if (normalized.empty() || normalized[0] != '/') return normalized;
        // Elsewhere as the system finds it. The usual case: the path exists as written, found with one
        // call.
        if (pathExists(normalized)) return normalized;
        result.assign(1, '/');
        findComponents(normalized, 1, result, pathExists,
                       [](const std::string& folder, std::string_view component, std::string& name) {
                           return findNameIgnoringCase(AT_FDCWD, folder, component, name);
                       });
    }
    if (!normalized.empty() && normalized.back() == '/' && !result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

bool gameRelativePathAsWritten(std::string_view path, std::string& written) {
    return asWrittenBelow(gameFolderPlace(), path, written);
}

bool gameRelativePath(std::string_view path, std::string& relative, bool* onDisk) {
    return lookUpInGameFolder(path, relative, onDisk, nullptr);
}

bool lookUpInGameFolder(std::string_view path, std::string& relative, bool* onDisk, int* lastFolder) {
    if (lastFolder != nullptr) *lastFolder = -1;
    const GameFolderPlace* place = gameFolderPlace();
    std::string written;
    if (!asWrittenBelow(place, path, written)) return false;
    const size_t slash = written.rfind('/');
    if (slash != std::string::npos) {
        // The usual case: the path exists as written, which the kernel's confined walk tells in one call.
        const KernelLookup whole = lookUpByKernelWalk(written);
        if (whole == KernelLookup::Found) {
            relative = written;
            if (onDisk != nullptr) *onDisk = true;
            return true;
        }
        // The usual miss: the last name is missing, or there in another letter case, in a folder that is
        // there as written: only that folder is looked in.
        const std::string name = written.substr(slash + 1);
        const int folder = whole == KernelLookup::Missing && name != "." && name != ".."
                               ? openByKernelWalk(written.substr(0, slash), O_PATH | O_DIRECTORY)
                               : -1;
        if (folder >= 0) {
            std::string found;
            struct stat info;
            const bool there = fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            const bool otherCase = !there && findNameIgnoringCase(folder, std::string(), name, found);
            if (lastFolder != nullptr) {
                *lastFolder = folder;
            } else {
                close(folder);
            }
            relative = written.substr(0, slash + 1) + (otherCase ? found : name);
            if (onDisk != nullptr) *onDisk = there || otherCase;
            return true;
        }
    }
    // Else one component at a time, each looked at in the folder reached before it (through the
    // confined walk), so that no folder or file outside the game folder is looked at or listed,
    // whatever links lead there.
    relative.clear();
    FolderReached reached(place->descriptor);
    const auto split = [](const std::string& candidate, std::string& folder) {
        const size_t slash = candidate.rfind('/');
        folder = slash == std::string::npos ? std::string() : candidate.substr(0, slash);
        return slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    };
    bool missed = false;
    std::string missingIn;  // the folder in which a component was missing in every case
    const bool found = findComponents(
        written, 0, relative,
        [&](const std::string& candidate) {
            std::string folder;
            const std::string name = split(candidate, folder);
            const int descriptor = reached.at(folder);
            struct stat info;
            return descriptor >= 0 && fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        },
        [&](const std::string& folder, std::string_view component, std::string& name) {
            const int descriptor = reached.at(folder);
            if (descriptor >= 0 && findNameIgnoringCase(descriptor, std::string(), component, name))
                return true;
            if (!missed) missingIn = folder;
            missed = true;
            return false;
        });
    if (onDisk != nullptr) *onDisk = found;
    if (lastFolder != nullptr) {
        // The folder the last component was found, or looked for, in, as the walk reached it: where
        // every component before it was found.
        std::string folder;
        const std::string last = split(relative, folder);
        if ((found || missingIn == folder) && !last.empty() && last != "." && last != ".." &&
            reached.at(folder) >= 0) {
            *lastFolder = reached.take();
        }
    }
    return true;
}

std::string resolvePathInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return std::string();
    return gameFolder() + relative;
}

std::string absolutePath(std::string_view path) {
    std::string full = normalizeSeparators(path);
    bool absolute = !full.empty() && full[0] == '/';
    if (!absolute) {
        // Below the game folder, by its path kept since it was set: a path below it is looked up from
        // its place whatever its path is now, while its path told again would name the folder's new
        // place after a rename. Before a game folder is set the path stays relative.
        const GameFolderPlace* place = gameFolderPlace();
        if (place != nullptr) full.insert(0, place->path);
        absolute = place != nullptr;
    }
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
        if (absolute || !result.empty()) result += '/';
        result += part;
    }
    if (absolute && (result.empty() || full.back() == '/')) result += '/';
    if (!absolute && !result.empty() && full.back() == '/') result += '/';
    return result;
}

bool samePathIgnoringCase(std::string_view a, std::string_view b) {
    return sameFoldedName(normalizeSeparators(a), normalizeSeparators(b));
}

}  // namespace platform
