#include "data/archive_stream.h"

#include <cstring>
#include <new>
#include <vector>

#include "data/huffman_codec.h"
#include "data/lz_codec.h"

namespace {

std::unique_ptr<uint8_t[]> allocate(uint64_t size) {
    if (size > SIZE_MAX) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
}

// Undoes the Huffman layer of a layer input of `size` bytes into out. With a partial span the stream
// decodes to the first and last span KB; the middle follows the H coded bytes unchanged.
bool decodeHuffmanLayer(const uint8_t* stored, size_t storedSize, uint64_t huffmanSize, uint8_t spanKb,
                        uint64_t size, uint8_t* out) {
    if (huffmanSize > storedSize) return false;
    if (!huffmanSpanIsPartial(spanKb, size)) {
        return huffmanDecode(stored, huffmanSize, out, size) == static_cast<int64_t>(size);
    }
    const uint64_t span = uint64_t{spanKb} * 1024;
    if (huffmanDecode(stored, huffmanSize, out, size) != static_cast<int64_t>(2 * span)) return false;
    const uint64_t middle = size - 2 * span;
    if (storedSize - huffmanSize < middle) return false;
    std::memmove(out + size - span, out + span, span);
    std::memcpy(out + span, stored + huffmanSize, middle);
    return true;
}

}  // namespace

bool decodeArchiveEntryData(const ArchiveFileEntry& e, uint8_t spanKb, const uint8_t* stored,
                            size_t storedSize, uint8_t* out) {
    const uint64_t size = e.dataSize;
    if (e.hasLz() && !e.hasHuffman()) {
        return e.lzSize <= storedSize && lzDecode(stored, e.lzSize, out, size) == static_cast<int64_t>(size);
    }
    if (!e.hasLz()) return decodeHuffmanLayer(stored, storedSize, e.huffmanSize, spanKb, size, out);
    std::unique_ptr<uint8_t[]> work = allocate(e.lzSize);
    if (!work || !decodeHuffmanLayer(stored, storedSize, e.huffmanSize, spanKb, e.lzSize, work.get()))
        return false;
    return lzDecode(work.get(), e.lzSize, out, size) == static_cast<int64_t>(size);
}

std::unique_ptr<ArchiveStream> ArchiveStream::open(const ArchiveFile& archive, std::string_view innerPath,
                                                   int64_t maxDecodedBytes) {
    ArchiveEntryRef ref;
    if (!archive.findEntry(innerPath, ref)) return nullptr;
    std::unique_ptr<ArchiveStream> stream(new ArchiveStream());
    stream->archive_ = &archive;
    stream->entry_ = archive.fileEntry(ref.entryOffset);
    if (archive.storedBytesScrambled()) {
        stream->key_ = deriveArchiveKey(archive.entryKeyText(ref));
        stream->unscramble_ = true;
    }
    const ArchiveFileEntry& e = stream->entry_;
    // The declared size decides before anything is allocated: an entry larger than the caller accepts
    // stays undecoded, so a small archive that declares gigabytes costs nothing.
    const bool wanted = maxDecodedBytes >= 0 && e.dataSize <= static_cast<uint64_t>(maxDecodedBytes);
    if (stream->compressed() && e.dataSize > 0 && wanted && !stream->decode()) return nullptr;
    return stream;
}

bool ArchiveStream::decode() {
    const uint8_t span = archive_->header().huffmanSpanKb;
    // An LZ stream spends at most two bytes on each byte it decodes to (an escape byte written twice)
    // besides its header; a longer one is damaged, and is refused before its buffers are made.
    if (entry_.hasLz() && entry_.lzSize > 2 * entry_.dataSize + LzHeaderSize) return false;
    const uint64_t run = archiveStoredRunSize(entry_, span);
    std::unique_ptr<uint8_t[]> stored = allocate(run);
    std::unique_ptr<uint8_t[]> decoded = allocate(entry_.dataSize);
    if (!stored || !decoded) return false;
    if (!archive_->readStored(entry_.dataOffset, stored.get(), run)) return false;
    if (unscramble_) xorArchiveBytes(stored.get(), run, entry_.dataSize, key_);
    if (!decodeArchiveEntryData(entry_, span, stored.get(), run, decoded.get())) return false;
    decoded_ = std::move(decoded);
    return true;
}

size_t ArchiveStream::read(void* buffer, size_t count) {
    if (position_ >= entry_.dataSize) {
        endFlag_ = true;
        return 0;
    }
    if (count > entry_.dataSize - position_) count = static_cast<size_t>(entry_.dataSize - position_);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (compressed()) {
        if (!decoded_) return 0;  // left undecoded: larger than its caller accepts
        std::memcpy(out, decoded_.get() + position_, count);
    } else {
        if (!archive_->readStored(entry_.dataOffset + position_, out, count)) return 0;
        if (unscramble_) xorArchiveBytes(out, count, entry_.dataSize + position_, key_);
    }
    position_ += count;
    return count;
}

int ArchiveStream::seek(int64_t offset, int origin) {
    int64_t base = 0;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = static_cast<int64_t>(position_);
            break;
        case 2:
            base = static_cast<int64_t>(entry_.dataSize);
            break;
        default:
            return -1;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
    if (target < 0) target = 0;
    if (static_cast<uint64_t>(target) > entry_.dataSize) target = static_cast<int64_t>(entry_.dataSize);
    position_ = static_cast<uint64_t>(target);
    endFlag_ = false;
    return 0;
}
