#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/files_internal.h"
#include "platform/folder_names.h"
#include "platform/name_folding.h"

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

}  // namespace

bool writeAll(int descriptor, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t result = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(result);
    }
    return true;
}

namespace {

// Where the system looks a path up: a path below the game folder from the game folder's descriptor, so
// that only its part below the game folder counts against the system's limit on a path's length (a
// game folder whose own path comes near that limit plays like any other); any other as written.
struct Place {
    int folder = AT_FDCWD;
    std::string name;
};

Place placeOf(const std::string& path) {
    const GameFolderPlace* place = gameFolderPlace();
    if (place == nullptr || path.empty() || path[0] != '/') return {AT_FDCWD, path};
    size_t below = belowGameFolder(path, place->path);
    if (below == std::string::npos) return {AT_FDCWD, path};
    while (below < path.size() && path[below] == '/') ++below;
    return {place->descriptor, below == path.size() ? std::string(".") : path.substr(below)};
}

bool pathExists(const std::string& path) {
    const Place place = placeOf(path);
    struct stat info;
    return fstatat(place.folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool statPath(const std::string& path, struct stat& info) {
    const Place place = placeOf(path);
    return fstatat(place.folder, place.name.c_str(), &info, 0) == 0;
}

int openPath(const std::string& path, int flags, unsigned mode) {
    const Place place = placeOf(path);
    return openat(place.folder, place.name.c_str(), flags | O_CLOEXEC, mode);
}

std::string gameFolderDescriptorPath() {
    const int descriptor = gameFolderDescriptor();
    return descriptor < 0 ? std::string() : "/proc/self/fd/" + std::to_string(descriptor) + "/";
}

std::string systemPathOf(const std::string& path) {
    if (path.size() < PATH_MAX) return path;
    const Place place = placeOf(path);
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
    std::string result;
    size_t position = 0;
    if (!normalized.empty() && normalized[0] == '/') {
        result = "/";
        position = 1;
    }
    bool stillOnDisk = true;
    while (position < normalized.size()) {
        size_t slash = normalized.find('/', position);
        if (slash == std::string::npos) slash = normalized.size();
        std::string_view component(normalized.data() + position, slash - position);
        if (!component.empty()) {
            if (!result.empty() && result.back() != '/') result += '/';
            std::string folder = result;
            std::string candidate = result + std::string(component);
            if (stillOnDisk && component != "." && component != ".." && !pathExists(candidate)) {
                std::string found;
                const Place place = placeOf(folder);
                if (findNameIgnoringCase(place.folder, place.name, component, found)) {
                    candidate = folder + found;
                } else {
                    stillOnDisk = false;
                }
            }
            result = candidate;
        }
        position = slash + 1;
    }
    if (!normalized.empty() && normalized.back() == '/' && !result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

bool fileExists(std::string_view path) {
    struct stat info;
    return statPath(resolvePath(path), info) && S_ISREG(info.st_mode);
}

bool isWritableFile(std::string_view path) {
    const Place place = placeOf(resolvePath(path));
    struct stat info;
    return fstatat(place.folder, place.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
           faccessat(place.folder, place.name.c_str(), W_OK, 0) == 0;
}

bool directoryExists(std::string_view path) {
    struct stat info;
    return statPath(resolvePath(path), info) && S_ISDIR(info.st_mode);
}

bool makeDirectory(std::string_view path) {
    std::string resolved = resolvePath(path);
    if (resolved.empty()) return false;
    const Place place = placeOf(resolved);
    if (mkdirat(place.folder, place.name.c_str(), 0777) == 0) return true;
    struct stat info;
    return errno == EEXIST && statPath(resolved, info) && S_ISDIR(info.st_mode);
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
    const Place place = placeOf(resolvePath(path));
    return unlinkat(place.folder, place.name.c_str(), 0) == 0;
}

bool removeEmptyDirectory(std::string_view path) {
    const Place place = placeOf(resolvePath(path));
    return unlinkat(place.folder, place.name.c_str(), AT_REMOVEDIR) == 0;
}

namespace {

// Reads a whole regular file from an open descriptor and closes it; a file that grows past maxBytes
// while it is read fails with EFBIG.
bool readDescriptor(int descriptor, std::string& bytes, std::uint64_t maxBytes = UINT64_MAX) {
    bytes.clear();
    if (descriptor < 0) return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        errno = EISDIR;
        return false;
    }
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(info.st_size, maxBytes)));
    char buffer[65536];
    while (true) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            close(descriptor);
            bytes.clear();
            return false;
        }
        if (count == 0) break;
        if (bytes.size() + static_cast<size_t>(count) > maxBytes) {
            close(descriptor);
            bytes.clear();
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    return true;
}

}  // namespace

bool readFile(std::string_view path, std::string& bytes) {
    return readDescriptor(openPath(resolvePath(path), O_RDONLY | O_NONBLOCK), bytes);
}

std::string toCrLf(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
        result += text[i];
    }
    return result;
}

bool writeTextFileCrLf(std::string_view path, std::string_view text, bool atomic) {
    std::string bytes = toCrLf(text);
    return atomic ? writeFileAtomicInGameFolder(path, bytes) : writeFileInGameFolder(path, bytes);
}

namespace {

std::atomic<std::uint64_t> g_entriesExamined{0};
// How a listing reads the next entry of a folder: readdir, or a test's stand-in that fails part-way.
std::atomic<dirent* (*)(DIR*)> g_readEntry{readdir};

// Reads the entries of an open folder that the filter accepts (all without one) and closes it. The
// folder tells each entry's kind where its file system keeps it, so that an entry needs only the stat
// that follows links (size, time, and whether a link leads to a folder). False (errno set, no entries)
// when reading the folder failed part-way (an I/O error): a listing is whole or none.
bool readEntries(DIR* directory, std::vector<DirectoryEntry>& entries, const NameFilter& wanted) {
    int folderDescriptor = dirfd(directory);
    const auto readEntry = g_readEntry.load();
    for (;;) {
        errno = 0;
        dirent* entry = readEntry(directory);
        if (entry == nullptr) break;
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (wanted && !wanted(name)) continue;
        DirectoryEntry item;
        item.name = std::string(name);
        struct stat info;
        if (entry->d_type != DT_UNKNOWN) {
            item.isSymbolicLink = entry->d_type == DT_LNK;
        } else {
            noteEntriesExamined();
            if (fstatat(folderDescriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                item.isSymbolicLink = S_ISLNK(info.st_mode);
        }
        noteEntriesExamined();
        if (fstatat(folderDescriptor, entry->d_name, &info, 0) == 0) {
            item.isDirectory = S_ISDIR(info.st_mode);
            item.isRegularFile = S_ISREG(info.st_mode);
            item.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
            item.modifiedSeconds = static_cast<std::int64_t>(info.st_mtime);
        }
        entries.push_back(std::move(item));
    }
    const int failure = errno;
    closedir(directory);
    if (failure != 0) {
        entries.clear();
        errno = failure;
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace

void noteEntriesExamined(std::uint64_t count) {
    g_entriesExamined.fetch_add(count, std::memory_order_relaxed);
}

std::uint64_t folderEntriesExamined() {
    return g_entriesExamined.load(std::memory_order_relaxed);
}

bool listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries, const NameFilter& wanted) {
    entries.clear();
    std::string folder = resolvePath(path);
    const int descriptor = openPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return false;
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return false;
    }
    return readEntries(directory, entries, wanted);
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

// ---- Files that game data names -------------------------------------------------------------------

namespace {

std::atomic<int> g_kernelWalk{-1};  // -1 not yet probed, 0 unavailable, 1 openat2 works
std::atomic<bool> g_forceRealPathCheck{false};

// The path relative to the game folder, components found as on the disk (another letter case is
// looked for only in folders that lie inside the game folder, so that no folder outside is listed);
// false for an absolute path outside the game folder. Every look is made from the game folder's
// descriptor.
bool gameRelativePath(std::string_view path, std::string& relative) {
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
    bool onDisk = true;
    size_t position = 0;
    while (position < normalized.size()) {
        size_t slash = normalized.find('/', position);
        if (slash == std::string::npos) slash = normalized.size();
        std::string component = normalized.substr(position, slash - position);
        position = slash + 1;
        if (component.empty()) continue;
        std::string candidate = relative.empty() ? component : relative + "/" + component;
        struct stat info;
        if (onDisk && component != "." && component != ".." &&
            fstatat(rootDescriptor, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            std::string found, inside;
            int folder = -1;
            if (realPlaceInGameFolder(relative, inside, &folder) && folder >= 0 &&
                findNameIgnoringCase(folder, std::string(), component, found)) {
                candidate = relative.empty() ? found : relative + "/" + found;
            } else {
                onDisk = false;
            }
            if (folder >= 0) close(folder);
        }
        relative = candidate;
    }
    return true;
}

// The last component of a relative path and the folder before it ("" for the game folder).
void splitLast(const std::string& relative, std::string& folder, std::string& name) {
    std::string trimmed = relative;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

long openat2Call(int folder, const char* name, int flags, unsigned mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long descriptor;
    do {
        descriptor = syscall(SYS_openat2, folder, name, &how, sizeof how);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int openWithKernelWalk(const std::string& relative, int flags, unsigned mode) {
    const int root = gameFolderDescriptor();
    if (root < 0) {
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(openat2Call(root, relative.empty() ? "." : relative.c_str(), flags, mode));
}

bool kernelWalkAvailable() {
    if (g_forceRealPathCheck.load()) return false;
    int state = g_kernelWalk.load();
    if (state < 0) {
        // Kernels before 5.6, and sandboxes that filter the call, refuse it for any path.
        const long descriptor = openat2Call(AT_FDCWD, ".", O_PATH | O_DIRECTORY, 0);
        state = descriptor >= 0 ? 1 : 0;
        if (descriptor >= 0) close(static_cast<int>(descriptor));
        g_kernelWalk.store(state);
    }
    return state == 1;
}

}  // namespace

namespace {

// Opens what the path relative to the game folder names, its components already found as on the disk.
// The kernel's confined walk where it works; the component walk where the kernel lacks it, and where it
// refuses the path (EXDEV): it refuses every link with an absolute target, one that stays inside
// included, and the component walk tells the two apart (a path that does lead outside is refused
// there too).
int openRelativeInGameFolder(const std::string& relative, int flags, unsigned mode) {
    if (kernelWalkAvailable()) {
        const int descriptor = openWithKernelWalk(relative, flags, mode);
        if (descriptor >= 0) return descriptor;
        // A filter installed after the probe (a seccomp sandbox answers ENOSYS or EPERM) takes the
        // call away: the component walk stands in for it.
        if (errno == ENOSYS) g_kernelWalk.store(0);
        if (errno != EXDEV && errno != ENOSYS && errno != EPERM) return -1;
    }
    return openByWalkInGameFolder(relative, flags, mode);
}

}  // namespace

int openInGameFolder(std::string_view path, int flags, unsigned mode) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return -1;
    return openRelativeInGameFolder(relative, flags, mode);
}

namespace {

// The descriptor when it is a regular file; else closes it and gives -1.
int keepRegularFile(int descriptor) {
    if (descriptor < 0) return -1;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) return descriptor;
    close(descriptor);
    errno = EINVAL;
    return -1;
}

}  // namespace

int openRegularFileInGameFolder(std::string_view path) {
    return keepRegularFile(openInGameFolder(path, O_RDONLY | O_NONBLOCK));
}

int openRegularFile(std::string_view path, int extraFlags) {
    return keepRegularFile(open(resolvePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags));
}

bool existsInGameFolder(std::string_view path) {
    int descriptor = openInGameFolder(path, O_PATH);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

bool realPathInGameFolder(std::string_view path, std::string& relative) {
    std::string gameRelative;
    relative.clear();
    if (!gameRelativePath(path, gameRelative)) return false;
    return realPlaceInGameFolder(gameRelative, relative);
}

bool pathStaysInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    // The deepest part that exists: its real path decides.
    std::string existing = relative;
    const int root = gameFolderDescriptor();
    struct stat info;
    while (!existing.empty() && fstatat(root, existing.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        size_t slash = existing.rfind('/');
        existing = slash == std::string::npos ? std::string() : existing.substr(0, slash);
    }
    // A parent step among the missing parts could lead anywhere once they exist.
    std::string rest(1, '/');
    rest.append(relative, existing.size()).push_back('/');
    if (rest.find("/../") != std::string::npos) return false;
    std::string inside;
    return realPlaceInGameFolder(existing, inside);
}

std::string resolvePathInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return std::string();
    return gameFolder() + relative;
}

bool readFileInGameFolder(std::string_view path, std::string& bytes, std::uint64_t maxBytes) {
    bytes.clear();
    // Non-blocking, so that a named pipe cannot hold the game; only regular files are read.
    const int descriptor = openInGameFolder(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) return false;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        close(descriptor);
        errno = EFBIG;
        return false;
    }
    return readDescriptor(descriptor, bytes, maxBytes);
}

int openWritableFileInGameFolder(std::string_view path, int extraFlags, unsigned mode) {
    // Non-blocking: opening a named pipe for writing then fails at once (ENXIO) when no reader holds
    // it, and is refused below when one does.
    const int descriptor = openInGameFolder(path, O_WRONLY | O_CREAT | O_NONBLOCK | extraFlags, mode);
    if (descriptor < 0) return -1;
    struct stat info;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) return descriptor;
    close(descriptor);
    errno = EISDIR;
    return -1;
}

namespace {

// Writes the bytes through the descriptor and closes it, keeping the first error's errno.
bool writeAndClose(int descriptor, std::string_view bytes) {
    if (descriptor < 0) return false;
    bool ok = writeAll(descriptor, bytes);
    const int saved = errno;
    ok = close(descriptor) == 0 && ok;
    if (!ok && saved != 0) errno = saved;
    return ok;
}

}  // namespace

bool appendFileInGameFolder(std::string_view path, std::string_view bytes) {
    return writeAndClose(openWritableFileInGameFolder(path, O_APPEND), bytes);
}

int openParentAsWrittenInGameFolder(std::string_view path, int flags, std::string& name) {
    const std::string normalized = normalizeSeparators(path);
    std::string folder;
    splitLast(normalized, folder, name);
    if (normalized.empty() || normalized[0] == '/' || normalized.back() == '/' || name.empty() ||
        name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    return openRelativeInGameFolder(folder, flags | O_DIRECTORY, 0);
}

int openParentInGameFolder(std::string_view path, int flags, std::string& name) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return -1;
    std::string folder;
    splitLast(relative, folder, name);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return -1;
    }
    // The folder's components were found on the disk above: they are not looked up again.
    return openRelativeInGameFolder(folder, flags | O_DIRECTORY, 0);
}

bool makeDirectoryInGameFolder(std::string_view path) {
    std::string name;
    const int parent = openParentInGameFolder(path, O_PATH, name);
    if (parent < 0) return false;
    // mkdirat never follows a link in the last component: a link there is an existing name, and only
    // an existing folder counts as made.
    bool ok = mkdirat(parent, name.c_str(), 0777) == 0;
    struct stat info;
    if (!ok && errno == EEXIST) ok = fstatat(parent, name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
    close(parent);
    return ok;
}

namespace {

bool unlinkInGameFolder(std::string_view path, int flags) {
    std::string name;
    const int parent = openParentInGameFolder(path, O_PATH, name);
    if (parent < 0) return false;
    const bool ok = unlinkat(parent, name.c_str(), flags) == 0;
    const int saved = errno;
    close(parent);
    errno = saved;
    return ok;
}

}  // namespace

RenameResult renameNoReplace(std::string_view from, std::string_view to) {
    std::string sourceName, targetName;
    const int sourceFolder = openParentInGameFolder(from, O_PATH, sourceName);
    if (sourceFolder < 0) return RenameResult::Failed;
    const int targetFolder = openParentInGameFolder(to, O_PATH, targetName);
    if (targetFolder < 0) {
        close(sourceFolder);
        return RenameResult::Failed;
    }
    const char* source = sourceName.c_str();
    const char* target = targetName.c_str();
    RenameResult result = RenameResult::Failed;
    if (renameat2(sourceFolder, source, targetFolder, target, RENAME_NOREPLACE) == 0) {
        result = RenameResult::Done;
    } else if (errno == EEXIST) {
        result = RenameResult::TargetExists;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // The file system cannot rename without replacing: a hard link fails when the target exists.
        if (linkat(sourceFolder, source, targetFolder, target, 0) == 0) {
            unlinkat(sourceFolder, source, 0);
            result = RenameResult::Done;
        } else if (errno == EEXIST) {
            result = RenameResult::TargetExists;
        }
    }
    const int saved = errno;
    close(sourceFolder);
    close(targetFolder);
    errno = saved;
    return result;
}

bool removeFileInGameFolder(std::string_view path) {
    return unlinkInGameFolder(path, 0);
}

bool removeEmptyDirectoryInGameFolder(std::string_view path) {
    return unlinkInGameFolder(path, AT_REMOVEDIR);
}

bool makeDirectoriesInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    bool ok = true;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        if (slash > start) {
            std::string folder = relative.substr(0, start);
            std::string name = relative.substr(start, slash - start);
            int parent = openInGameFolder(folder, O_PATH | O_DIRECTORY);
            if (parent < 0) return false;
            // mkdirat never follows a link in the last component: a link there is an existing name.
            const bool made = mkdirat(parent, name.c_str(), 0777) == 0;
            ok = made || errno == EEXIST;
            close(parent);
            if (!ok) return false;
        }
        start = slash + 1;
    }
    int descriptor = openInGameFolder(relative, O_PATH | O_DIRECTORY);
    if (descriptor < 0) return false;
    close(descriptor);
    return ok;
}

namespace {

// The folder below the game folder opened for reading its names through the confined open; null when
// it cannot be.
DIR* openDirectoryInGameFolder(std::string_view path) {
    const int descriptor = openInGameFolder(path, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return nullptr;
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) close(descriptor);
    return directory;
}

}  // namespace

bool listDirectoryInGameFolder(std::string_view path, std::vector<DirectoryEntry>& entries,
                               const NameFilter& wanted) {
    entries.clear();
    DIR* directory = openDirectoryInGameFolder(path);
    if (directory == nullptr) return false;
    return readEntries(directory, entries, wanted);
}

bool canReadDirectoryInGameFolder(std::string_view path) {
    DIR* directory = openDirectoryInGameFolder(path);
    if (directory == nullptr) return false;
    // Every folder holds "." at least; a folder that cannot be read fails here.
    errno = 0;
    const bool read = readdir(directory) != nullptr || errno == 0;
    closedir(directory);
    return read;
}

void setFolderEntryReaderForTests(dirent* (*reader)(DIR* folder)) {
    g_readEntry.store(reader != nullptr ? reader : readdir);
}

void useRealPathContainmentForTests(bool on) {
    g_forceRealPathCheck.store(on);
}

}  // namespace platform
