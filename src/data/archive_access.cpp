#include "data/archive_access.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "data/archive_find.h"
#include "data/archive_stream.h"
#include "data/archive_table.h"
#include "data/file_layer.h"
#include "data/file_layer_internal.h"
#include "platform/files/files.h"
#include "uitext/ui_text.h"

namespace {

// An entry stream handed to the file layer; its address is the stream value.
struct EntryRecord {
    int archiveIndex;
    std::unique_ptr<ArchiveStream> stream;
};

struct FindRecord {
    int archiveIndex;
    std::unique_ptr<ArchiveFind> find;
};

// The last archive a resolution found: the folder it stands for (absolute, upper-cased), its disk path
// and its slot.
struct PathCache {
    bool set = false;
    std::string folderUpper;
    std::string archivePath;
    int index = -1;
};

PathCache g_pathCache;
std::vector<std::unique_ptr<FindRecord>> g_finds;  // find value = index; guarded by the table lock
// Archives already reported as left unopened for want of a slot; guarded by the table lock.
std::set<std::string> g_reportedUnopened;

// Says once per archive that it could not be opened because every slot of the table is in use; the
// paths below its folder are then looked for on the disk.
void reportTableFull(const std::string& archivePath) {
    if (!g_reportedUnopened.insert(archivePath).second) return;
    fileLayerLog(archiveTableFullText(archivePath).append("\n").c_str());
}

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The disk path of the archive that would stand for a folder, its name matched in any letter case
// (another case is looked for only in folders that lie inside the game folder, so that a path through a
// link that leads out lists no folder outside). "" for a folder that holds the game folder or lies
// beside it: an archive is opened only inside the game folder, and no folder outside is listed for one.
std::string archiveCandidate(const std::string& archivePath) {
    return platform::resolvePathInGameFolder(archivePath);
}

// Resolution under the table lock.
bool resolveLocked(const std::string& path, ArchivePathResolution& out) {
    const std::string absolute = makeAbsoluteDataPath(path);
    const std::string upper = upperAscii(absolute);
    const char* keyText = archiveKeyText();

    if (g_pathCache.set && upper.size() > g_pathCache.folderUpper.size() &&
        upper.compare(0, g_pathCache.folderUpper.size(), g_pathCache.folderUpper) == 0 &&
        upper[g_pathCache.folderUpper.size()] == '/') {
        const int index =
            g_openArchives.findOrOpenArchive(g_pathCache.archivePath, g_pathCache.index, keyText);
        if (index < 0) return false;
        g_pathCache.index = index;
        out = {index, absolute.substr(g_pathCache.folderUpper.size() + 1)};
        return true;
    }

    // Walk the folders from the root down; the last component (the file itself) is never an archive.
    const std::string extension = "." + archiveExtension();
    for (size_t end = absolute.find('/', 1); end != std::string::npos; end = absolute.find('/', end + 1)) {
        const std::string folder = absolute.substr(0, end);
        const std::string candidate = archiveCandidate(folder + extension);
        if (candidate.empty()) continue;
        const int index = g_openArchives.findOrOpenArchive(candidate, -1, keyText);
        if (index == ArchiveTableFull) reportTableFull(candidate);
        if (index >= 0) {
            g_pathCache = {true, upperAscii(folder), candidate, index};
            out = {index, absolute.substr(end + 1)};
            return true;
        }
    }
    return false;
}

}  // namespace

std::string archiveTableFullText(const std::string& archivePath) {
    return formatUiText(u"アーカイブ %s を開けませんでした。\r\n同時に開けるアーカイブは %d 個までです。",
                        archivePath.c_str(), g_openArchives.capacity());
}

namespace {

StreamValue hookOpenEntry(const char* path, int64_t maxDecodedBytes) {
    std::lock_guard guard(g_openArchives.lock());
    ArchivePathResolution where;
    if (path == nullptr || !resolveLocked(path, where)) return 0;
    auto stream =
        ArchiveStream::open(*g_openArchives.archiveAt(where.archiveIndex), where.innerPath, maxDecodedBytes);
    if (!stream) {
        g_openArchives.dropUse(where.archiveIndex);
        return 0;
    }
    auto* record = new EntryRecord{where.archiveIndex, std::move(stream)};
    return reinterpret_cast<StreamValue>(record);
}

EntryRecord* recordOf(StreamValue value) {
    return reinterpret_cast<EntryRecord*>(value);
}

int hookClose(StreamValue value) {
    if (value == 0) return -1;
    std::unique_ptr<EntryRecord> record(recordOf(value));
    std::lock_guard guard(g_openArchives.lock());
    g_openArchives.dropUse(record->archiveIndex);
    record->stream.reset();
    return 0;
}

int64_t hookTell(StreamValue value) {
    return value ? recordOf(value)->stream->tell() : -1;
}

int hookSeek(StreamValue value, int64_t offset, int origin) {
    return value ? recordOf(value)->stream->seek(offset, origin) : -1;
}

size_t hookRead(void* buffer, size_t elementSize, size_t count, StreamValue value) {
    if (value == 0 || elementSize == 0) return 0;
    if (count > SIZE_MAX / elementSize) count = SIZE_MAX / elementSize;
    return recordOf(value)->stream->read(buffer, elementSize * count) / elementSize;
}

int hookEndTest(StreamValue value) {
    return value && recordOf(value)->stream->atEnd() ? -1 : 0;
}

DataFileDate localDate(uint64_t fileTime) {
    DataFileDate date;
    if (fileTime == 0) return date;
    const int64_t seconds = static_cast<int64_t>(fileTime / 10000000) - 11644473600LL;
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return date;
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return date;
}

void fillInfo(const ArchiveFindResult& found, DataFileInfo* out) {
    if (out == nullptr) return;
    out->name = found.name;
    out->isDirectory = found.isFolder ? 1 : 0;
    out->size = static_cast<int64_t>(found.size);
    out->creationTime = localDate(found.creationTime);
    out->lastWriteTime = localDate(found.lastWriteTime);
}

std::intptr_t hookFindFirst(const char* pattern, DataFileInfo* out) {
    std::lock_guard guard(g_openArchives.lock());
    ArchivePathResolution where;
    if (pattern == nullptr || !resolveLocked(pattern, where)) return kFindNotInArchive;
    ArchiveFindResult first;
    auto find = ArchiveFind::start(*g_openArchives.archiveAt(where.archiveIndex), where.innerPath, first);
    if (!find) {
        g_openArchives.dropUse(where.archiveIndex);
        return -1;
    }
    fillInfo(first, out);
    g_finds.push_back(std::make_unique<FindRecord>(FindRecord{where.archiveIndex, std::move(find)}));
    return static_cast<std::intptr_t>(g_finds.size() - 1);
}

int hookFindNext(std::intptr_t value, DataFileInfo* out) {
    std::lock_guard guard(g_openArchives.lock());
    if (value < 0 || static_cast<size_t>(value) >= g_finds.size() || !g_finds[value]) return -1;
    ArchiveFindResult found;
    if (!g_finds[value]->find->next(found)) return -1;
    fillInfo(found, out);
    return 0;
}

int hookFindClose(std::intptr_t value) {
    std::lock_guard guard(g_openArchives.lock());
    if (value < 0 || static_cast<size_t>(value) >= g_finds.size() || !g_finds[value]) return 0;
    g_openArchives.dropUse(g_finds[value]->archiveIndex);
    g_finds[value].reset();
    while (!g_finds.empty() && !g_finds.back()) g_finds.pop_back();
    return 0;
}

void hookFirstUse() {
    std::lock_guard guard(g_openArchives.lock());
    g_openArchives.closeUnusedArchives(false);
}

constexpr ArchiveHooks Hooks = {
    hookOpenEntry, hookClose,     hookTell,     hookSeek,      hookRead,
    hookEndTest,   hookFindFirst, hookFindNext, hookFindClose, hookFirstUse,
};

std::string diskPathOf(const char* path) {
    return platform::resolvePath(makeAbsoluteDataPath(path));
}

}  // namespace

void installArchiveAccess() {
    setArchiveHooks(&Hooks);
}

void shutdownArchiveAccess() {
    setArchiveHooks(nullptr);
    std::lock_guard guard(g_openArchives.lock());
    g_finds.clear();
    g_pathCache = {};
    g_reportedUnopened.clear();
    g_openArchives.closeUnusedArchives(true);
}

bool resolveArchivePath(const std::string& path, ArchivePathResolution& out) {
    std::lock_guard guard(g_openArchives.lock());
    return resolveLocked(path, out);
}

void clearArchivePathCache() {
    std::lock_guard guard(g_openArchives.lock());
    g_pathCache = {};
}

int preloadArchive(const char* path, int asyncFlag) {
    if (path == nullptr || asyncFlag != 0) return -1;
    return g_openArchives.preloadArchive(diskPathOf(path), archiveKeyText());
}

int releasePreloadedArchive(const char* path) {
    if (path == nullptr) return 0;
    return g_openArchives.releasePreloadedArchive(diskPathOf(path));
}
