#pragma once
// One open ".zelk" archive: its header, its decoded table block and the way to its entry data, either
// one read-only file descriptor (read with positioned reads, so any number of entry streams share it)
// or the whole file loaded into memory with its scrambling already removed.
//
// Opening checks the whole table once: every offset and size of the header, the folders and the file
// entries is checked against the table block and the file size, and the folder tree is walked from the
// root so that a folder reached twice (a cycle) makes the archive damaged. Later lookups rely on that.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive_format.h"

// Where an entry sits: its file entry and the folder that lists it, as offsets in their tables.
struct ArchiveEntryRef {
    uint64_t entryOffset = 0;   // in the file table
    uint64_t folderOffset = 0;  // in the folder table
};

class ArchiveFile {
  public:
    // Opens the archive at the disk path. keyText null or empty-and-unset uses the default key text;
    // at most 63 bytes of it are used. With inMemory the file is read whole and closed. Null when the
    // file is missing, not a regular file, not a version-8 archive, damaged or cannot be read.
    static std::unique_ptr<ArchiveFile> open(const std::string& path, const char* keyText, bool inMemory);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    const ArchiveHeader& header() const { return header_; }
    const std::string& path() const { return path_; }
    int codePage() const { return codePage_; }
    bool scrambled() const { return scrambled_; }
    bool inMemory() const { return inMemory_; }
    const std::string& keyText() const { return keyText_; }
    const ArchiveKey& key() const { return key_; }

    ArchiveFileEntry fileEntry(uint64_t entryOffset) const;
    ArchiveFolderEntry folderEntry(uint64_t folderOffset) const;
    // The search form and the stored form of a name, without their padding.
    std::string_view nameSearchForm(uint64_t nameOffset) const;
    std::string_view nameStored(uint64_t nameOffset) const;

    // Follows the folder part of a path (components in the archive's code page, upper-cased; "" first
    // means the root, "." stays, ".." goes up) from the root. False when a folder is missing or ".."
    // leaves the root.
    bool changeFolder(const std::vector<std::string>& components, uint64_t& folderOffset) const;
    // Finds a file (not a folder) by its path inside the archive, UTF-8 with "/" or "\" separators.
    bool findEntry(std::string_view innerPath, ArchiveEntryRef& out) const;
    // Splits a UTF-8 path inside the archive into upper-cased components in the archive's code page;
    // false when it cannot be converted.
    bool splitPath(std::string_view innerPath, std::vector<std::string>& components) const;

    // The key text of one entry: the archive key text, the entry's name and the names of its folders up
    // to the root (excluded), in search form, cut to 2,040 bytes.
    std::string entryKeyText(const ArchiveEntryRef& ref) const;

    // Copies `count` stored bytes that start `offset` bytes after the data base. The bytes come from the
    // memory image (already unscrambled) or the disk file (still scrambled). False on a read failure.
    bool readStored(uint64_t offset, uint8_t* buffer, size_t count) const;
    // True when readStored gives bytes that still need unscrambling.
    bool storedBytesScrambled() const { return scrambled_ && !inMemory_; }

  private:
    ArchiveFile() = default;
    static std::unique_ptr<ArchiveFile> openOrNull(const std::string& path, const char* keyText,
                                                   bool inMemory);
    bool loadTable(const uint8_t* headerBytes);
    bool readFile(uint64_t offset, uint8_t* buffer, size_t count) const;
    bool validateTree();
    bool validateName(uint64_t nameOffset) const;
    bool validateFileData(const ArchiveFileEntry& entry) const;
    void unscrambleImage();

    std::string path_;
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    bool inMemory_ = false;
    std::vector<uint8_t> image_;
    ArchiveHeader header_;
    int codePage_ = DefaultArchiveCodePage;
    bool scrambled_ = true;
    std::string keyText_;
    ArchiveKey key_{};
    std::vector<uint8_t> table_;
    // File entries of file kind, reachable from the root (filled by the tree check).
    std::vector<ArchiveEntryRef> files_;
};
