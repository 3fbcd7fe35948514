/*
 * Keeps one table of header positions for each kind of data file and converts between raw header
 * bytes and DataFileHeader. Reading and writing look up the same layout, so a header made here
 * reads back with the same seeds, UTF-8 mark and, where the kind has one, check byte. Only the tag
 * bytes decide whether a file counts as plain; the seeds and the check byte are copied without
 * being judged.
 */
#include "data/data_file_header.h"

namespace {

// Seeds sit at bytes 0, 3 and 9 (Game.dat: 0, 3 and 6); the check byte at 2.
const DataFileHeaderLayout kGameDat{10, {1, 4, 5, 7, 8}, 'M', 9, -1, {0, 3, 6}};
const DataFileHeaderLayout kDatabase{10, {1, 4, 5, 7, 8}, 'M', 6, 2, {0, 3, 9}};
const DataFileHeaderLayout kCommonEvent{10, {1, 4, 5, 7, 8}, 'C', 6, 2, {0, 3, 9}};
// Same values as kDatabase, so the header alone does not tell these two kinds apart.
const DataFileHeaderLayout kTileset{10, {1, 4, 5, 7, 8}, 'M', 6, 2, {0, 3, 9}};
const DataFileHeaderLayout kMap{20, {10, 11, 12, 13, 14}, 'M', 16, 2, {0, 3, 9}};

constexpr char kProductLetters[4] = {'Z', 'E', 'L', 'K'};

}  // namespace

const DataFileHeaderLayout& dataFileHeaderLayout(DataFileKind kind) {
    switch (kind) {
        case DataFileKind::GameDat:
            return kGameDat;
        case DataFileKind::Database:
            return kDatabase;
        case DataFileKind::CommonEvent:
            return kCommonEvent;
        case DataFileKind::Tileset:
            return kTileset;
        case DataFileKind::Map:
            break;
    }
    return kMap;
}

DataFileHeader readDataFileHeader(DataFileKind kind, const std::uint8_t* data, std::int64_t size) {
    const DataFileHeaderLayout& layout = dataFileHeaderLayout(kind);
    DataFileHeader header;
    // A null or short buffer returns before any byte is read, so with complete false the other
    // fields hold only their defaults.
    if (data == nullptr || size < layout.size) return header;
    header.complete = true;
    header.plain = true;
    for (int i = 0; i < 5; ++i) {
        char expected = i < 4 ? kProductLetters[i] : layout.kindLetter;
        if (data[layout.tagPositions[i]] != static_cast<std::uint8_t>(expected)) header.plain = false;
    }
    header.textsAreUtf8 = data[layout.utf8Position] == 'U';
    for (int i = 0; i < 3; ++i) header.seeds[i] = data[layout.seedPositions[i]];
    if (layout.checkPosition >= 0) header.checkByte = data[layout.checkPosition];
    return header;
}

std::string makeDataFileHeader(DataFileKind kind, bool plain, bool utf8, std::array<std::uint8_t, 3> seeds,
                               std::uint8_t checkByte) {
    const DataFileHeaderLayout& layout = dataFileHeaderLayout(kind);
    std::string header(static_cast<std::size_t>(layout.size), '\0');
    if (plain) {
        // Tag bytes left at zero make readDataFileHeader report plain false, which is what sends
        // the body through the descrambler.
        for (int i = 0; i < 5; ++i)
            header[layout.tagPositions[i]] = i < 4 ? kProductLetters[i] : layout.kindLetter;
    }
    if (utf8) header[layout.utf8Position] = 'U';
    for (int i = 0; i < 3; ++i) header[layout.seedPositions[i]] = static_cast<char>(seeds[i]);
    if (layout.checkPosition >= 0) header[layout.checkPosition] = static_cast<char>(checkByte);
    return header;
}
