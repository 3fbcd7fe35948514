#include "data/huffman_codec.h"

#include <endian.h>

#include <cstring>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

// Reads the header bits, most significant bit first within each byte.
class HeaderBitReader {
  public:
    HeaderBitReader(const uint8_t* data, size_t size) : data_(data), bitCount_(uint64_t{size} * 8) {}

    // Reads `count` bits (at most 64) into value; false when the data ends first.
    bool read(unsigned count, uint64_t& value) {
        if (count > bitCount_ - position_) return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint64_t bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
            value = (value << 1) | bit;
            ++position_;
        }
        return true;
    }
    size_t wholeBytesUsed() const { return static_cast<size_t>((position_ + 7) / 8); }

  private:
    const uint8_t* data_;
    uint64_t bitCount_;
    uint64_t position_ = 0;
};

// One entry of the nine-bit lookup table: the node those bits reach and how many bits that took.
struct FastEntry {
    int16_t node;
    uint8_t bits;
};

constexpr unsigned FastBits = 9;

}  // namespace

void buildHuffmanTree(const std::array<uint16_t, HuffmanSymbolCount>& weights, HuffmanTree& tree) {
    for (int i = 0; i < HuffmanNodeCount; ++i) {
        tree.weight[i] = i < HuffmanSymbolCount ? weights[i] : 0;
        tree.parent[i] = -1;
        tree.child[i] = {-1, -1};
        tree.bitFromParent[i] = 0;
    }
    // The parentless nodes ordered by (weight, node number): the two smallest entries are the two picks,
    // the lower-numbered node first among equal weights.
    using Key = std::pair<int64_t, int>;
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> free;
    for (int i = 0; i < HuffmanSymbolCount; ++i) free.push({tree.weight[i], i});
    for (int made = HuffmanSymbolCount; made < HuffmanNodeCount; ++made) {
        const int first = free.top().second;
        free.pop();
        const int second = free.top().second;
        free.pop();
        tree.weight[made] = tree.weight[first] + tree.weight[second];
        tree.child[made] = {static_cast<int16_t>(first), static_cast<int16_t>(second)};
        tree.parent[first] = static_cast<int16_t>(made);
        tree.parent[second] = static_cast<int16_t>(made);
        tree.bitFromParent[first] = 0;
        tree.bitFromParent[second] = 1;
        free.push({tree.weight[made], made});
    }
}

int64_t huffmanDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    if (src == nullptr) return -1;
    HeaderBitReader header(src, srcSize);
    uint64_t width = 0;
    uint64_t decodedSize = 0;
    if (!header.read(6, width) || !header.read(static_cast<unsigned>(width) + 1, decodedSize)) return -1;
    if (dst == nullptr) return decodedSize > INT64_MAX ? -1 : static_cast<int64_t>(decodedSize);
    if (decodedSize > dstSize) return -1;

    uint64_t codedSize = 0;
    if (!header.read(6, width) || !header.read(static_cast<unsigned>(width) + 1, codedSize)) return -1;
    std::array<uint16_t, HuffmanSymbolCount> weights{};
    uint16_t previous = 0;
    for (int i = 0; i < HuffmanSymbolCount; ++i) {
        uint64_t k = 0;
        uint64_t sign = 0;
        uint64_t value = 0;
        if (!header.read(3, k) || !header.read(1, sign) ||
            !header.read((static_cast<unsigned>(k) + 1) * 2, value)) {
            return -1;
        }
        const uint16_t v = static_cast<uint16_t>(value);
        if (i == 0) {
            weights[i] = v;
        } else {
            weights[i] = static_cast<uint16_t>(sign ? previous - v : previous + v);
        }
        previous = weights[i];
    }

    HuffmanTree tree;
    buildHuffmanTree(weights, tree);

    // The nine-bit table: for every index, walk from the root taking bit 0 of the index first.
    FastEntry fast[1u << FastBits];
    for (unsigned index = 0; index < (1u << FastBits); ++index) {
        int node = HuffmanRootNode;
        unsigned bits = 0;
        while (node >= HuffmanSymbolCount && bits < FastBits) {
            node = tree.child[node][(index >> bits) & 1];
            ++bits;
        }
        fast[index] = {static_cast<int16_t>(node), static_cast<uint8_t>(bits)};
    }

    const size_t dataStart = header.wholeBytesUsed();
    const uint8_t* data = src + dataStart;
    const size_t dataBytes = srcSize - dataStart;

    // Bit buffer, least significant bit first. Bytes past the end of the data read as zero; the count
    // of bits taken is checked once at the end, so a stream whose codes run past its end is rejected.
    uint64_t buffer = 0;
    unsigned buffered = 0;
    size_t nextByte = 0;
    auto refill = [&] {
        if (nextByte + 8 <= dataBytes) {
            uint64_t word;
            std::memcpy(&word, data + nextByte, 8);
            word = le64toh(word);
            const unsigned take = (63 - buffered) / 8;
            buffer |= (word & ((uint64_t{1} << (take * 8)) - 1)) << buffered;
            buffered += take * 8;
            nextByte += take;
            return;
        }
        while (buffered <= 56) {
            const uint64_t byte = nextByte < dataBytes ? data[nextByte] : 0;
            ++nextByte;
            buffer |= byte << buffered;
            buffered += 8;
        }
    };

    uint64_t out = 0;
    while (out < decodedSize) {
        refill();
        // Nine buffered bits are enough for one table lookup; longer codes go on bit by bit.
        while (buffered >= FastBits && out < decodedSize) {
            const FastEntry entry = fast[buffer & ((1u << FastBits) - 1)];
            buffer >>= entry.bits;
            buffered -= entry.bits;
            int node = entry.node;
            while (node >= HuffmanSymbolCount) {
                if (buffered == 0) refill();
                node = tree.child[node][buffer & 1];
                buffer >>= 1;
                --buffered;
            }
            dst[out++] = static_cast<uint8_t>(node);
        }
    }
    const uint64_t bitsTaken = uint64_t{nextByte} * 8 - buffered;
    if (bitsTaken > uint64_t{dataBytes} * 8) return -1;
    return static_cast<int64_t>(decodedSize);
}
