#pragma once
// The byte layout of a save file: a 20-byte head stored plain (the three scramble keys at bytes 0, 3
// and 9, the check byte at 2, the UTF-8 mark at 6, filler elsewhere), then the body: the marker 0x19,
// the header (game title, format version), the parts of the state, the replay flag and the closing
// marker 0x19. The body is scrambled with the three keys unless all three are 0; the check byte is
// the 8-bit sum of the plain body.
#include <cstdint>
#include <vector>

class SaveState;

inline constexpr int kSaveHeadSize = 20;
inline constexpr uint8_t kSaveMarker = 0x19;
inline constexpr uint8_t kSaveDatabaseMarker = 0x6F;
inline constexpr uint8_t kSaveUtf8Mark = 0x55;
inline constexpr int kSaveKeyOffsets[3] = {0, 3, 9};
inline constexpr int kSaveCheckOffset = 2;
inline constexpr int kSaveUtf8Offset = 6;
// A file with more unread bytes than this after its parts is damaged.
inline constexpr int kSaveMaxTrailingBytes = 200;

// The runtime library's random generator, with which the keys and filler are drawn.
struct SaveKeyRandom {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// The whole save file of a state: measured, stored, scrambled with keys drawn from the generator
// seeded with seed (the calendar time), and stamped with its head. Sets the state's system value 24
// to 1. Uses g_saveCursor and leaves it without a buffer.
std::vector<uint8_t> buildSaveFileImage(SaveState& state, uint32_t seed);

// Descrambles the body of a whole file in place with the keys of its head (files of at least 21
// bytes; nothing happens to shorter ones).
void descrambleSaveFile(std::vector<uint8_t>& file);
