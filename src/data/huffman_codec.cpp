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

// The decoding tables resolve the next TableBits bits of the data at once. `single` gives, for every
// index, the node its low bits reach from the root (a leaf when its code fits, else the node after
// TableBits bits) and the bits that took. `pair` packs, per index, up to two whole codes: the first
// symbol in bits 0-7, a second one in bits 8-15, the bits both take in bits 16-23 and the count of
// symbols in bits 24-25; a count of 0 marks a code longer than the table, whose node `single` holds.
constexpr unsigned TableBits = 11;
constexpr uint32_t TableMask = (1u << TableBits) - 1;

struct SingleEntry {
    int16_t node;
    uint8_t bits;
};

struct DecodeTables {
    SingleEntry single[1u << TableBits];
    uint32_t pair[1u << TableBits];
};

// Fills the single-code entries under `node`, reached by `depth` bits equal to the low bits of `code`.
void fillSingle(const HuffmanTree& tree, SingleEntry* single, int node, unsigned depth, uint32_t code) {
    if (node < HuffmanSymbolCount || depth == TableBits) {
        for (uint32_t index = code; index <= TableMask; index += 1u << depth)
            single[index] = {static_cast<int16_t>(node), static_cast<uint8_t>(depth)};
        return;
    }
    fillSingle(tree, single, tree.child[node][0], depth + 1, code);
    fillSingle(tree, single, tree.child[node][1], depth + 1, code | (1u << depth));
}

void buildTables(const HuffmanTree& tree, DecodeTables& tables) {
    fillSingle(tree, tables.single, HuffmanRootNode, 0, 0);
    for (uint32_t index = 0; index <= TableMask; ++index) {
        const SingleEntry first = tables.single[index];
        if (first.node >= HuffmanSymbolCount) {
            tables.pair[index] = 0;
            continue;
        }
        // The bits after the first code are known up to the table's width; a second code counts only
        // when it lies wholly inside them.
        const SingleEntry second = tables.single[index >> first.bits];
        const bool two = second.node < HuffmanSymbolCount && second.bits <= TableBits - first.bits;
        tables.pair[index] = static_cast<uint32_t>(first.node) |
                             (two ? static_cast<uint32_t>(second.node) << 8 : 0) |
                             static_cast<uint32_t>(first.bits + (two ? second.bits : 0)) << 16 |
                             (two ? 2u : 1u) << 24;
    }
}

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
    DecodeTables tables;
    buildTables(tree, tables);

    const size_t dataStart = header.wholeBytesUsed();
    const uint8_t* data = src + dataStart;
    const size_t dataBytes = srcSize - dataStart;

    // Bit buffer, least significant bit first, holding `buffered` bits. Bytes past the end of the data
    // read as zero; the count of bits taken is checked once at the end, so a stream whose codes run
    // past its end is rejected.
    uint64_t buffer = 0;
    unsigned buffered = 0;
    size_t nextByte = 0;
    // Tops the buffer up to at least 56 bits. While eight bytes remain one unaligned load does it: the
    // bytes it places beyond the whole ones counted are placed again, equal, by the next load.
    auto refill = [&] {
        if (nextByte + 8 <= dataBytes) {
            uint64_t word;
            std::memcpy(&word, data + nextByte, 8);
            buffer |= le64toh(word) << buffered;
            nextByte += (63 - buffered) >> 3;
            buffered |= 56;
            return;
        }
        while (buffered <= 56) {
            const uint64_t byte = nextByte < dataBytes ? data[nextByte] : 0;
            ++nextByte;
            buffer |= byte << buffered;
            buffered += 8;
        }
    };
    // A code longer than the table: from the node after the table's bits on, bit by bit.
    auto longCode = [&](uint32_t index) {
        int node = tables.single[index].node;
        buffer >>= TableBits;
        buffered -= TableBits;
        while (node >= HuffmanSymbolCount) {
            if (buffered == 0) refill();
            node = tree.child[node][buffer & 1];
            buffer >>= 1;
            --buffered;
        }
        return static_cast<uint8_t>(node);
    };

    uint64_t out = 0;
    // Four lookups of up to two symbols per refill: 4 x 11 bits fit the 56 buffered. Each lookup stores
    // two bytes, the second overwritten next when the lookup held one symbol, so eight bytes of room.
    constexpr int LookupsPerRefill = 4;
    while (out + 2 * LookupsPerRefill <= decodedSize) {
        refill();
        for (int k = 0; k < LookupsPerRefill; ++k) {
            const uint32_t index = static_cast<uint32_t>(buffer) & TableMask;
            const uint32_t entry = tables.pair[index];
            if (entry == 0) [[unlikely]] {
                dst[out++] = longCode(index);
                break;  // the long code may have used the bits the other lookups counted on
            }
            const unsigned bits = (entry >> 16) & 0xFF;
            buffer >>= bits;
            buffered -= bits;
            dst[out] = static_cast<uint8_t>(entry);
            dst[out + 1] = static_cast<uint8_t>(entry >> 8);
            out += entry >> 24;
        }
    }
    // The last few bytes one symbol at a time.
    while (out < decodedSize) {
        if (buffered < TableBits) refill();
        const uint32_t index = static_cast<uint32_t>(buffer) & TableMask;
        const SingleEntry entry = tables.single[index];
        if (entry.node >= HuffmanSymbolCount) {
            dst[out++] = longCode(index);
            continue;
        }
        buffer >>= entry.bits;
        buffered -= entry.bits;
        dst[out++] = static_cast<uint8_t>(entry.node);
    }
    const uint64_t bitsTaken = uint64_t{nextByte} * 8 - buffered;
    if (bitsTaken > uint64_t{dataBytes} * 8) return -1;
    return static_cast<int64_t>(decodedSize);
}
