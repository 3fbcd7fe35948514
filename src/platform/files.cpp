#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

namespace platform {

namespace {

std::string g_gameFolder;

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

bool pathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The first name in byte order in the folder that equals the wanted name apart from letter case.
bool findNameIgnoringCase(const std::string& folder, std::string_view wanted, std::string& found) {
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return false;
    bool any = false;
    while (dirent* entry = readdir(directory)) {
        std::string_view name(entry->d_name);
        if (!equalIgnoringAsciiCase(name, wanted)) continue;
        if (!any || name < found) found = std::string(name);
        any = true;
    }
    closedir(directory);
    return any;
}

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

void syncFolderOf(const std::string& path) {
    int descriptor = open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

// Writes a temporary file next to the target through fill, flushes it and renames it over the target.
bool replaceAtomically(std::string_view path, const std::function<bool(int)>& fill) {
    std::string target = resolvePath(path);
    if (target.empty() || target.back() == '/') return false;
    std::string temporary = target + ".tmp-XXXXXX";
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat existing;
    mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    fchmod(descriptor, mode);
    bool ok = fill(descriptor) && fsync(descriptor) == 0;
    ok = close(descriptor) == 0 && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) {
        syncFolderOf(target);
        return true;
    }
    unlink(temporary.c_str());
    return false;
}

}  // namespace

const std::string& gameFolder() {
    if (g_gameFolder.empty()) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer) != nullptr) g_gameFolder = buffer;
        if (g_gameFolder.empty() || g_gameFolder.back() != '/') g_gameFolder += '/';
    }
    return g_gameFolder;
}

bool setGameFolder(std::string_view folder) {
    std::string resolved = resolvePath(folder);
    if (resolved.empty() || chdir(resolved.c_str()) != 0) return false;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    g_gameFolder = buffer;
    if (g_gameFolder.back() != '/') g_gameFolder += '/';
    return true;
}

std::string normalizeSeparators(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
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
                if (findNameIgnoringCase(folder, component, found)) {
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
    return stat(resolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directoryExists(std::string_view path) {
    struct stat info;
    return stat(resolvePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeDirectory(std::string_view path) {
    std::string resolved = resolvePath(path);
    if (resolved.empty()) return false;
    if (mkdir(resolved.c_str(), 0777) == 0) return true;
    struct stat info;
    return errno == EEXIST && stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
    return unlink(resolvePath(path).c_str()) == 0;
}

bool removeEmptyDirectory(std::string_view path) {
    return rmdir(resolvePath(path).c_str()) == 0;
}

bool readFile(std::string_view path, std::string& bytes) {
    bytes.clear();
    int descriptor = open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(descriptor);
        return false;
    }
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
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
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    return true;
}

bool writeFile(std::string_view path, std::string_view bytes) {
    int descriptor = open(resolvePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    bool ok = writeAll(descriptor, bytes);
    return close(descriptor) == 0 && ok;
}

bool writeFileAtomic(std::string_view path, std::string_view bytes) {
    return replaceAtomically(path, [&](int descriptor) { return writeAll(descriptor, bytes); });
}

bool copyFile(std::string_view from, std::string_view to) {
    int source = open(resolvePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat info;
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(source);
        return false;
    }
    bool ok = replaceAtomically(to, [&](int target) {
        char buffer[65536];
        while (true) {
            ssize_t count = read(source, buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (count == 0) return true;
            if (!writeAll(target, std::string_view(buffer, static_cast<size_t>(count)))) return false;
        }
    });
    close(source);
    return ok;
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
    return atomic ? writeFileAtomic(path, bytes) : writeFile(path, bytes);
}

RenameResult renameNoReplace(std::string_view from, std::string_view to) {
    std::string source = resolvePath(from);
    std::string target = resolvePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return RenameResult::Done;
    }
    if (errno == EEXIST) return RenameResult::TargetExists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return RenameResult::Failed;
    // The file system cannot rename without replacing: a hard link fails when the target exists.
    if (link(source.c_str(), target.c_str()) == 0) {
        unlink(source.c_str());
        return RenameResult::Done;
    }
    if (errno == EEXIST) return RenameResult::TargetExists;
    return RenameResult::Failed;
}

bool renameReplace(std::string_view from, std::string_view to) {
    return rename(resolvePath(from).c_str(), resolvePath(to).c_str()) == 0;
}

bool listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    std::string folder = resolvePath(path);
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return false;
    int folderDescriptor = dirfd(directory);
    while (dirent* entry = readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        DirectoryEntry item;
        item.name = std::string(name);
        struct stat info;
        if (fstatat(folderDescriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            item.isSymbolicLink = S_ISLNK(info.st_mode);
        }
        if (fstatat(folderDescriptor, entry->d_name, &info, 0) == 0) {
            item.isDirectory = S_ISDIR(info.st_mode);
            item.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
            item.modifiedSeconds = static_cast<std::int64_t>(info.st_mtime);
        }
        entries.push_back(std::move(item));
    }
    closedir(directory);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return true;
}

std::string absolutePath(std::string_view path) {
    std::string full = normalizeSeparators(path);
    if (full.empty() || full[0] != '/') {
        char buffer[4096];
        std::string current = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
        full = current + "/" + full;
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
        result += '/';
        result += part;
    }
    if (result.empty() || full.back() == '/') result += '/';
    return result;
}

bool samePathIgnoringCase(std::string_view a, std::string_view b) {
    return equalIgnoringAsciiCase(normalizeSeparators(a), normalizeSeparators(b));
}

}  // namespace platform
