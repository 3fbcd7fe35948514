/*
 * Encodes bytes into two stream formats in memory. The LZ side writes literals and back
 * references, found through hash chains, behind a header whose two sizes are filled in once the
 * body is complete; the zero-tail variant extends such a stream and fills them in again. The
 * Huffman side turns byte counts into weights, builds the tree from them, and writes sizes and
 * weights as a bit header ahead of the codes. The tree itself is not stored, so the weights
 * written must be those it was built from.
 */
#include "support/archive_encoders.h"

#include <algorithm>
#include <array>

#include "data/huffman_codec.h"
#include "data/lz_codec.h"

namespace {

// Overwrites four bytes in place, lowest first; the vector must already reach at + 4.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Keeps the top 16 bits of the product, so the result fits the 65,536 chain heads of lzEncode.
// Four bytes must be readable at p.
uint32_t hash4(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return (v * 2654435761u) >> 16;
}

unsigned distanceWidth(size_t distanceField) {
    if (distanceField < 0x100) return 1;
    if (distanceField < 0x10000) return 2;
    return 3;
}

// Bytes one back reference costs in the stream.
size_t referenceCost(size_t length, size_t distance) {
    return 2 + ((length - LzMinMatchLength) > 31 ? 1 : 0) + distanceWidth(distance - 1);
}

// Appends a back reference of length (4 to 8,195) and distance (1 to 2^24) to an LZ stream.
void appendReference(std::vector<uint8_t>& out, uint8_t escape, size_t length, size_t distance) {
    const size_t lengthField = length - LzMinMatchLength;
    const size_t distanceField = distance - 1;
    const unsigned width = distanceWidth(distanceField);
    // Low five length bits, a flag for the extra length byte, then two bits of distance width.
    // Length 40 at distance 300 gives the fields 36 and 299, so 4 << 3 | 1 | 4 = 37, followed by
    // the bytes 1, 0x2B and 0x01.
    unsigned control = static_cast<unsigned>((lengthField & 31) << 3) | (width - 1);
    if (lengthField > 31) control |= 4;
    // Stepping over the escape value keeps a reference distinct from a doubled escape, which is
    // how appendLiteral stores that byte.
    if (control >= escape) control += 1;  // never 256: the largest control used is 254
    out.push_back(escape);
    out.push_back(static_cast<uint8_t>(control));
    if (lengthField > 31) out.push_back(static_cast<uint8_t>(lengthField >> 5));
    for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(distanceField >> (8 * i)));
}

void appendLiteral(std::vector<uint8_t>& out, uint8_t escape, uint8_t byte) {
    out.push_back(byte);
    if (byte == escape) out.push_back(escape);
}

// Writes header bits most significant bit first.
class HeaderBitWriter {
  public:
    explicit HeaderBitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void write(unsigned count, uint64_t value) {
        for (unsigned i = count; i-- > 0;) {
            if (bit_ == 0) out_.push_back(0);
            if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }

  private:
    std::vector<uint8_t>& out_;
    // Next free bit of the last byte, counted from the top; at 0 the next bit opens a new byte.
    unsigned bit_ = 0;
};

// Zero counts as one bit; the bound of 64 keeps the shift narrower than the type.
unsigned bitLength(uint64_t v) {
    unsigned n = 1;
    while (n < 64 && (v >> n) != 0) ++n;
    return n;
}

// Smallest k (0 to 7) whose (k + 1) * 2 bits hold the value.
unsigned weightWidthCode(uint64_t v) {
    // 300 needs 9 bits, so k becomes 4 and the field 10 bits wide.
    unsigned k = 0;
    while ((k + 1) * 2 < bitLength(v)) ++k;
    return k;
}

}  // namespace

std::vector<uint8_t> lzEncode(const uint8_t* data, size_t size) {
    std::array<size_t, 256> counts{};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];
    // On a tie the lowest byte value wins. If some value is absent from the data, no literal needs
    // doubling.
    const uint8_t escape =
        static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());

    std::vector<uint8_t> out(LzHeaderSize);
    out.reserve(size + size / 8 + 16);
    out[8] = escape;

    constexpr size_t Window = size_t{1} << 20;
    constexpr int ChainLimit = 48;
    std::vector<int64_t> head(1 << 16, -1);
    std::vector<int64_t> previous(size, -1);
    // Links a position in front of the older ones with the same hash. The last three positions are
    // left out because hash4 would read past the end.
    auto insert = [&](size_t pos) {
        if (pos + 4 > size) return;
        const uint32_t h = hash4(data + pos);
        previous[pos] = head[h];
        head[h] = static_cast<int64_t>(pos);
    };

    size_t pos = 0;
    while (pos < size) {
        size_t bestLength = 0;
        size_t bestDistance = 0;
        if (pos + LzMinMatchLength <= size) {
            const size_t maxLength = std::min(LzMaxMatchLength, size - pos);
            // pos is inserted only after the search, so a distance is at least 1.
            int64_t candidate = head[hash4(data + pos)];
            for (int chain = 0; candidate >= 0 && chain < ChainLimit; ++chain) {
                const size_t from = static_cast<size_t>(candidate);
                // Chains run from newer to older positions, so the rest lies outside the window
                // too.
                if (pos - from > Window) break;
                // A match may run past pos into the bytes it produces itself, which lets a run of
                // one value repeat at distance 1.
                size_t length = 0;
                while (length < maxLength && data[from + length] == data[pos + length]) ++length;
                // On equal lengths the nearer candidate stays, as its distance never takes more
                // bytes.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = pos - from;
                    if (length == maxLength) break;
                }
                candidate = previous[from];
            }
        }
        // Four bytes at distance 200 cost 3 and become a reference; at distance 300 they cost 4,
        // so a literal is written instead.
        if (bestLength >= LzMinMatchLength && referenceCost(bestLength, bestDistance) < bestLength) {
            appendReference(out, escape, bestLength, bestDistance);
            // Positions inside the match are linked too, so that later matches can start there.
            for (size_t i = 0; i < bestLength; ++i) insert(pos + i);
            pos += bestLength;
        } else {
            appendLiteral(out, escape, data[pos]);
            insert(pos);
            ++pos;
        }
    }
    putU32(out, 0, static_cast<uint32_t>(size));
    putU32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> lzEncodeWithZeroTail(const std::vector<uint8_t>& head, uint32_t decodedSize) {
    std::vector<uint8_t> out = lzEncode(head);
    if (decodedSize <= head.size()) return out;
    const uint8_t escape = out[8];
    // The references below copy the byte before them, so one zero must be there first, whatever
    // head ends with.
    appendLiteral(out, escape, 0);
    for (uint64_t left = decodedSize - head.size() - 1; left > 0;) {
        // Reached only when the tail has two to four zeros in all, since the adjustment below
        // leaves either nothing or at least four.
        if (left < LzMinMatchLength) {
            appendLiteral(out, escape, 0);
            --left;
            continue;
        }
        // No run shorter than the shortest reference may be left over for the end.
        size_t length = static_cast<size_t>(std::min<uint64_t>(left, LzMaxMatchLength));
        // With 8,197 left, a full 8,195 would leave 2; taking 8,191 leaves 6.
        if (left - length > 0 && left - length < LzMinMatchLength) length -= LzMinMatchLength;
        appendReference(out, escape, length, 1);
        left -= length;
    }
    putU32(out, 0, decodedSize);
    putU32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

std::vector<uint8_t> huffmanEncodeWithWeights(const uint8_t* data, size_t size,
                                              const uint16_t (&weights)[256]) {
    std::array<uint16_t, HuffmanSymbolCount> w{};
    std::copy(std::begin(weights), std::end(weights), w.begin());
    HuffmanTree tree;
    buildHuffmanTree(w, tree);

    // Code of each leaf, in the order the decoder reads it (the bit nearest the root first).
    std::array<std::vector<uint8_t>, HuffmanSymbolCount> codes;
    size_t codedBits = 0;
    std::array<size_t, 256> counts{};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];
    for (int leaf = 0; leaf < HuffmanSymbolCount; ++leaf) {
        // Climbing from leaf to root yields the bits last first, hence the reversal below.
        for (int node = leaf; node != HuffmanRootNode; node = tree.parent[node]) {
            codes[leaf].push_back(tree.bitFromParent[node]);
        }
        std::reverse(codes[leaf].begin(), codes[leaf].end());
        codedBits += codes[leaf].size() * counts[leaf];
    }
    const size_t codedBytes = (codedBits + 7) / 8;

    std::vector<uint8_t> out;
    HeaderBitWriter header(out);
    // A size is stored as its bit width less one, then its bits: 300 becomes 8 in six bits and 300
    // in nine.
    header.write(6, bitLength(size) - 1);
    header.write(bitLength(size), size);
    header.write(6, bitLength(codedBytes) - 1);
    header.write(bitLength(codedBytes), codedBytes);
    for (int i = 0; i < HuffmanSymbolCount; ++i) {
        // Weights are stored as differences from the one before, with a separate sign. 5 followed
        // by 2 gives -3: k = 0, sign 1 and magnitude 3 in two bits. A magnitude is at most 65,535,
        // so k stays within its three bits.
        const int64_t d = i == 0 ? w[0] : int64_t{w[i]} - int64_t{w[i - 1]};
        const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
        const unsigned k = weightWidthCode(magnitude);
        header.write(3, k);
        header.write(1, d < 0 ? 1 : 0);
        header.write((k + 1) * 2, magnitude);
    }

    // The codes start on a fresh byte; unused bits of the last header byte stay zero.
    const size_t dataStart = out.size();
    out.resize(dataStart + codedBytes, 0);
    size_t bit = 0;
    for (size_t i = 0; i < size; ++i) {
        for (uint8_t b : codes[data[i]]) {
            // Unlike the header, codes fill each byte from its least significant bit.
            if (b) out[dataStart + (bit >> 3)] |= static_cast<uint8_t>(1u << (bit & 7));
            ++bit;
        }
    }
    return out;
}

std::vector<uint8_t> huffmanEncode(const uint8_t* data, size_t size) {
    std::array<uint64_t, 256> counts{};
    uint64_t largest = 0;
    for (size_t i = 0; i < size; ++i) largest = std::max(largest, ++counts[data[i]]);
    uint16_t weights[256];
    for (int i = 0; i < 256; ++i) {
        uint64_t w = counts[i];
        // Scaling maps the largest count to 65,535. With a largest of 131,070, a count of 1 would
        // round down to 0 and is raised to 1.
        if (largest > 0xFFFF) w = counts[i] == 0 ? 0 : std::max<uint64_t>(1, counts[i] * 0xFFFF / largest);
        weights[i] = static_cast<uint16_t>(w);
    }
    return huffmanEncodeWithWeights(data, size, weights);
}
