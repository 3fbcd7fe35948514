#include "platform/audio/ogg_stream_end.h"

#include <ogg/ogg.h>

#include <array>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Page starts looked at per piece of a file read from a byte source.
constexpr int64_t kScanPiece = int64_t{1} << 20;
// The checksums a bounded search may compute: a few milliseconds' worth. An ordinary stream's last page
// is the first one tried.
constexpr int64_t kBoundedChecksumBytes = int64_t{4} << 20;
constexpr int64_t kPageHeader = 27;

// Whether the checksum of the `length` bytes of the page at `page` holds. libogg computes it on a copy of
// the page's header (it writes the checksum there); the body is only read.
bool checksumHolds(const unsigned char* page, int64_t length) {
    const int64_t headerLength = kPageHeader + page[26];
    std::array<unsigned char, kPageHeader + 255> header;
    std::memcpy(header.data(), page, static_cast<size_t>(headerLength));
    ogg_page copy{header.data(), static_cast<long>(headerLength),
                  const_cast<unsigned char*>(page + headerLength), static_cast<long>(length - headerLength)};
    ogg_page_checksum_set(&copy);
    return std::memcmp(header.data() + 22, page + 22, 4) == 0;
}

// What a search may still spend on checksums: a file made of page headers that each claim a long body
// would otherwise cost a checksum of up to a page for every four bytes. A bounded search gives up past
// its share (the search is then left to a whole one, on the sound-file worker); a whole one stops only
// when its reader's stop is set, which it looks at between checksums.
struct ChecksumWork {
    const SoundReader& reader;
    int64_t bytesLeft;  // -1: no limit
    bool givenUp = false;

    bool spend(int64_t bytes) {
        if (reader.stopped() || (bytesLeft >= 0 && bytes > bytesLeft)) givenUp = true;
        if (!givenUp && bytesLeft >= 0) bytesLeft -= bytes;
        return !givenUp;
    }
};

// The length of the page at `page` when a whole page with a checksum that holds starts there (`available`
// bytes follow it in the file), else 0.
int64_t wholePageLength(const unsigned char* page, int64_t available, ChecksumWork& work) {
    if (available < kPageHeader || std::memcmp(page, "OggS", 4) != 0) return 0;
    const int segments = page[26];
    if (available < kPageHeader + segments) return 0;
    int64_t length = kPageHeader + segments;
    for (int i = 0; i < segments; ++i) length += page[kPageHeader + i];
    if (length > available || !work.spend(length)) return 0;
    return checksumHolds(page, length) ? length : 0;
}

// The end (an offset of `bytes`) of the page that starts last at an offset in [from, to) of `bytes`, which
// holds `available` bytes; -1 when none does or the work gave up.
int64_t lastPageEndIn(const unsigned char* bytes, int64_t available, int64_t from, int64_t to,
                      ChecksumWork& work) {
    to = std::min(to, available - kPageHeader + 1);
    while (to > from && !work.givenUp) {
        const void* found = memrchr(bytes + from, 'O', static_cast<size_t>(to - from));
        if (found == nullptr) return -1;
        const int64_t at = static_cast<const unsigned char*>(found) - bytes;
        if (const int64_t length = wholePageLength(bytes + at, available - at, work); length > 0)
            return at + length;
        to = at;
    }
    return -1;
}

}  // namespace

int64_t findOggStreamEnd(SoundReader& reader, int64_t tail) {
    const int64_t size = reader.size;
    const int64_t lowest = tail < 0 ? 0 : std::max<int64_t>(0, size - tail);
    // Backwards a piece at a time: the starts in [low, high), with the longest page that may follow.
    std::vector<unsigned char> piece;
    ChecksumWork work{reader, tail < 0 ? -1 : kBoundedChecksumBytes};
    for (int64_t high = size; high > lowest && !work.givenUp;) {
        if (reader.stopped()) return -1;
        const int64_t low = std::max(lowest, high - kScanPiece);
        if (reader.data != nullptr) {
            if (const int64_t end = lastPageEndIn(reader.data + reader.begin, size, low, high, work);
                end >= 0)
                return end;
            high = low;
            continue;
        }
        const int64_t length = std::min(size, high + kLongestOggPage) - low;
        piece.resize(static_cast<size_t>(length));
        if (reader.seek(low, SEEK_SET) != low ||
            reader.read(piece.data(), piece.size()) != static_cast<size_t>(length))
            return -1;
        if (const int64_t end = lastPageEndIn(piece.data(), length, 0, high - low, work); end >= 0)
            return low + end;
        high = low;
    }
    return -1;
}

}  // namespace platform
