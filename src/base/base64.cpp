/*
 * Packs each three bytes into 24 bits and writes them as four six-bit characters, then pads a
 * remainder of one or two bytes; null or zero bytes give an empty string.
 */
#include "base/base64.h"

std::string base64Encode(const void* bytes, std::size_t byteCount) {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (bytes == nullptr) return std::string();
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve((byteCount + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= byteCount; i += 3) {
        unsigned value = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += Alphabet[(value >> 18) & 63];
        out += Alphabet[(value >> 12) & 63];
        out += Alphabet[(value >> 6) & 63];
        out += Alphabet[value & 63];
    }
    std::size_t rest = byteCount - i;
    if (rest > 0) {
        // A single left byte 0x4D becomes 0x4D0000, whose top two groups are 19 and 16: "TQ==".
        unsigned value = in[i] << 16;
        if (rest == 2) value |= in[i + 1] << 8;
        out += Alphabet[(value >> 18) & 63];
        out += Alphabet[(value >> 12) & 63];
        out += rest == 2 ? Alphabet[(value >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}
