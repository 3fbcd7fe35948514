#pragma once
// The Huffman layer of packed archives. A stream starts with a bit-packed header, read most significant
// bit first: 6 bits a and a + 1 bits of decoded size; 6 bits b and b + 1 bits of coded size; then the
// 16-bit weights of the 256 byte values, each as 3 bits k, a sign bit and (k + 1) * 2 bits (the first
// weight as it stands, the others as a signed difference from the previous weight). The coded data
// starts at the next whole byte and is read least significant bit first.
//
// Both the decoder and the archive writer build the same code tree from the weights: 255 times the
// two parentless nodes of smallest weight (the lowest-numbered among equals) become children 0 and 1
// of a new node numbered from 256 on; node 510 is the root.
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int HuffmanSymbolCount = 256;
inline constexpr int HuffmanNodeCount = 511;
inline constexpr int HuffmanRootNode = 510;

struct HuffmanTree {
    std::array<int64_t, HuffmanNodeCount> weight{};
    std::array<int16_t, HuffmanNodeCount> parent{};
    std::array<std::array<int16_t, 2>, HuffmanNodeCount> child{};
    std::array<uint8_t, HuffmanNodeCount> bitFromParent{};
};

// Builds the code tree of the 256 byte weights.
void buildHuffmanTree(const std::array<uint16_t, HuffmanSymbolCount>& weights, HuffmanTree& tree);

// Decodes the stream of srcSize bytes at src. With a null dst only the decoded size is read from the
// header and returned. Otherwise the whole data is decoded into dst, which must hold at least the
// decoded size (dstSize). Returns the decoded size, or -1 when the stream is damaged (header or coded
// data cut short, or a decoded size larger than dstSize). Never reads or writes outside the buffers.
int64_t huffmanDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);
