#include "platform/audio/ogg_stream_end.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Page starts looked at per piece of the file.
constexpr int64_t kScanPiece = int64_t{1} << 20;
constexpr int64_t kPageHeader = 27;
// Where a page's header keeps its checksum (little-endian).
constexpr int64_t kChecksumAt = 22;
// What the direct checksums of one piece may cost, per byte of the piece, before its search turns to the
// linear method. An ordinary stream's last page is the first start tried, and costs one page.
constexpr int64_t kDirectWorkPerByte = 2;
// What one start costs the linear method, counted as bytes checksummed: a few table look-ups and one
// product of polynomials.
constexpr int64_t kLinearStartWork = 32;
// Starts looked at between two looks at the reader's stop.
constexpr int kStartsBetweenStopLooks = 1024;

// The length of the page claimed at `page` (its header, lacing values and the body they count) when it
// lies whole in the `available` bytes from there, else 0; the lacing values are summed one by one.
int64_t claimedPageLength(const unsigned char* page, int64_t available) {
    const int segments = page[26];
    if (available < kPageHeader + segments) return 0;
    int64_t length = kPageHeader + segments;
    for (int i = 0; i < segments; ++i) length += page[kPageHeader + i];
    return length <= available ? length : 0;
}

// Whether the checksum of the `length` bytes of the page at `page` holds. libogg computes it on a copy of
// the page's header (it writes the checksum there); the body is only read.
bool checksumHolds(const unsigned char* page, int64_t length) {
    const int64_t headerLength = kPageHeader + page[26];
    std::array<unsigned char, kPageHeader + 255> header;
    std::memcpy(header.data(), page, static_cast<size_t>(headerLength));
    ogg_page copy{header.data(), static_cast<long>(headerLength),
                  const_cast<unsigned char*>(page + headerLength), static_cast<long>(length - headerLength)};
    ogg_page_checksum_set(&copy);
    return std::memcmp(header.data() + kChecksumAt, page + kChecksumAt, 4) == 0;
}

// The last 'O' among the `to` bytes at `bytes`, or -1: memrchr over windows that grow back from `to`, so
// that each call looks at about as many bytes as it passes over (a checked build's memrchr first checks
// its whole range, which over a whole piece for every start would cost the square of the piece).
int64_t lastOggSLetter(const unsigned char* bytes, int64_t to) {
    for (int64_t window = 64; to > 0; window = std::min<int64_t>(2 * window, 64 * 1024)) {
        const int64_t from = std::max<int64_t>(0, to - window);
        if (const void* found = memrchr(bytes + from, 'O', static_cast<size_t>(to - from)))
            return static_cast<const unsigned char*>(found) - bytes;
        to = from;
    }
    return -1;
}

// The arithmetic of the pages' checksum. The checksum of bytes is the remainder of their polynomial
// over GF(2) (the first byte's high bit the highest term) times x^32, modulo G = x^32 + 0x04c11db7: no
// reflection, no initial value, no final xor. So it is linear: with P(i) the checksum of the first i
// bytes, the checksum of bytes [a, b) is P(b) + P(a) x^(8(b-a)) mod G, and a page's checksum costs a few
// table look-ups and one product, whatever its length.
class OggChecksum {
  public:
    OggChecksum() {
        for (int part = 0; part < 4; ++part)
            for (uint32_t byte = 0; byte < 256; ++byte)
                high_[part][byte] = timesXPower(byte << 24, 8 + 8 * part);
        zeroBytes_.resize(static_cast<size_t>(kLongestOggPage) + 1);
        zeroBytes_[0] = 1;
        for (size_t n = 1; n < zeroBytes_.size(); ++n) zeroBytes_[n] = step(zeroBytes_[n - 1], 0);
        for (int part = 0; part < 4; ++part)
            for (uint32_t byte = 0; byte < 256; ++byte)
                afterHeader_[part][byte] = multiply(byte << (8 * part), zeroBytes_[kChecksumAt + 4]);
    }

    // The checksum of bytes that have checksum `crc`, followed by `byte`.
    uint32_t step(uint32_t crc, unsigned char byte) const {
        return (crc << 8) ^ high_[0][(crc >> 24) ^ byte];
    }
    // The checksums and the sums of the first 0 to `count` bytes at `bytes`, into `crcs` and `sums`
    // (`count` + 1 of each; one loop, whose sums fill the wait for each look-up).
    void prefixes(const unsigned char* bytes, size_t count, uint32_t* crcs, uint32_t* sums) const {
        const uint32_t* table = high_[0];
        uint32_t crc = 0;
        uint32_t sum = 0;
        crcs[0] = 0;
        sums[0] = 0;
        for (size_t i = 0; i < count; ++i) {
            crcs[i + 1] = crc = (crc << 8) ^ table[(crc >> 24) ^ bytes[i]];
            sums[i + 1] = sum += bytes[i];
        }
    }
    // The checksum of four bytes, the first in the high bits of `bytes`.
    uint32_t ofFourBytes(uint32_t bytes) const { return timesX32(bytes); }
    // The checksum of bytes that have checksum `crc`, followed by `count` zeros (at most a page's worth).
    uint32_t afterZeros(uint32_t crc, int64_t count) const {
        return multiply(crc, zeroBytes_[static_cast<size_t>(count)]);
    }
    // The same after the 26 bytes of a page's header up to its lacing count: a product by a constant,
    // from tables.
    uint32_t afterHeaderZeros(uint32_t crc) const {
        return afterHeader_[0][crc & 0xFF] ^ afterHeader_[1][(crc >> 8) & 0xFF] ^
               afterHeader_[2][(crc >> 16) & 0xFF] ^ afterHeader_[3][crc >> 24];
    }

  private:
    static constexpr uint32_t kPolynomial = 0x04c11db7;

    static uint32_t timesXPower(uint32_t value, int power) {
        for (int i = 0; i < power; ++i) value = (value << 1) ^ ((value >> 31) != 0 ? kPolynomial : 0);
        return value;
    }
    // value x^32 mod G, from tables.
    uint32_t timesX32(uint32_t value) const {
        return high_[3][value >> 24] ^ high_[2][(value >> 16) & 0xFF] ^ high_[1][(value >> 8) & 0xFF] ^
               high_[0][value & 0xFF];
    }
    // a b mod G: the product without reduction, four bits of `a` at a time (terms that do not wait for
    // each other), then its high 32 bits reduced from tables. Plain arrays: a build without
    // optimisation runs this for every start of a hostile tail.
    uint32_t multiply(uint32_t a, uint32_t b) const {
        uint64_t multiples[16];
        multiples[0] = 0;
        multiples[1] = b;
        for (int i = 2; i < 16; i += 2) {
            multiples[i] = multiples[i / 2] << 1;
            multiples[i + 1] = multiples[i] ^ b;
        }
        const uint64_t product = (multiples[a >> 28] << 28) ^ (multiples[(a >> 24) & 0xF] << 24) ^
                                 (multiples[(a >> 20) & 0xF] << 20) ^ (multiples[(a >> 16) & 0xF] << 16) ^
                                 (multiples[(a >> 12) & 0xF] << 12) ^ (multiples[(a >> 8) & 0xF] << 8) ^
                                 (multiples[(a >> 4) & 0xF] << 4) ^ multiples[a & 0xF];
        return static_cast<uint32_t>(product) ^ timesX32(static_cast<uint32_t>(product >> 32));
    }

    uint32_t high_[4][256];            // byte x^(32 + 8 part) mod G: part 0 is one byte's step
    std::vector<uint32_t> zeroBytes_;  // x^(8n) mod G, for n up to a page's length
    uint32_t afterHeader_[4][256];     // byte x^(8 part + 8 * 26) mod G
};

// Built once, by the first search that needs it.
const OggChecksum& oggChecksum() {
    static const OggChecksum checksum;
    return checksum;
}

// The search among the page starts of one piece of the file at a time, from its last start backwards.
// Each start is first tried directly: its lacing values summed and its page checksummed. A piece whose
// direct tries have cost more than a small multiple of its size (a tail of page headers that each claim
// a long body would cost a checksum of up to a page for every four bytes) turns to the linear method:
// prefix checksums and prefix sums over the piece, built once, make each further start cost the same
// few operations whatever the page it claims. Both give the same answer.
class PieceSearch {
  public:
    PieceSearch(const SoundReader& reader, OggEndSearchCost* cost) : reader_(reader), cost_(cost) {}

    // The end (an offset of `bytes`) of the page that starts last in [0, to) of the `length` bytes at
    // `bytes`; -1 when none does or the reader's stop was seen (then stopped() tells).
    int64_t lastPageEnd(const unsigned char* bytes, int64_t length, int64_t to) {
        bytes_ = bytes;
        length_ = length;
        linear_ = false;
        directWork_ = 0;
        if (cost_ != nullptr) cost_->bytesLookedAt += length;
        to = std::min(to, length - kPageHeader + 1);
        for (int starts = 1; to > 0; ++starts) {
            if (starts % kStartsBetweenStopLooks == 0 && reader_.stopped()) {
                stopped_ = true;
                return -1;
            }
            const int64_t at = lastOggSLetter(bytes, to);
            if (at < 0) return -1;
            if (std::memcmp(bytes + at, "OggS", 4) == 0) {
                if (const int64_t pageLength = wholePageLength(at); pageLength > 0) return at + pageLength;
                if (stopped_) return -1;
            }
            to = at;
        }
        return -1;
    }

    bool stopped() const { return stopped_; }

  private:
    // The length of the page at `at` when a whole page with a checksum that holds starts there, else 0.
    int64_t wholePageLength(int64_t at) {
        const unsigned char* page = bytes_ + at;
        const int64_t available = length_ - at;
        const int segments = page[26];
        if (available < kPageHeader + segments) return 0;
        if (!linear_) {
            if (!spendDirect(segments)) return linearPageLength(at);
            const int64_t length = claimedPageLength(page, available);
            if (length == 0) return 0;
            if (!spendDirect(length)) return linearPageLength(at);
            return checksumHolds(page, length) ? length : 0;
        }
        return linearPageLength(at);
    }

    // Takes `bytes` of direct work from the piece's share; false when they do not fit.
    bool spendDirect(int64_t bytes) {
        if (directWork_ + bytes > kDirectWorkPerByte * length_) return false;
        directWork_ += bytes;
        if (cost_ != nullptr) cost_->work += bytes;
        return true;
    }

    int64_t linearPageLength(int64_t at) {
        if (!linear_ && !beginLinear()) return 0;
        if (cost_ != nullptr) cost_->work += kLinearStartWork;
        const unsigned char* page = bytes_ + at;
        const int segments = page[26];
        const size_t lacing = static_cast<size_t>(at + kPageHeader);
        const int64_t length =
            kPageHeader + segments + (sums_[lacing + static_cast<size_t>(segments)] - sums_[lacing]);
        if (length > length_ - at) return 0;
        // The page's checksum is computed with its checksum field zeroed: the header's first 26 bytes
        // count as those with the field's 4 bytes taken off, the rest as they stand.
        const OggChecksum& checksum = oggChecksum();
        const uint32_t field =
            checksum.ofFourBytes(uint32_t{page[kChecksumAt]} << 24 | uint32_t{page[kChecksumAt + 1]} << 16 |
                                 uint32_t{page[kChecksumAt + 2]} << 8 | page[kChecksumAt + 3]);
        const uint32_t header = checksum.afterHeaderZeros(crcs_[static_cast<size_t>(at)]) ^ field;
        const uint32_t computed =
            crcs_[static_cast<size_t>(at + length)] ^ checksum.afterZeros(header, length - kChecksumAt - 4);
        const uint32_t stored = uint32_t{page[kChecksumAt]} | uint32_t{page[kChecksumAt + 1]} << 8 |
                                uint32_t{page[kChecksumAt + 2]} << 16 | uint32_t{page[kChecksumAt + 3]} << 24;
        return computed == stored ? length : 0;
    }

    // Builds the prefix checksums and sums of the piece; false when the reader's stop was seen first.
    bool beginLinear() {
        if (reader_.stopped()) {
            stopped_ = true;
            return false;
        }
        const OggChecksum& checksum = oggChecksum();
        const size_t n = static_cast<size_t>(length_);
        crcs_.resize(n + 1);
        sums_.resize(n + 1);
        checksum.prefixes(bytes_, n, crcs_.data(), sums_.data());
        if (cost_ != nullptr) cost_->work += 2 * length_;
        linear_ = true;
        return true;
    }

    const SoundReader& reader_;
    OggEndSearchCost* cost_;
    const unsigned char* bytes_ = nullptr;
    int64_t length_ = 0;
    bool linear_ = false;
    bool stopped_ = false;
    int64_t directWork_ = 0;
    // Over the piece: crcs_[i] is the checksum of its first i bytes, sums_[i] their sum (a piece's bytes
    // sum to less than 2^32).
    std::vector<uint32_t> crcs_;
    std::vector<uint32_t> sums_;
};

}  // namespace

int64_t oggPageLength(const unsigned char* page, int64_t available) {
    if (available < kPageHeader || std::memcmp(page, "OggS", 4) != 0) return 0;
    const int64_t length = claimedPageLength(page, available);
    return length > 0 && checksumHolds(page, length) ? length : 0;
}

int64_t findOggStreamEnd(SoundReader& reader, int64_t tail, OggEndSearchCost* cost) {
    const int64_t size = reader.size;
    const int64_t lowest = tail < 0 ? 0 : std::max<int64_t>(0, size - tail);
    // Backwards a piece at a time: the starts in [low, high), with the longest page that may follow.
    std::vector<unsigned char> piece;
    PieceSearch search(reader, cost);
    for (int64_t high = size; high > lowest;) {
        if (reader.stopped()) return -1;
        const int64_t low = std::max(lowest, high - kScanPiece);
        const int64_t length = std::min(size, high + kLongestOggPage) - low;
        const unsigned char* bytes = nullptr;
        if (reader.data != nullptr) {
            bytes = reader.data + reader.begin + low;
        } else {
            piece.resize(static_cast<size_t>(length));
            if (reader.seek(low, SEEK_SET) != low ||
                reader.read(piece.data(), piece.size()) != static_cast<size_t>(length))
                return -1;
            bytes = piece.data();
        }
        if (const int64_t end = search.lastPageEnd(bytes, length, high - low); end >= 0) return low + end;
        if (search.stopped()) return -1;
        high = low;
    }
    return -1;
}

}  // namespace platform
