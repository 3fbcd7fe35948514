/*
 * Builds font files in memory from one fixture font: a variant with variation tables, a collection
 * of several faces, and a copy whose tables lie further into the file. The first two go through
 * the same steps: split a font into tagged tables, then write a fresh directory with new offsets
 * and checksums. The third edits the offsets in place. Numbers in these files are big-endian,
 * hence the small readers and writers. Input too short for its directory yields no tables or an
 * empty string.
 */
#include "support/font_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// A multiple of four, so shifted tables keep their alignment.
constexpr std::uint32_t kPadding = 64 * 1024;

// The caller makes sure that four bytes exist at `at`. The cast keeps bytes from 0x80 up from
// being sign-extended over the others.
std::uint32_t be32(const std::string& b, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(b[at + k]);
    return value;
}

// Gives an empty string when the file cannot be opened, which the size checks of the callers
// catch.
std::string fixtureFontBytes() {
    std::ifstream in(QUORVEL_FIXTURE_FONT, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// A table of a font file: its tag and its bytes.
using FontTable = std::pair<std::string, std::string>;

// The tables of a font file of one face, as its directory lists them; empty when it is no such file.
std::vector<FontTable> tablesOf(const std::string& font) {
    std::vector<FontTable> tables;
    if (font.size() < 12) return tables;
    // The table count is the 16-bit field at byte 4, the upper half of this read.
    const std::size_t count = be32(font, 4) >> 16;
    if (font.size() < 12 + 16 * count) return {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const std::size_t offset = be32(font, entry + 8), length = be32(font, entry + 12);
        // Testing the offset first keeps the subtraction from wrapping below zero.
        if (offset > font.size() || length > font.size() - offset) return {};
        tables.emplace_back(font.substr(entry, 4), font.substr(offset, length));
    }
    return tables;
}

// Sums the table as 32-bit words, wrapping on overflow. The copy is padded with zeros to a whole
// word: 5 bytes become 8.
std::uint32_t checksumOf(std::string bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 4) sum += be32(bytes, at);
    return sum;
}

// The table directory of a face whose tables start `at` bytes into the file, the tables in tag order
// and each padded to four bytes; the directory and the tables written after it.
std::pair<std::string, std::string> faceOf(std::vector<FontTable> tables, std::size_t at) {
    std::sort(tables.begin(), tables.end());
    std::string directory, data;
    const auto count = static_cast<std::uint32_t>(tables.size());
    // Finds the largest power of two not above the count, for the directory's search fields: with
    // 10 tables power is 8 and log 3, and the fields are 128, 3 and 32.
    std::uint32_t power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    put32(directory, 0x00010000);
    put16(directory, count);
    put16(directory, power * 16);
    put16(directory, log);
    put16(directory, count * 16 - power * 16);
    // Offsets count from the start of the file, not of the face, so `at` is part of each.
    const std::size_t start = at + 12 + 16 * tables.size();
    for (const auto& [tag, bytes] : tables) {
        directory += tag;
        put32(directory, checksumOf(bytes));
        put32(directory, static_cast<std::uint32_t>(start + data.size()));
        // The true length; the padding added below belongs to no table.
        put32(directory, static_cast<std::uint32_t>(bytes.size()));
        data += bytes;
        data.resize((data.size() + 3) / 4 * 4, '\0');
    }
    return {directory, data};
}

std::string fontOf(const std::vector<FontTable>& tables) {
    const auto [directory, data] = faceOf(tables, 0);
    return directory + data;
}

}  // namespace

// Adds an axis table and an empty variation table to the fixture font. Gives an empty string when
// the font has no usable maxp table, whose bytes 4 and 5 hold the glyph count.
std::string variableGameFontFileBytes() {
    std::vector<FontTable> tables = tablesOf(fixtureFontBytes());
    const auto maxp =
        std::find_if(tables.begin(), tables.end(), [](const FontTable& t) { return t.first == "maxp"; });
    if (maxp == tables.end() || maxp->second.size() < 6) return std::string();
    const std::uint32_t glyphs = be32(maxp->second, 4) >> 16;
    constexpr std::uint32_t kAxes = 2;
    // Axes: tag, least, default and largest value (16.16), flags, name ID.
    struct Axis {
        const char* tag;
        std::uint32_t least, byDefault, largest;
    };
    const Axis axes[kAxes] = {{"wght", 100, 400, 900}, {"wdth", 75, 100, 100}};
    // Instances: subfamily name ID, coordinates, PostScript name ID.
    struct Instance {
        std::uint32_t nameId, weight, width;
    };
    const Instance instances[] = {{2, 400, 100}, {2, 700, 100}, {1, 400, 75}};
    std::string fvar;
    put16(fvar, 1);
    put16(fvar, 0);
    put16(fvar, 16);  // the axes follow the header
    put16(fvar, 2);
    put16(fvar, kAxes);
    put16(fvar, 20);
    put16(fvar, static_cast<std::uint32_t>(std::size(instances)));
    // Bytes per instance: two axes of 4, plus name ID, flags and PostScript name ID of 2 each, 14
    // in all.
    put16(fvar, kAxes * 4 + 6);
    for (const Axis& axis : axes) {
        fvar += axis.tag;
        // The shift turns a whole number into 16.16 fixed point: 400 becomes 0x01900000.
        put32(fvar, axis.least << 16);
        put32(fvar, axis.byDefault << 16);
        put32(fvar, axis.largest << 16);
        put16(fvar, 0);
        put16(fvar, 1);
    }
    for (const Instance& instance : instances) {
        put16(fvar, instance.nameId);
        put16(fvar, 0);
        put32(fvar, instance.weight << 16);
        put32(fvar, instance.width << 16);
        put16(fvar, 6);
    }
    // Glyph variations: none for any glyph (every offset 0, in the short form).
    std::string gvar;
    put16(gvar, 1);
    put16(gvar, 0);
    put16(gvar, kAxes);
    put16(gvar, 0);
    put32(gvar, 20);
    put16(gvar, glyphs);
    put16(gvar, 0);
    // The variation data would begin after the 20-byte header and the offsets: at 222 for 100
    // glyphs.
    put32(gvar, 20 + (glyphs + 1) * 2);
    // One offset more than there are glyphs, because each glyph's data ends where the next begins.
    for (std::uint32_t i = 0; i <= glyphs; ++i) put16(gvar, 0);
    // Appending is enough, as faceOf sorts the tables by tag.
    tables.emplace_back("fvar", fvar);
    tables.emplace_back("gvar", gvar);
    return fontOf(tables);
}

std::string fontCollectionBytes(const std::vector<std::string>& fonts) {
    std::string head;
    put32(head, 0x74746366);  // "ttcf"
    put32(head, 0x00010000);
    put32(head, static_cast<std::uint32_t>(fonts.size()));
    std::string faces;
    // The faces follow the 12-byte header and one 4-byte offset per font: with two fonts the first
    // starts at 20.
    const std::size_t start = 12 + 4 * fonts.size();
    for (const std::string& font : fonts) {
        put32(head, static_cast<std::uint32_t>(start + faces.size()));
        // The face's position goes in, so that its table offsets hold within the whole collection.
        const auto [directory, data] = faceOf(tablesOf(font), start + faces.size());
        faces += directory + data;
    }
    return head + faces;
}

// Opens a gap of zeros between the directory and the tables. The tables' bytes do not change, so
// their checksums stay as they are.
std::string gameFontFileBytes() {
    std::string font = fixtureFontBytes();
    if (font.size() < 12) return std::string();
    const std::size_t tables = static_cast<std::size_t>(static_cast<unsigned char>(font[4]) << 8 |
                                                        static_cast<unsigned char>(font[5]));
    const std::size_t directoryEnd = 12 + 16 * tables;
    if (font.size() < directoryEnd) return std::string();
    // Each directory entry: tag, checksum, offset, length; every offset moves by the padding.
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = 12 + 16 * i + 8;
        // With 10 tables the directory ends at 172; a table that began there now begins at 65708.
        const std::uint32_t offset = be32(font, at) + kPadding;
        for (int k = 0; k < 4; ++k) font[at + k] = static_cast<char>(offset >> (24 - 8 * k));
    }
    font.insert(directoryEnd, kPadding, '\0');
    return font;
}
