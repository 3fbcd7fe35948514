// The archive-aware set of stream operations: the open-file table, which serves each open from an
// archive entry (through the archive module's hooks) or from a disk file.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "data/disk_stream.h"
#include "data/file_layer.h"
#include "data/file_layer_internal.h"
#include "platform/files/files.h"

namespace {

// A stream value is the tag with the slot number in its low bits, so slot 5 is handed out as
// 0xF0000005. Slot 0 gives 0xF0000000, which keeps 0 free to mean a failed open.
constexpr std::size_t kOpenFileSlots = 32768;
constexpr StreamValue kSlotTag = 0xF0000000u;
constexpr StreamValue kSlotMask = 0x0FFFFFFFu;

// The stream value here belongs to the layer named by kind and is passed only to that layer's
// functions; callers hold the tagged slot value instead.
struct OpenFileRecord {
    int kind = 0;  // 0 disk file, 1 archive entry
    StreamValue stream = 0;
};

// The slot vector has its full size from the start and never grows. A record stays at its heap
// address until its stream is closed.
struct OpenFileTable {
    std::vector<std::unique_ptr<OpenFileRecord>> slots =
        std::vector<std::unique_ptr<OpenFileRecord>>(kOpenFileSlots);
    std::size_t used = 0;
    std::size_t lowestFree = 0;  // every slot below this one is in use
};

// Remembers which side started a search, because inner is a find value that only that side
// understands.
struct FindRecord {
    bool archive = false;
    std::intptr_t inner = -1;
};

// Open calls the archive hooks while holding this lock, and those take the archive table's lock
// inside it. Code that holds the table lock must therefore not call into functions that take this
// one.
std::mutex g_archiveLock;
OpenFileTable g_openFiles;
bool g_firstUseDone = false;
bool g_hooksSet = false;
ArchiveHooks g_hooks{};
std::vector<std::unique_ptr<FindRecord>> g_finds;  // find value = index

// Null for a value without the exact tag, for a slot number past the table and for a slot already
// emptied by a close.
OpenFileRecord* recordOf(StreamValue stream) {
    if ((stream & ~kSlotMask) != kSlotTag) return nullptr;
    std::size_t slot = stream & kSlotMask;
    if (slot >= kOpenFileSlots) return nullptr;
    return g_openFiles.slots[slot].get();
}

StreamValue openArchiveEntry(const char* path) {
    return g_hooksSet && g_hooks.openEntry ? g_hooks.openEntry(path, openDecodeLimit()) : 0;
}

StreamValue archiveAwareOpen(const char* path, int cacheFlag, int blockFlag, int asyncFlag) {
    if (path == nullptr) return 0;
    std::lock_guard lock(g_archiveLock);
    // Runs once after each setArchiveHooks call, at the first open, before any path is resolved.
    if (!g_firstUseDone) {
        g_firstUseDone = true;
        if (g_hooksSet && g_hooks.firstUse) g_hooks.firstUse();
    }
    if (g_openFiles.used >= kOpenFileSlots) {
        fileLayerLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    // Starting at lowestFree is enough because no slot below it is free. With slots 0 to 4 in use,
    // closing 2 sets lowestFree to 2; the next open takes 2 and sets it to 3, and the one after
    // steps over 3 and 4 to take 5.
    std::size_t slot = g_openFiles.lowestFree;
    while (slot < kOpenFileSlots && g_openFiles.slots[slot]) ++slot;
    if (slot >= kOpenFileSlots) return 0;

    auto record = std::make_unique<OpenFileRecord>();
    // Priority 0 tries the archive first, any other value the disk first. The second source is
    // tried only when the first gives 0.
    if (archiveFilePriority() == 0) {
        if ((record->stream = openArchiveEntry(path)) != 0) {
            record->kind = 1;
        } else if ((record->stream = diskStreamOpen(path, cacheFlag, blockFlag, asyncFlag)) != 0) {
            record->kind = 0;
        }
    } else {
        if ((record->stream = diskStreamOpen(path, cacheFlag, blockFlag, asyncFlag)) != 0) {
            record->kind = 0;
        } else if ((record->stream = openArchiveEntry(path)) != 0) {
            record->kind = 1;
        }
    }
    // The table has not been touched yet, so a failed open has nothing to undo.
    if (record->stream == 0) return 0;
    g_openFiles.slots[slot] = std::move(record);
    ++g_openFiles.used;
    g_openFiles.lowestFree = slot + 1;
    return kSlotTag | slot;
}

}  // namespace

// Gives -1 for an archive entry as well as for an unknown value, since only disk files are asked
// for a descriptor.
int archiveAwareDiskDescriptor(StreamValue stream) {
    StreamValue disk = 0;
    {
        std::lock_guard lock(g_archiveLock);
        const OpenFileRecord* r = recordOf(stream);
        if (r == nullptr || r->kind != 0) return -1;
        disk = r->stream;
    }
    return diskStreamDescriptor(disk);
}

namespace {

int archiveAwareClose(StreamValue stream) {
    // The record leaves the table under the lock, so a second close of the same value gets -1. The
    // stream itself is closed after the lock is released, so other opens need not wait for it.
    std::unique_ptr<OpenFileRecord> record;
    {
        std::lock_guard lock(g_archiveLock);
        OpenFileRecord* found = recordOf(stream);
        if (found == nullptr) return -1;
        std::size_t slot = stream & kSlotMask;
        record = std::move(g_openFiles.slots[slot]);
        --g_openFiles.used;
        if (slot < g_openFiles.lowestFree) g_openFiles.lowestFree = slot;
    }
    if (record->kind == 1) {
        if (g_hooks.close) g_hooks.close(record->stream);
    } else {
        diskStreamClose(record->stream);
    }
    return 0;
}

std::int64_t archiveAwareTell(StreamValue stream) {
    OpenFileRecord* r = recordOf(stream);
    if (r == nullptr) return -1;
    if (r->kind == 1) return g_hooks.tell ? g_hooks.tell(r->stream) : -1;
    return diskStreamTell(r->stream);
}

int archiveAwareSeek(StreamValue stream, std::int64_t offset, int origin) {
    OpenFileRecord* r = recordOf(stream);
    if (r == nullptr) return -1;
    if (r->kind == 1) return g_hooks.seek ? g_hooks.seek(r->stream, offset, origin) : -1;
    return diskStreamSeek(r->stream, offset, origin);
}

std::size_t archiveAwareRead(void* buffer, std::size_t elementSize, std::size_t count, StreamValue stream) {
    OpenFileRecord* r = recordOf(stream);
    if (r == nullptr) return 0;
    if (r->kind == 1) return g_hooks.read ? g_hooks.read(buffer, elementSize, count, r->stream) : 0;
    return diskStreamRead(buffer, elementSize, count, r->stream);
}

// An unknown value gives -1, which is also what the archive module's test returns at the end of an
// entry, so a loop that reads until the end stops.
int archiveAwareEndTest(StreamValue stream) {
    OpenFileRecord* r = recordOf(stream);
    if (r == nullptr) return -1;
    if (r->kind == 1) return g_hooks.endTest ? g_hooks.endTest(r->stream) : -1;
    return diskStreamEndTest(r->stream);
}

int archiveAwareIdleTest(StreamValue stream) {
    return recordOf(stream) ? 1 : -1;
}

int archiveAwareArchivedTest(StreamValue stream) {
    OpenFileRecord* r = recordOf(stream);
    // The kind doubles as the answer: 1 for an archive entry, 0 for a disk file.
    return r == nullptr ? -1 : r->kind;
}

std::intptr_t archiveAwareFindFirst(const char* pattern, DataFileInfo* out) {
    if (pattern == nullptr) return -1;
    auto record = std::make_unique<FindRecord>();
    std::intptr_t inner = kFindNotInArchive;
    if (g_hooksSet && g_hooks.findFirst) inner = g_hooks.findFirst(pattern, out);
    // Only kFindNotInArchive sends the search to the disk. Any other hook result is final, even a
    // failure, so a folder served from an archive is not searched on the disk too. Unlike open,
    // this ignores archiveFilePriority.
    if (inner == kFindNotInArchive) {
        inner = diskFindFirst(pattern, out);
    } else {
        record->archive = true;
    }
    if (inner < 0) return -1;
    record->inner = inner;
    std::lock_guard lock(g_archiveLock);
    g_finds.push_back(std::move(record));
    return static_cast<std::intptr_t>(g_finds.size() - 1);
}

FindRecord* findRecordOf(std::intptr_t value) {
    if (value < 0 || static_cast<std::size_t>(value) >= g_finds.size()) return nullptr;
    return g_finds[static_cast<std::size_t>(value)].get();
}

int archiveAwareFindNext(std::intptr_t value, DataFileInfo* out) {
    FindRecord* f = findRecordOf(value);
    if (f == nullptr) return -1;
    if (f->archive) return g_hooks.findNext ? g_hooks.findNext(f->inner, out) : -1;
    return diskFindNext(f->inner, out);
}

int archiveAwareFindClose(std::intptr_t value) {
    std::unique_ptr<FindRecord> f;
    {
        std::lock_guard lock(g_archiveLock);
        if (findRecordOf(value) == nullptr) return 0;
        // The emptied slot stays in the vector, because find values are indexes and removing it
        // would shift the later ones. Closing an unknown or already closed value returns 0.
        f = std::move(g_finds[static_cast<std::size_t>(value)]);
    }
    if (f->archive) {
        if (g_hooks.findClose) g_hooks.findClose(f->inner);
    } else {
        diskFindClose(f->inner);
    }
    return 0;
}

}  // namespace

// Copies the hook table. Null leaves every hook empty, so operations on archive streams still open
// take their failure results instead of calling the module.
void setArchiveHooks(const ArchiveHooks* hooks) {
    std::lock_guard lock(g_archiveLock);
    g_hooksSet = hooks != nullptr;
    g_hooks = hooks ? *hooks : ArchiveHooks{};
    g_firstUseDone = false;
}

const StreamFunctionTable& archiveAwareStreamFunctions() {
    // The entries are matched to the table's fields by position, so their order must follow
    // StreamFunctionTable. The current-folder functions go straight to the disk versions.
    static const StreamFunctionTable table = {
        archiveAwareOpen,
        archiveAwareClose,
        archiveAwareTell,
        archiveAwareSeek,
        archiveAwareRead,
        archiveAwareEndTest,
        archiveAwareIdleTest,
        archiveAwareArchivedTest,
        diskSetCurrentFolder,
        diskGetCurrentFolder,
        diskGetCurrentFolderWithSize,
        archiveAwareFindFirst,
        archiveAwareFindNext,
        archiveAwareFindClose,
    };
    return table;
}
