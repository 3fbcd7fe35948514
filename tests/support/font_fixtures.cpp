#include "support/font_fixtures.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

constexpr std::uint32_t kPadding = 64 * 1024;

std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(b[at + k]);
    return value;
}

}  // namespace

std::string gameFontFileBytes() {
    std::ifstream in(QUORVEL_FIXTURE_FONT, std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (font.size() < 12) return std::string();
    const std::size_t tables = static_cast<std::size_t>(static_cast<unsigned char>(font[4]) << 8 |
                                                        static_cast<unsigned char>(font[5]));
    const std::size_t directoryEnd = 12 + 16 * tables;
    if (font.size() < directoryEnd) return std::string();
    // Each directory entry: tag, checksum, offset, length; every offset moves by the padding.
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i + 8;
        const std::uint32_t offset = be32(font, at) + kPadding;
        for (int k = 0; k < 4; ++k) font[at + k] = static_cast<char>(offset >> (24 - 8 * k));
    }
    font.insert(directoryEnd, kPadding, '\0');
    return font;
}
