/*
 * Keeps a fixed array of slots with the opened archives, so that one path is opened once and
 * shared through use counts. A lookup tries the caller's remembered index, then scans; on a miss a
 * full table first drops unused archives, and the new one goes into the first empty slot. Dropping
 * a use closes nothing by itself: closeUnusedArchives does that and keeps used_ equal to the
 * number of filled slots. The preload, release and test functions take the lock themselves; the
 * rest do not lock.
 */
#include "data/archive_table.h"

#include "platform/files/files.h"

namespace {

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

OpenArchiveTable g_openArchives;

OpenArchiveTable::OpenArchiveTable(int capacity) : slots_(static_cast<size_t>(capacity > 0 ? capacity : 1)) {}

// The remembered index counts only while its slot still holds exactly this path, since the slot
// may have been closed and refilled. The scan after it ignores the case of a to z.
int OpenArchiveTable::findOpen(const std::string& path, int cachedIndex) const {
    if (cachedIndex >= 0 && cachedIndex < static_cast<int>(slots_.size()) && slots_[cachedIndex].archive &&
        slots_[cachedIndex].path == path) {
        return cachedIndex;
    }
    // The look ends with the last archive open: most lookups name none, and the table is large.
    int seen = 0;
    for (size_t i = 0; i < slots_.size() && seen < used_; ++i) {
        if (!slots_[i].archive) continue;
        ++seen;
        if (equalIgnoringAsciiCase(slots_[i].path, path)) return static_cast<int>(i);
    }
    return -1;
}

int OpenArchiveTable::findOrOpenArchive(const std::string& path, int cachedIndex, const char* keyText,
                                        bool inMemory) {
    // An archive already open is shared as it is: keyText and inMemory matter only to the call
    // that opens it.
    int index = findOpen(path, cachedIndex);
    if (index >= 0) {
        ++slots_[index].uses;
        return index;
    }
    if (used_ >= static_cast<int>(slots_.size())) closeUnusedArchives(false);
    if (used_ >= static_cast<int>(slots_.size())) {
        // Only an archive that is there is one that could not be opened for want of a slot.
        return platform::existsInGameFolder(path) && platform::fileExists(path) ? ArchiveTableFull : -1;
    }
    std::unique_ptr<ArchiveFile> archive = ArchiveFile::open(path, keyText, inMemory);
    if (!archive) return -1;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].archive) continue;
        slots_[i] = {1, std::move(archive), path};
        ++used_;
        return static_cast<int>(i);
    }
    return -1;
}

ArchiveFile* OpenArchiveTable::archiveAt(int index) const {
    if (index < 0 || index >= static_cast<int>(slots_.size())) return nullptr;
    return slots_[index].archive.get();
}

void OpenArchiveTable::dropUse(int index) {
    if (archiveAt(index) != nullptr) --slots_[index].uses;
}

int OpenArchiveTable::useCount(int index) const {
    return archiveAt(index) ? slots_[index].uses : 0;
}

int OpenArchiveTable::closeUnusedArchives(bool all) {
    int seen = 0;
    for (Slot& slot : slots_) {
        if (!slot.archive) continue;
        ++seen;
        if (all || slot.uses <= 0) {
            // Resetting the slot destroys its archive, so pointers obtained from archiveAt become
            // invalid here.
            slot = Slot{};
            --used_;
        }
    }
    return seen;
}

int OpenArchiveTable::preloadArchive(const std::string& path, const char* keyText) {
    // The mutex is not recursive: a thread that already holds lock() must not call this.
    std::lock_guard guard(lock_);
    const int index = findOrOpenArchive(path, -1, keyText, true);
    return index >= 0 ? 0 : index;
}

int OpenArchiveTable::releasePreloadedArchive(const std::string& path) {
    std::lock_guard guard(lock_);
    const int index = findOpen(path, -1);
    if (index >= 0) dropUse(index);
    closeUnusedArchives(false);
    return 0;
}

void OpenArchiveTable::setCapacityForTests(int capacity) {
    std::lock_guard guard(lock_);
    closeUnusedArchives(true);
    // used_ needs no reset, because the closing above has already brought it to 0.
    slots_ = std::vector<Slot>(static_cast<size_t>(capacity > 0 ? capacity : 1));
}
