// Public operations of the file layer: file handles, whole-file reads, finds and settings.
#include "data/file_layer.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "data/disk_stream.h"
#include "data/file_layer_internal.h"
#include "data/file_size_limits.h"
#include "platform/files/files.h"

// Gives out integer handles for streams of a replaceable operation table and builds whole-file
// reads, size queries and finds on that table. Opens go through openStreamWithin, which makes the
// caller's byte limit visible to the open operation while it runs. openDataFileWithin then files
// the stream under a new number in a map, where later reads and closes look it up. The mutex
// covers the map and its counter, not the stream calls, the table or the settings. A stream is
// closed through whichever table is installed then, so the table should not change while streams
// are open.
StreamFunctionTable g_streamFunctions = archiveAwareStreamFunctions();
int g_archiveAccessOff = 0;

namespace {

constexpr int kMaxOpenHandles = 32768;

struct FileHandle {
    StreamValue stream = 0;
};

std::mutex g_handleMutex;
std::map<int, FileHandle> g_handles;
// Starts at 1 because 0 reports a failed open. It only counts up, so a stale handle can't reach a
// file opened later.
int g_nextHandle = 1;

std::string g_archiveExtension;
bool g_archiveKeySet = false;
char g_archiveKey[64] = {};
int g_archivePriority = 0;

// Compares function addresses, so replacing a single compared slot, such as read, makes the table
// count as a caller's own.
bool sameSlots(const StreamFunctionTable& a, const StreamFunctionTable& b) {
    return a.open == b.open && a.close == b.close && a.tell == b.tell && a.seek == b.seek &&
           a.read == b.read && a.endTest == b.endTest && a.setCurrentFolder == b.setCurrentFolder &&
           a.getCurrentFolder == b.getCurrentFolder &&
           a.getCurrentFolderWithSize == b.getCurrentFolderWithSize && a.findFirst == b.findFirst &&
           a.findNext == b.findNext && a.findClose == b.findClose;
}

// Number of UTF-16 units the UTF-8 text takes.
std::size_t utf16Units(const char* text) {
    std::size_t units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once, at its lead
        // byte. A lead of 0xF0 or above starts a four-byte character, which takes a surrogate
        // pair: "ab" plus one such character is 6 bytes and 1 + 1 + 2 = 4 units.
        if ((*p & 0xC0) == 0x80) continue;
        units += *p >= 0xF0 ? 2 : 1;
    }
    return units;
}

// openDataFile for a caller that accepts at most maxBytes.
int openDataFileWithin(const char* path, int asyncFlag, std::int64_t maxBytes) {
    if (path == nullptr || g_streamFunctions.open == nullptr) return 0;
    {
        // Checked before the open, so a refusal here leaves no stream to close. The lock ends with
        // this block and is not held during the open. Stopping at 0x7FFFFFFF keeps the increment
        // below from overflowing.
        std::lock_guard lock(g_handleMutex);
        if (static_cast<int>(g_handles.size()) >= kMaxOpenHandles || g_nextHandle == 0x7FFFFFFF) return 0;
    }
    StreamValue stream = openStreamWithin(path, asyncFlag, maxBytes);
    if (stream == 0) return 0;
    std::lock_guard lock(g_handleMutex);
    int handle = g_nextHandle++;
    g_handles.emplace(handle, FileHandle{stream});
    return handle;
}

// Returns a copy of the stream value, or 0 for an unknown handle. The lock is gone on return, so a
// handle must not be closed on one thread while another still reads through it.
StreamValue streamOfHandle(int handle) {
    std::lock_guard lock(g_handleMutex);
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? 0 : it->second.stream;
}

}  // namespace

namespace {

// Carries the limit past the open slot, whose parameters have no place for it. One per thread, so
// simultaneous opens don't see each other's limit.
thread_local std::int64_t t_openDecodeLimit = kMaxAnyDataFileBytes;

}  // namespace

StreamValue openStreamWithin(const char* path, int asyncFlag, std::int64_t maxBytes) {
    // Saved and put back afterwards, so an open nested inside another on the same thread leaves
    // the outer limit intact.
    const std::int64_t previous = t_openDecodeLimit;
    t_openDecodeLimit = maxBytes;
    const StreamValue stream = g_streamFunctions.open(path, 0, 1, asyncFlag);
    t_openDecodeLimit = previous;
    return stream;
}

void fileLayerLog(const char* message) {
    std::fputs(message, stderr);
}

// Overwrites the whole table, including operations a caller installed; enableArchiveAccess
// therefore tests for a default table first.
void installDefaultStreamFunctions() {
    g_streamFunctions = g_archiveAccessOff ? diskStreamFunctions() : archiveAwareStreamFunctions();
}

bool streamFunctionTableIsDefault() {
    return sameSlots(g_streamFunctions, diskStreamFunctions()) ||
           sameSlots(g_streamFunctions, archiveAwareStreamFunctions());
}

std::int64_t openDecodeLimit() {
    return t_openDecodeLimit;
}

int openDataFile(const char* path, int asyncFlag) {
    return openDataFileWithin(path, asyncFlag, kMaxAnyDataFileBytes);
}

std::int64_t readDataFile(void* buffer, std::int64_t byteCount, int handle) {
    StreamValue stream = streamOfHandle(handle);
    if (stream == 0) return -1;
    // Comes after the handle test, so an invalid handle gives -1 even for a zero-byte request. The
    // element size of 1 below makes the returned element count a byte count.
    if (byteCount <= 0 || buffer == nullptr || g_streamFunctions.read == nullptr) return 0;
    return static_cast<std::int64_t>(
        g_streamFunctions.read(buffer, 1, static_cast<std::size_t>(byteCount), stream));
}

int closeDataFile(int handle) {
    StreamValue stream;
    {
        // The entry is removed under the lock before the stream is closed, so when two threads
        // close the same handle, one gets -1 and the stream is closed once.
        std::lock_guard lock(g_handleMutex);
        auto it = g_handles.find(handle);
        if (it == g_handles.end()) return -1;
        stream = it->second.stream;
        g_handles.erase(it);
    }
    if (g_streamFunctions.close) g_streamFunctions.close(stream);
    return 0;
}

std::int64_t getDataFileSize(const char* path) {
    if (path == nullptr || g_streamFunctions.open == nullptr) return -1;
    // The size alone: an archive entry declares it, so nothing is decoded.
    StreamValue stream = openStreamWithin(path, 0, 0);
    if (stream == 0) return -1;
    std::int64_t size = -1;
    // The position at the end is the size; a failed seek leaves -1, and the stream is closed
    // either way. No handle is taken, so this works even when the handle limit is reached.
    if (g_streamFunctions.seek(stream, 0, 2) == 0) size = g_streamFunctions.tell(stream);
    g_streamFunctions.close(stream);
    return size;
}

std::intptr_t findFirstDataFile(const char* pattern, DataFileInfo* out) {
    if (pattern == nullptr || g_streamFunctions.findFirst == nullptr) return -1;
    // A local result lets out be null and leaves it untouched when nothing matches. Any negative
    // find value, such as kFindNotInArchive (-2), comes back as -1.
    DataFileInfo info;
    std::intptr_t value = g_streamFunctions.findFirst(pattern, &info);
    if (value >= 0 && out) *out = info;
    return value < 0 ? -1 : value;
}

int findNextDataFile(std::intptr_t findValue, DataFileInfo* out) {
    if (g_streamFunctions.findNext == nullptr) return -1;
    DataFileInfo info;
    int result = g_streamFunctions.findNext(findValue, &info);
    if (result == 0 && out) *out = info;
    return result;
}

int closeDataFileFind(std::intptr_t findValue) {
    if (g_streamFunctions.findClose) g_streamFunctions.findClose(findValue);
    return 0;
}

namespace {

// The descriptor of a default stream that reads a disk file, for a caller of its own: a duplicate
// (closed on exec), -1 for an archive entry or a stream of a caller's table.
int duplicateDiskDescriptor(StreamValue stream) {
    int descriptor = -1;
    // The open slot alone tells which set made the stream, and each set has its own descriptor
    // lookup.
    if (g_streamFunctions.open == diskStreamFunctions().open) {
        descriptor = diskStreamDescriptor(stream);
    } else if (g_streamFunctions.open == archiveAwareStreamFunctions().open) {
        descriptor = archiveAwareDiskDescriptor(stream);
    }
    // A duplicate stays usable after the stream and its own descriptor are closed. A failed
    // duplication also gives -1.
    return descriptor < 0 ? -1 : ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

// The buffers a whole file is read into: a string, which a caller that reuses it keeps (a buffer that
// already holds as many bytes is only cut to size, which saves the allocation and the zero fill, as the
// read overwrites every byte), or large blocks, made anew without being filled.
char* bufferOf(std::string& out, std::size_t size) {
    out.resize(size);
    return out.data();
}
char* bufferOf(platform::LargeBuffer& out, std::size_t size) {
    // Lets go of the old blocks before asking for new ones, so both need not be held at once.
    out = platform::LargeBuffer();
    out = platform::LargeBuffer(size);
    return out.data();
}
void clearBuffer(std::string& out) {
    out.clear();
}
void clearBuffer(platform::LargeBuffer& out) {
    out = platform::LargeBuffer();
}

// readWholeDataFile, and with `descriptor` the open of a disk file that is left for the caller to read.
template <class Buffer>
WholeFileRead readOrOpenWholeDataFile(const char* path, Buffer& out, int* descriptor, std::int64_t maxBytes) {
    // Set first, so the failure returns below leave -1 in it.
    if (descriptor != nullptr) *descriptor = -1;
    // One open serves the size and the read, so a refused file is reported once. An archive entry
    // larger than maxBytes opens undecoded: its declared size alone makes it too large.
    const int handle = openDataFileWithin(path, 0, std::max<std::int64_t>(maxBytes, 0));
    const StreamValue stream = handle == 0 ? 0 : streamOfHandle(handle);
    std::int64_t size = -1;
    // Seeks to the end for the size, then back to the start for the read. If either seek fails,
    // the size stays or becomes -1 and the file counts as Missing.
    if (stream != 0 && g_streamFunctions.seek(stream, 0, 2) == 0) {
        size = g_streamFunctions.tell(stream);
        if (g_streamFunctions.seek(stream, 0, 0) != 0) size = -1;
    }
    // With maxBytes 100, a size of 100 passes and 101 is TooLarge; a negative maxBytes refuses
    // even an empty file. The last test keeps the size well within what a string can hold.
    if (size < 0 || size > maxBytes || static_cast<std::uint64_t>(size) > std::string().max_size() / 2) {
        if (handle != 0) closeDataFile(handle);
        clearBuffer(out);
        return size < 0 ? WholeFileRead::Missing : WholeFileRead::TooLarge;
    }
    // When no descriptor is available, whether for an archive entry, a caller's table or a failed
    // duplication, control falls through and the file is read into out instead.
    if (descriptor != nullptr && (*descriptor = duplicateDiskDescriptor(stream)) >= 0) {
        closeDataFile(handle);
        clearBuffer(out);
        return WholeFileRead::Done;
    }
    char* buffer = bufferOf(out, static_cast<std::size_t>(size));
    std::int64_t got = size == 0 ? 0 : readDataFile(buffer, size, handle);
    closeDataFile(handle);
    // A short read, say 90 of 100 bytes, is reported as Missing with out emptied, so no caller
    // gets partial data. An empty file skips the read and ends as Done.
    if (got != size) {
        clearBuffer(out);
        return WholeFileRead::Missing;
    }
    return WholeFileRead::Done;
}

}  // namespace

WholeFileRead readWholeDataFile(const char* path, std::string& out, std::int64_t maxBytes) {
    return readOrOpenWholeDataFile(path, out, nullptr, maxBytes);
}

WholeFileRead readWholeDataFile(const char* path, platform::LargeBuffer& out, std::int64_t maxBytes) {
    return readOrOpenWholeDataFile(path, out, nullptr, maxBytes);
}

WholeFileRead openOrReadWholeDataFile(const char* path, platform::LargeBuffer& out, int& descriptor,
                                      std::int64_t maxBytes) {
    return readOrOpenWholeDataFile(path, out, &descriptor, maxBytes);
}

int setArchiveExtension(const char* extension) {
    // The null test must come first, as the others read the text. 63 units are accepted, 64 are
    // not; a cleared string makes archiveExtension return its default.
    if (extension == nullptr || extension[0] == '\0' || utf16Units(extension) >= 64) {
        g_archiveExtension.clear();
    } else {
        g_archiveExtension = extension;
    }
    return 0;
}

int setArchiveKeyText(const char* keyText) {
    if (keyText == nullptr) {
        g_archiveKeySet = false;
        std::memset(g_archiveKey, 0, sizeof g_archiveKey);
        return 0;
    }
    // This flag, not the buffer's contents, decides whether archiveKeyText returns the buffer or
    // null.
    g_archiveKeySet = true;
    // 63 leaves room for the terminating zero in the 64-byte buffer. The cut counts bytes, so it
    // can fall inside a multi-byte character.
    std::size_t n = std::min<std::size_t>(std::strlen(keyText), 63);
    std::memcpy(g_archiveKey, keyText, n);
    g_archiveKey[n] = '\0';
    return 0;
}

int setArchiveFilePriority(int priority) {
    g_archivePriority = priority;
    return 0;
}

int enableArchiveAccess(int on) {
    int off = on ? 0 : 1;
    if (off == g_archiveAccessOff) return 0;
    // Asked before the table is replaced. Any non-zero argument means on, so 5 gives off = 0 and
    // changes nothing in the initial state.
    bool wasDefault = streamFunctionTableIsDefault();
    g_archiveAccessOff = off;
    if (wasDefault) installDefaultStreamFunctions();
    return 0;
}

const std::string& archiveExtension() {
    static const std::string kDefault = "DXA";
    // The reference follows the stored setting, so a later setArchiveExtension can change what a
    // holder sees.
    return g_archiveExtension.empty() ? kDefault : g_archiveExtension;
}

const char* archiveKeyText() {
    return g_archiveKeySet ? g_archiveKey : nullptr;
}

int archiveFilePriority() {
    return g_archivePriority;
}

std::string makeAbsoluteDataPath(const std::string& path) {
    return platform::absolutePath(path);
}

void closeAllDataFiles() {
    // Streams are gathered and the map emptied under the lock, then closed outside it, so the
    // handles are already invalid when the first stream closes.
    std::vector<StreamValue> streams;
    {
        std::lock_guard lock(g_handleMutex);
        for (auto& [handle, file] : g_handles) streams.push_back(file.stream);
        g_handles.clear();
    }
    for (StreamValue stream : streams)
        if (g_streamFunctions.close) g_streamFunctions.close(stream);
}

int openDataFileCount() {
    std::lock_guard lock(g_handleMutex);
    return static_cast<int>(g_handles.size());
}
