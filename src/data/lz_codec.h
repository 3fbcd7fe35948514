#pragma once
// The LZ layer of packed archives: a byte stream of literals and back references, introduced by an
// escape byte. Stream layout (little-endian): u32 decoded size, u32 stream size (these 9 header bytes
// included), u8 escape byte E, then codes. A byte other than E is a literal; E E is the literal E; E C
// is a back reference whose control byte C (minus one when above E) holds the length field in its top
// five bits, an extra-length flag in bit 2 and the width of the distance field (1 to 3 bytes) in its
// low two bits.
#include <cstddef>
#include <cstdint>

inline constexpr size_t LzHeaderSize = 9;
// Longest copy one back reference can describe: length field 8191 plus the minimum of 4.
inline constexpr size_t LzMaxMatchLength = 8195;
inline constexpr size_t LzMinMatchLength = 4;
// Farthest distance: a three-byte distance field plus one.
inline constexpr size_t LzMaxDistance = size_t{1} << 24;

// Decodes the stream of srcSize bytes at src. With a null dst nothing is decoded and the decoded size
// from the header is returned. Otherwise the whole stream is decoded into dst, which must hold at least
// the decoded size (dstSize). Returns the decoded size, or -1 when the stream is damaged: header cut
// short, stream size beyond srcSize, codes cut short, a reference before the start of the output, an
// undefined distance width, or output that does not fill the decoded size exactly. Never reads or
// writes outside the two buffers.
int64_t lzDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);
