/*
 * Decodes one packed stream in a single forward pass: the header fields first, then codes until
 * the declared stream end. Literals and back references advance the same output pointer, and a
 * reference copies bytes already written, so dst doubles as the dictionary. Bounds are tested
 * before the bytes are touched, and a failed test returns -1 with dst possibly part filled.
 */
#include "data/lz_codec.h"

#include <cstring>

namespace {

uint32_t readU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

int64_t lzDecode(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
    if (src == nullptr || srcSize < LzHeaderSize) return -1;
    const uint32_t decodedSize = readU32(src);
    const uint32_t streamSize = readU32(src + 4);
    // The size query returns before the stream size is compared with srcSize, so only a real
    // decode detects that mismatch.
    if (dst == nullptr) return decodedSize;
    if (streamSize < LzHeaderSize || streamSize > srcSize || decodedSize > dstSize) return -1;

    const uint8_t escape = src[8];
    const uint8_t* in = src + LzHeaderSize;
    const uint8_t* const inEnd = src + streamSize;
    uint8_t* out = dst;
    uint8_t* const outEnd = dst + decodedSize;

    while (in < inEnd) {
        const uint8_t byte = *in++;
        if (byte != escape) {
            if (out == outEnd) return -1;
            *out++ = byte;
            continue;
        }
        if (in == inEnd) return -1;
        uint32_t control = *in++;
        if (control == escape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        // C equal to E already means a literal, so stored controls above E sit one higher than
        // their value. With E 0x10, C 0x29 becomes 0x28: length field 5, no extra byte, one
        // distance byte, 9 bytes copied.
        if (control > escape) control -= 1;
        size_t length = control >> 3;
        if (control & 4) {
            if (in == inEnd) return -1;
            length |= size_t{*in++} << 5;
        }
        length += LzMinMatchLength;
        const unsigned width = (control & 3) + 1;
        if (width == 4 || static_cast<size_t>(inEnd - in) < width) return -1;
        size_t distance = 0;
        for (unsigned i = 0; i < width; ++i) distance |= size_t{in[i]} << (8 * i);
        in += width;
        distance += 1;
        if (distance > static_cast<size_t>(out - dst) || length > static_cast<size_t>(outEnd - out)) {
            return -1;
        }
        const uint8_t* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, length);
            out += length;
        } else if (distance == 1) {
            std::memset(out, *from, length);
            out += length;
        } else {
            // Overlapping copy: the source run repeats with period `distance`; copy in doubling blocks.
            size_t done = 0;
            // Each block ends where the output written so far ends, so memcpy never overlaps.
            // Distance 3 and length 10 copy 3, 6, then 1 bytes.
            size_t block = distance;
            while (done < length) {
                const size_t n = block < length - done ? block : length - done;
                std::memcpy(out + done, from, n);
                done += n;
                block = done + distance;
            }
            out += length;
        }
    }
    return out == outEnd ? int64_t{decodedSize} : -1;
}
