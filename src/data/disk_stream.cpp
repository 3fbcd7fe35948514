// The disk set of stream operations: plain read-only files, found case-insensitively.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/error_report.h"
#include "data/disk_stream.h"
#include "platform/files/files.h"
#include "platform/files/name_folding.h"

namespace {

struct DiskStream {
    std::FILE* file = nullptr;
    std::int64_t size = 0;
    std::int64_t position = 0;
    bool atEnd = false;
};

struct DiskFind {
    std::vector<DataFileInfo> matches;
    std::size_t next = 0;
};

// Stream values of the disk set count up from 1 and are never reused; they stay below the
// archive-aware set's values (0xF0000000 and up).
std::mutex g_diskMutex;
std::unordered_map<StreamValue, std::unique_ptr<DiskStream>> g_diskStreams;
StreamValue g_nextDiskStream = 1;
std::unordered_map<std::intptr_t, DiskFind> g_diskFinds;
std::intptr_t g_nextDiskFind = 1;

// The stream of a value. The table is looked up under the lock: a stream is read on a worker (a movie's,
// a sound file's walk) while the game's thread opens and closes others, which changes the table; the
// stream itself belongs to the one that opened it until it closes it.
DiskStream* findStream(StreamValue value) {
    std::lock_guard lock(g_diskMutex);
    auto it = g_diskStreams.find(value);
    return it == g_diskStreams.end() ? nullptr : it->second.get();
}

DataFileDate toDate(std::time_t seconds) {
    std::tm t{};
    localtime_r(&seconds, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// The path is looked up through the game folder's confined open, from the game folder itself, so that
// a game folder whose own path comes near the system's limit finds its files like any other.
bool fillInfo(const std::string& fullPath, const std::string& name, DataFileInfo& info) {
    struct stat st {};
    const int descriptor = platform::openInGameFolder(fullPath, O_PATH);
    if (descriptor < 0) return false;
    const bool known = ::fstat(descriptor, &st) == 0;
    ::close(descriptor);
    if (!known) return false;
    info.name = name;
    info.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    info.size = info.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
    info.creationTime = toDate(st.st_ctime);
    info.lastWriteTime = toDate(st.st_mtime);
    return true;
}

// Opens a regular file below the game folder for reading (links may not lead out of it). A file that a
// link or an absolute name puts outside the game folder is refused with the program's refusal report.
std::FILE* openRegularFile(const char* path, struct stat& st) {
    int descriptor = platform::openInGameFolder(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == EXDEV) reportRefusedGamePath(path);
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode)) file = ::fdopen(descriptor, "rb");
    if (file == nullptr) ::close(descriptor);
    return file;
}

}  // namespace

StreamValue diskStreamOpen(const char* path, int, int, int) {
    if (path == nullptr || path[0] == '\0') return 0;
    struct stat st {};
    std::FILE* file = openRegularFile(path, st);
    if (file == nullptr) return 0;
    auto stream = std::make_unique<DiskStream>();
    stream->file = file;
    stream->size = static_cast<std::int64_t>(st.st_size);
    std::lock_guard lock(g_diskMutex);
    StreamValue value = g_nextDiskStream++;
    g_diskStreams.emplace(value, std::move(stream));
    return value;
}

int diskStreamClose(StreamValue stream) {
    std::unique_ptr<DiskStream> owned;
    {
        std::lock_guard lock(g_diskMutex);
        auto it = g_diskStreams.find(stream);
        if (it == g_diskStreams.end()) return -1;
        owned = std::move(it->second);
        g_diskStreams.erase(it);
    }
    std::fclose(owned->file);
    return 0;
}

int diskStreamDescriptor(StreamValue stream) {
    DiskStream* s = findStream(stream);
    return s ? ::fileno(s->file) : -1;
}

std::int64_t diskStreamTell(StreamValue stream) {
    DiskStream* s = findStream(stream);
    return s ? s->position : -1;
}

int diskStreamSeek(StreamValue stream, std::int64_t offset, int origin) {
    DiskStream* s = findStream(stream);
    if (s == nullptr) return -1;
    std::int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = s->position;
            break;
        case 2:
            base = s->size;
            break;
        default:
            return -1;
    }
    // Offsets come from callers; keep the sum inside 64 bits before clamping.
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : s->size;
    if (target < 0) target = 0;
    if (target > s->size) target = s->size;
    if (fseeko(s->file, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
    s->position = target;
    s->atEnd = false;
    return 0;
}

std::size_t diskStreamRead(void* buffer, std::size_t elementSize, std::size_t count, StreamValue stream) {
    DiskStream* s = findStream(stream);
    if (s == nullptr || elementSize == 0 || buffer == nullptr) return 0;
    std::uint64_t remaining = static_cast<std::uint64_t>(s->size - s->position);
    std::uint64_t wholeLeft = remaining / elementSize;
    if (count > wholeLeft) count = static_cast<std::size_t>(wholeLeft);
    if (count == 0) {
        s->atEnd = true;
        return 0;
    }
    std::size_t got = std::fread(buffer, elementSize, count, s->file);
    s->position += static_cast<std::int64_t>(got * elementSize);
    if (got < count) s->atEnd = true;
    return got;
}

int diskStreamEndTest(StreamValue stream) {
    DiskStream* s = findStream(stream);
    if (s == nullptr) return -1;
    return s->atEnd ? -1 : 0;
}

int diskStreamIdleTest(StreamValue stream) {
    return findStream(stream) ? 1 : 0;
}

int diskStreamArchivedTest(StreamValue stream) {
    return findStream(stream) ? 0 : -1;
}

void diskSetCurrentFolder(const char*) {
    // Relative paths are always the game folder's, reached through its kept place: the process's
    // current folder is never changed for them (nor ever the game folder).
}

void diskGetCurrentFolder(std::string* out) {
    if (out == nullptr) return;
    // The game folder's path as it was kept.
    *out = platform::gameFolderName();
}

void diskGetCurrentFolderWithSize(char* buffer, std::size_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return;
    std::string folder;
    diskGetCurrentFolder(&folder);
    std::size_t n = std::min(folder.size(), bufferSize - 1);
    std::memcpy(buffer, folder.data(), n);
    buffer[n] = '\0';
}

std::intptr_t diskFindFirst(const char* pattern, DataFileInfo* out) {
    if (pattern == nullptr) return -1;
    const std::string text = platform::normalizeSeparators(pattern);
    std::size_t slash = text.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : text.substr(0, slash);
    std::string namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (namePattern.empty()) return -1;
    // Only folders and files inside the game folder are found; a link leading out counts as missing.
    const int folderDescriptor = platform::openInGameFolder(folder, O_RDONLY | O_DIRECTORY);
    if (folderDescriptor < 0) return -1;
    std::string resolvedFolder = platform::resolvePathInGameFolder(folder);
    if (!resolvedFolder.empty() && resolvedFolder.back() == '/') resolvedFolder.pop_back();

    DiskFind find;
    if (DIR* dir = ::fdopendir(folderDescriptor)) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Only "*" and "?" are wildcards, "?" one character of the UTF-8 name, as in an archive;
            // letters of every script match in either case, as the names the file layer looks up.
            if (!platform::matchesFoldedPattern(namePattern, name)) continue;
            if (!platform::existsInGameFolder(resolvedFolder + "/" + name)) continue;
            DataFileInfo info;
            if (fillInfo(resolvedFolder + "/" + name, name, info)) find.matches.push_back(std::move(info));
        }
        ::closedir(dir);
    } else {
        ::close(folderDescriptor);
    }
    if (find.matches.empty()) return -1;
    if (out) *out = find.matches[0];
    find.next = 1;
    std::lock_guard lock(g_diskMutex);
    std::intptr_t value = g_nextDiskFind++;
    g_diskFinds.emplace(value, std::move(find));
    return value;
}

int diskFindNext(std::intptr_t findValue, DataFileInfo* out) {
    std::lock_guard lock(g_diskMutex);
    auto it = g_diskFinds.find(findValue);
    if (it == g_diskFinds.end() || it->second.next >= it->second.matches.size()) return -1;
    if (out) *out = it->second.matches[it->second.next];
    ++it->second.next;
    return 0;
}

int diskFindClose(std::intptr_t findValue) {
    std::lock_guard lock(g_diskMutex);
    g_diskFinds.erase(findValue);
    return 0;
}

const StreamFunctionTable& diskStreamFunctions() {
    static const StreamFunctionTable table = {
        diskStreamOpen,
        diskStreamClose,
        diskStreamTell,
        diskStreamSeek,
        diskStreamRead,
        diskStreamEndTest,
        diskStreamIdleTest,
        diskStreamArchivedTest,
        diskSetCurrentFolder,
        diskGetCurrentFolder,
        diskGetCurrentFolderWithSize,
        diskFindFirst,
        diskFindNext,
        diskFindClose,
    };
    return table;
}
