#pragma once
// Writers of the two compression layers of packed archives, made for fixtures: each produces exactly
// the stream that lzDecode and huffmanDecode read back.
#include <cstddef>
#include <cstdint>
#include <vector>

// LZ stream of the bytes: greedy matching over a hash chain, the least frequent byte as the escape.
std::vector<uint8_t> lzEncode(const uint8_t* data, size_t size);
inline std::vector<uint8_t> lzEncode(const std::vector<uint8_t>& data) {
    return lzEncode(data.data(), data.size());
}

// LZ stream that decodes to head followed by zeros up to decodedSize bytes: head as lzEncode writes
// it, then one zero and back references of distance 1 that repeat it, about four bytes for every 8 KB
// of zeros. Makes archives whose entries or table declare far more than their stored bytes.
std::vector<uint8_t> lzEncodeWithZeroTail(const std::vector<uint8_t>& head, uint32_t decodedSize);

// Huffman stream of the bytes: weights are the byte counts scaled into 16 bits (a byte that occurs
// keeps a weight of at least 1).
std::vector<uint8_t> huffmanEncode(const uint8_t* data, size_t size);
inline std::vector<uint8_t> huffmanEncode(const std::vector<uint8_t>& data) {
    return huffmanEncode(data.data(), data.size());
}

// Huffman stream with the given weights, so tests can choose the tree (every byte of the data must
// have a code; any weights give every byte one).
std::vector<uint8_t> huffmanEncodeWithWeights(const uint8_t* data, size_t size,
                                              const uint16_t (&weights)[256]);
