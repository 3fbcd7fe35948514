// Reading files whole and listing folders, below the game folder (through the confined open) or
// anywhere (the system's own files), and the regular files opened for reading: a named pipe, a device or
// a folder never holds the reader.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace platform {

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
    return readDescriptor(openResolved(path, O_RDONLY | O_NONBLOCK), bytes);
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

int openRegularFileInGameFolder(std::string_view path) {
    return keepRegularFile(openInGameFolder(path, O_RDONLY | O_NONBLOCK), EINVAL);
}

int openRegularFile(std::string_view path, int extraFlags) {
    return keepRegularFile(openResolved(path, O_RDONLY | O_NONBLOCK | extraFlags), EINVAL);
}

namespace {

std::atomic<std::uint64_t> g_entriesExamined{0};
// How a listing reads the next entry of a folder: readdir, or a test's stand-in that fails part-way.
std::atomic<dirent* (*)(DIR*)> g_readEntry{readdir};

// What a listing tells of one entry, from the stat of the entry or of what it leads to.
void describe(DirectoryEntry& item, const struct stat& info) {
    item.isDirectory = S_ISDIR(info.st_mode);
    item.isRegularFile = S_ISREG(info.st_mode);
    item.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    item.modifiedSeconds = static_cast<std::int64_t>(info.st_mtime);
}

// What a link in a folder below the game folder (its path relative to the game folder `inside`) leads
// to, found through the confined open: a link that leads out of the game folder is told as a link to
// nothing, and nothing outside is looked at.
void describeLinkInGameFolder(DirectoryEntry& item, const std::string& inside) {
    noteEntriesExamined();
    const int descriptor =
        openRelativeInGameFolder(inside.empty() ? item.name : inside + "/" + item.name, O_PATH, 0);
    if (descriptor < 0) return;
    struct stat info;
    if (fstat(descriptor, &info) == 0) describe(item, info);
    close(descriptor);
}

// Reads the entries of an open folder that the filter accepts (all without one) and closes it. False
// (errno set, no entries) when reading the folder failed part-way (an I/O error): a listing is whole or
// none. A folder outside the game folder (inside null) has each entry stat'ed with links followed (the
// folder tells each entry's kind where its file system keeps it, so that an entry needs only that stat).
// A folder below it (inside its path relative to the game folder) has each entry stat'ed without
// following a link, and a link's target found through the confined open, so that a listing there never
// looks at anything a link leads to outside.
bool readEntries(DIR* directory, std::vector<DirectoryEntry>& entries, const NameFilter& wanted,
                 const std::string* inside) {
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
        if (inside != nullptr) {
            noteEntriesExamined();
            if (fstatat(folderDescriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                item.isSymbolicLink = S_ISLNK(info.st_mode);
                if (item.isSymbolicLink) {
                    describeLinkInGameFolder(item, *inside);
                } else {
                    describe(item, info);
                }
            }
            entries.push_back(std::move(item));
            continue;
        }
        if (entry->d_type != DT_UNKNOWN) {
            item.isSymbolicLink = entry->d_type == DT_LNK;
        } else {
            noteEntriesExamined();
            if (fstatat(folderDescriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                item.isSymbolicLink = S_ISLNK(info.st_mode);
        }
        noteEntriesExamined();
        if (fstatat(folderDescriptor, entry->d_name, &info, 0) == 0) describe(item, info);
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
    if (isBelowGameFolder(path)) return listDirectoryInGameFolder(path, entries, wanted);
    const std::string folder = resolvePath(path);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return false;
    }
    return readEntries(directory, entries, wanted, nullptr);
}

namespace {

// The folder below the game folder (its path relative to the game folder, as found on the disk) opened
// for reading its names through the confined open; null when it cannot be.
DIR* openDirectoryInGameFolder(const std::string& relative) {
    const int descriptor = openRelativeInGameFolder(relative, O_RDONLY | O_DIRECTORY, 0);
    if (descriptor < 0) return nullptr;
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr) close(descriptor);
    return directory;
}

}  // namespace

bool listDirectoryInGameFolder(std::string_view path, std::vector<DirectoryEntry>& entries,
                               const NameFilter& wanted) {
    entries.clear();
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    DIR* directory = openDirectoryInGameFolder(relative);
    if (directory == nullptr) return false;
    return readEntries(directory, entries, wanted, &relative);
}

bool canReadDirectoryInGameFolder(std::string_view path) {
    std::string relative;
    if (!gameRelativePath(path, relative)) return false;
    DIR* directory = openDirectoryInGameFolder(relative);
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

}  // namespace platform
