#pragma once
// The header scheme shared by the data files: a short header that is never scrambled, saying whether
// the body is stored plain and whether its texts are UTF-8, with the descrambler's seeds and the
// body's check byte. Readers and the fixture writers both take the positions from here.
#include <array>
#include <cstdint>
#include <string>

enum class DataFileKind { GameDat, Database, CommonEvent, Tileset, Map };

struct DataFileHeaderLayout {
    int size;                         // header bytes; the body starts here
    std::array<int, 5> tagPositions;  // "Z", "E", "L", "K" and the kind letter of a plain file
    char kindLetter;
    int utf8Position;   // "U" here marks UTF-8 texts
    int checkPosition;  // check byte; -1 when the kind is not verified
    std::array<int, 3> seedPositions;
};

const DataFileHeaderLayout& dataFileHeaderLayout(DataFileKind kind);

// What a loader learns from a header. A buffer shorter than the header gives a header with
// `complete` false.
struct DataFileHeader {
    bool complete = false;
    bool plain = false;
    bool textsAreUtf8 = false;
    std::array<std::uint8_t, 3> seeds{};
    std::uint8_t checkByte = 0;

    bool anySeed() const { return seeds[0] || seeds[1] || seeds[2]; }
};

DataFileHeader readDataFileHeader(DataFileKind kind, const std::uint8_t* data, std::int64_t size);

// A header as the writers make it: plain tag or not, the seeds, the check byte and the "U" mark.
// Bytes not named by the layout are zero.
std::string makeDataFileHeader(DataFileKind kind, bool plain, bool utf8, std::array<std::uint8_t, 3> seeds,
                               std::uint8_t checkByte);
