#pragma once
// Writers of saves in older format versions, independent of the program's own save writers: the
// fields each version held, in their order, for tests and fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

// The game-system block of the given format version at g_saveCursor (storing pass): play time 500,
// transition 7 over 33 frames, the party graphic "hero.png", the panorama file written with an old
// literal-backslash escape ("pano" 01 1F ".png") and the spare texts "s1", "s3", "s2" 01 05, the
// single values each equal to the version that brought them.
void writeOldSystemBlock(int version);

// One picture as saves of older format versions stored it (see writeOldPicture).
struct OldPicture {
    int32_t number = 1;
    std::string name;  // the file or special name (the text of a string picture)
    bool isString = false;
    bool isWindow = false;
    int32_t x = 0, y = 0;
    int32_t divX = 1, divY = 1;  // divisions (a window picture: its size)
    int32_t opacity = 255;
    int32_t sourceKind = -1;  // stored from version 137 on
};

// One picture in the layout of the given format version at g_saveCursor: its rows up to that
// version, the effects at rest, no filters and no cut.
void writeOldPicture(int version, const OldPicture& picture);

// What a whole old save holds beyond the fixed parts below.
struct OldSaveContent {
    std::vector<int32_t> normalVariables;  // normal variables 0, 1, ...
    std::vector<std::string> strings;      // string variables 0, 1, ... as stored
    int32_t mapId = 0;
    int32_t playerX = 0, playerY = 0;  // cells
    std::vector<OldPicture> pictures;
};

// A whole plain save (keys 0) of a format version from 120 to 124, texts in the legacy code page (no
// UTF-8 mark): the map state without stored tiles or events, the old system block, the variables,
// the player without followers, the pictures, one variable-database type with one numeric row, and no
// replay stream.
std::vector<uint8_t> buildOldSaveFile(const std::string& title, int16_t version,
                                      const OldSaveContent& content);
