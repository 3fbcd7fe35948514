#pragma once
// The table of open archives. An archive is opened on first use (by the file layer's path resolution,
// or preloaded whole into memory at start-up) and stays open, counted by uses, until
// closeUnusedArchives closes those nobody uses. Opening and closing are serialised by the archive
// lock; reads of an open archive need no lock.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/archive_file.h"

// What findOrOpenArchive and preloadArchive give when the file exists but every slot of the table is
// in use, even after unused archives are closed.
inline constexpr int ArchiveTableFull = -2;

class OpenArchiveTable {
  public:
    static constexpr int DefaultCapacity = 4096;
    explicit OpenArchiveTable(int capacity = DefaultCapacity);

    // Index of the archive at the disk path, opening it when it is not open yet (from disk, or whole
    // into memory with inMemory), with the key text (null: the default key text). The cached index is
    // tried first. Takes one use; -1 when the archive cannot be opened, ArchiveTableFull when the
    // file is there but every slot is in use even after unused archives are closed. Call under
    // lock().
    int findOrOpenArchive(const std::string& path, int cachedIndex, const char* keyText,
                          bool inMemory = false);
    // The archive in a used slot, null otherwise.
    ArchiveFile* archiveAt(int index) const;
    // Drops one use (the archive stays open until closeUnusedArchives).
    void dropUse(int index);
    int useCount(int index) const;
    int usedSlots() const { return used_; }
    int capacity() const { return static_cast<int>(slots_.size()); }
    // Closes every archive whose use count is 0 or less (every archive with all); returns the number of
    // archives seen.
    int closeUnusedArchives(bool all);

    // Opens the archive loaded whole into memory and keeps one use for the caller: 0, -1 on failure,
    // ArchiveTableFull when no slot is left for it.
    int preloadArchive(const std::string& path, const char* keyText);
    // Drops the caller's use of a preloaded archive and closes unused archives; 0, also when the path is
    // not open.
    int releasePreloadedArchive(const std::string& path);

    std::mutex& lock() { return lock_; }

    // Tests give the table fewer slots, so that filling it is cheap; every archive is closed first.
    void setCapacityForTests(int capacity);

  private:
    struct Slot {
        int uses = 0;
        std::unique_ptr<ArchiveFile> archive;
        std::string path;
    };
    int findOpen(const std::string& path, int cachedIndex) const;

    std::vector<Slot> slots_;
    int used_ = 0;
    std::mutex lock_;
};

// The program's table of open archives.
extern OpenArchiveTable g_openArchives;
