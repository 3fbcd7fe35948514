// LZ and Huffman layers of packed archives: hand-made streams, round trips through the fixture
// encoders, and damaged streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/huffman_codec.h"
#include "data/lz_codec.h"
#include "support/archive_encoders.h"
#include "support/sample_payloads.h"

namespace {

std::vector<uint8_t> lzStream(uint32_t decodedSize, uint8_t escape, std::vector<uint8_t> codes) {
    std::vector<uint8_t> s(9 + codes.size());
    const uint32_t total = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<uint8_t>(decodedSize >> (8 * i));
        s[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    s[8] = escape;
    std::copy(codes.begin(), codes.end(), s.begin() + 9);
    return s;
}

std::vector<uint8_t> lzDecodeAll(const std::vector<uint8_t>& stream, int64_t* result = nullptr) {
    const int64_t size = lzDecode(stream.data(), stream.size(), nullptr, 0);
    std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
    const int64_t r = lzDecode(stream.data(), stream.size(), out.data(), out.size());
    if (result) *result = r;
    return out;
}

std::vector<uint8_t> huffmanDecodeAll(const std::vector<uint8_t>& stream, int64_t* result = nullptr) {
    const int64_t size = huffmanDecode(stream.data(), stream.size(), nullptr, 0);
    std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
    const int64_t r = huffmanDecode(stream.data(), stream.size(), out.data(), out.size());
    if (result) *result = r;
    return out;
}

TEST(LzDecode, HandMadeStreams) {
    int64_t r = 0;
    // Only the header: nothing to decode.
    EXPECT_TRUE(lzDecodeAll(lzStream(0, 0xAA, {}), &r).empty());
    EXPECT_EQ(r, 0);

    // 'x', then a reference with distance 1 and length 10 (length field 6, one-byte distance 0).
    // Control 6 << 3 = 48 lies below the escape 0xAA and is used as it stands.
    auto out = lzDecodeAll(lzStream(11, 0xAA, {'x', 0xAA, 48, 0}), &r);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(out, std::vector<uint8_t>(11, 'x'));

    // The escape byte reaches the output only as E E.
    out = lzDecodeAll(lzStream(3, 0x10, {'a', 'b', 0x10, 0x10}), &r);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 0x10}));

    // Control 0x11 above escape 0x10 means 0x10: length field 2 (length 6), width 1, distance 2.
    out = lzDecodeAll(lzStream(8, 0x10, {'a', 'b', 0x10, 0x11, 1}), &r);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}));

    // Extra length byte: control bit 2 set, length field (0 | 1 << 5) + 4 = 36, two-byte distance 0.
    out = lzDecodeAll(lzStream(37, 0xF0, {'z', 0xF0, 0x05, 1, 0, 0}), &r);
    EXPECT_EQ(r, 37);
    EXPECT_EQ(out, std::vector<uint8_t>(37, 'z'));

    // A null destination only reports the size.
    const auto s = lzStream(1234, 0, {});
    EXPECT_EQ(lzDecode(s.data(), s.size(), nullptr, 0), 1234);
}

TEST(LzDecode, DamagedStreamsAreRejected) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        size_t dstSize;
    };
    const std::vector<Case> cases = {
        {"distance width code 3", lzStream(8, 0xAA, {'a', 0xAA, 0x03, 0, 0, 0, 0}), 8},
        {"reference before the start", lzStream(5, 0xAA, {'a', 0xAA, 0, 1}), 5},
        {"escape at the very end", lzStream(1, 0xAA, {'a', 0xAA}), 1},
        {"distance cut short", lzStream(5, 0xAA, {'a', 0xAA, 1, 0}), 5},
        {"output shorter than declared", lzStream(5, 0xAA, {'a', 'b'}), 5},
        {"output longer than declared", lzStream(1, 0xAA, {'a', 'b'}), 1},
        {"reference past the declared size", lzStream(3, 0xAA, {'a', 0xAA, 0, 0}), 3},
        {"destination too small", lzStream(2, 0xAA, {'a', 'b'}), 1},
        {"header cut short", {1, 0, 0, 0, 9, 0, 0}, 1},
        {"stream size below the header", {0, 0, 0, 0, 3, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.dstSize);
        EXPECT_EQ(lzDecode(c.stream.data(), c.stream.size(), out.data(), out.size()), -1) << c.what;
    }
    // A stream size field beyond the bytes given.
    auto s = lzStream(1, 0xAA, {'a'});
    std::vector<uint8_t> out(1);
    EXPECT_EQ(lzDecode(s.data(), s.size() - 1, out.data(), 1), -1);
}

std::vector<std::pair<const char*, std::vector<uint8_t>>> samplePayloads() {
    std::vector<uint8_t> runs;
    runs.insert(runs.end(), 20000, 'q');  // longer than one reference can cover
    for (int i = 0; i < 3000; ++i) runs.push_back(static_cast<uint8_t>(i % 7));
    std::vector<uint8_t> allValues;
    for (int i = 0; i < 4096; ++i) allValues.push_back(static_cast<uint8_t>(i * 37));
    std::vector<uint8_t> far = randomBytes(70000, 9);
    auto again = far;  // a match at a three-byte distance
    far.insert(far.end(), again.begin(), again.begin() + 500);
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"random", randomBytes(100000, 1)},
        {"png", samplePngFile(97, 61, 2)},
        {"text", sampleText(80000, 3)},
        {"mixed", mixedPayload(400000, 4)},
        {"runs", runs},
        {"every byte value", allValues},
        {"far match", far},
    };
}

TEST(LzCodec, RoundTrips) {
    for (const auto& [name, data] : samplePayloads()) {
        const auto stream = lzEncode(data);
        int64_t r = 0;
        EXPECT_EQ(lzDecodeAll(stream, &r), data) << name;
        EXPECT_EQ(r, static_cast<int64_t>(data.size())) << name;
    }
    // Text and runs actually shrink.
    const auto text = sampleText(80000, 3);
    EXPECT_LT(lzEncode(text).size(), text.size() / 2);
}

TEST(HuffmanCodec, RoundTrips) {
    for (const auto& [name, data] : samplePayloads()) {
        const auto stream = huffmanEncode(data);
        int64_t r = 0;
        EXPECT_EQ(huffmanDecodeAll(stream, &r), data) << name;
        EXPECT_EQ(r, static_cast<int64_t>(data.size())) << name;
        // Huffman over LZ, as archives store entries with both layers.
        const auto lz = lzEncode(data);
        const auto both = huffmanEncode(lz);
        EXPECT_EQ(lzDecodeAll(huffmanDecodeAll(both)), data) << name;
    }
}

TEST(HuffmanCodec, EqualWeightsGiveEightBitCodes) {
    std::array<uint16_t, 256> weights;
    weights.fill(5);
    HuffmanTree tree;
    buildHuffmanTree(weights, tree);
    EXPECT_EQ(tree.child[256][0], 0);
    EXPECT_EQ(tree.child[256][1], 1);
    for (int leaf = 0; leaf < 256; ++leaf) {
        int depth = 0;
        for (int node = leaf; node != HuffmanRootNode; node = tree.parent[node]) ++depth;
        EXPECT_EQ(depth, 8) << leaf;
    }
    // With equal weights every code is 8 bits: 256 bytes take 256 coded bytes after the header.
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(255 - i);
    uint16_t w[256];
    std::fill(std::begin(w), std::end(w), uint16_t{5});
    const auto stream = huffmanEncodeWithWeights(data.data(), data.size(), w);
    EXPECT_EQ(huffmanDecodeAll(stream), data);
}

TEST(HuffmanCodec, ZeroWeightsAndSkewedTreesStillDecode) {
    // Only two byte values occur; the 254 zero-weight leaves still get (long) codes. Skewed weights give
    // codes longer than the nine-bit table, decoded bit by bit from the table's node.
    std::vector<uint8_t> data = sampleText(5000, 8);
    uint16_t w[256] = {};
    for (int i = 0; i < 256; ++i) w[i] = static_cast<uint16_t>(i < 24 ? 1u << (i % 16) : 0);
    for (auto& b : data) b = static_cast<uint8_t>(b % 64);
    const auto stream = huffmanEncodeWithWeights(data.data(), data.size(), w);
    EXPECT_EQ(huffmanDecodeAll(stream), data);
}

TEST(HuffmanCodec, EveryLengthAroundTheBlockLoopDecodes) {
    // Lengths on both sides of the point where the decoder leaves its block loop for the last bytes,
    // with codes both short enough to pair up and longer than a table lookup (skewed weights).
    uint16_t w[256] = {};
    for (int i = 0; i < 256; ++i) w[i] = static_cast<uint16_t>(i < 20 ? 1u << (i % 16) : i % 3);
    std::mt19937 rng(12);
    for (size_t n = 0; n <= 40; ++n) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : 15 + rng() % 5);
        const auto stream = huffmanEncodeWithWeights(data.data(), data.size(), w);
        EXPECT_EQ(huffmanDecodeAll(stream), data) << n;
    }
}

TEST(HuffmanCodec, SizeOnlyAndShortOutputs) {
    const std::vector<uint8_t> data = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r',
                                       'l', 'd', '!', '!', '!', '!', '!', '!'};
    const auto stream = huffmanEncode(data);
    // The size comes from the first header bits alone: two bytes suffice here (6 + 5 bits).
    EXPECT_EQ(huffmanDecode(stream.data(), 2, nullptr, 0), 17);
    EXPECT_EQ(huffmanDecodeAll(stream), data);
}

TEST(HuffmanCodec, DamagedStreamsAreRejected) {
    const auto data = sampleText(3000, 5);
    const auto stream = huffmanEncode(data);
    std::vector<uint8_t> out(data.size());
    // Coded data cut short, header cut short, destination too small.
    EXPECT_EQ(huffmanDecode(stream.data(), stream.size() - 40, out.data(), out.size()), -1);
    EXPECT_EQ(huffmanDecode(stream.data(), 30, out.data(), out.size()), -1);
    EXPECT_EQ(huffmanDecode(stream.data(), stream.size(), out.data(), out.size() - 1), -1);
    EXPECT_EQ(huffmanDecode(stream.data(), 0, nullptr, 0), -1);
}

TEST(ArchiveCodecs, MutatedStreamsNeverOverrun) {
    // Random corruption must give -1 or some output of the declared size, never a fault (the sanitizers
    // watch the buffers) nor a hang.
    const auto data = mixedPayload(20000, 6);
    const auto lz = lzEncode(data);
    const auto huff = huffmanEncode(data);
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        auto a = lz;
        auto b = huff;
        for (int k = 0; k < 4; ++k) {
            a[rng() % a.size()] = static_cast<uint8_t>(rng());
            b[rng() % b.size()] = static_cast<uint8_t>(rng());
        }
        const size_t cutA = a.size() - rng() % 64;
        const size_t cutB = b.size() - rng() % 64;
        std::vector<uint8_t> out(data.size());
        const int64_t ra = lzDecode(a.data(), cutA, out.data(), out.size());
        EXPECT_TRUE(ra == -1 || ra <= static_cast<int64_t>(out.size()));
        const int64_t rb = huffmanDecode(b.data(), cutB, out.data(), out.size());
        EXPECT_TRUE(rb == -1 || rb <= static_cast<int64_t>(out.size()));
    }
}

}  // namespace
