#pragma once
// Reading one archive entry. A compressed entry is decoded whole when it is opened, so reads are plain
// copies; a plain entry is read on demand from the archive's file (unscrambled per read) or its memory
// image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "data/archive_file.h"
#include "data/file_size_limits.h"

class ArchiveStream {
  public:
    // Opens the file entry at the path inside the archive (UTF-8); null when there is no such file or
    // its data is damaged or cannot be read. The archive must outlive the stream.
    //
    // A compressed entry is decoded at open only when its declared size is at most maxDecodedBytes,
    // the most the caller accepts from the file; nothing is allocated for it before that check. A
    // larger one opens undecoded: its size is known (so the caller can refuse it) and reads give
    // nothing.
    static std::unique_ptr<ArchiveStream> open(const ArchiveFile& archive, std::string_view innerPath,
                                               int64_t maxDecodedBytes = kMaxAnyDataFileBytes);

    // Copies up to `count` bytes from the read position and advances it; 0 (and the end flag set) at
    // the end of the entry. Fewer bytes than asked only at the end or on a read failure.
    size_t read(void* buffer, size_t count);
    // Moves the read position: origin 0 start, 1 current, 2 end; clamped to the entry. -1 for an unknown
    // origin, else 0. Clears the end flag.
    int seek(int64_t offset, int origin);
    int64_t tell() const { return static_cast<int64_t>(position_); }
    bool atEnd() const { return endFlag_; }
    uint64_t size() const { return entry_.dataSize; }

  private:
    ArchiveStream() = default;
    bool decode();
    bool compressed() const { return entry_.hasLz() || entry_.hasHuffman(); }

    const ArchiveFile* archive_ = nullptr;
    ArchiveFileEntry entry_;
    ArchiveKey key_{};
    bool unscramble_ = false;  // plain reads still need unscrambling
    std::unique_ptr<uint8_t[]> decoded_;  // null for a plain entry, or one left undecoded
    uint64_t position_ = 0;
    bool endFlag_ = false;
};

// Decodes an entry's stored run (already unscrambled) into `out` of entry.dataSize bytes: LZ, Huffman
// (whole or over its first and last span KB, the middle stored as is) or both. False when damaged.
bool decodeArchiveEntryData(const ArchiveFileEntry& entry, uint8_t spanKb, const uint8_t* stored,
                            size_t storedSize, uint8_t* out);
