#pragma once
// Tilesets: the images a map is drawn with and the tag and flags of every tile, stored together in
// "BasicData/TileSetData.dat".
#include <cstdint>
#include <string>
#include <vector>

struct Tileset {
    std::string name;
    std::vector<std::string> imageFiles = std::vector<std::string>(32);  // 0 base image, 1-31 autotiles
    std::vector<std::uint8_t> tileTags;  // entries 0-31 the autotile slots, then the base tiles
    std::vector<std::uint32_t> tileFlags;

    Tileset();
    // Reads one record at the data-file cursor at the level g_tilesetLevel; older levels are widened
    // to 32 autotile-slot entries.
    void read();

    bool operator==(const Tileset&) const = default;
};

// Format level (1-4) of the tileset file being read.
extern int g_tilesetLevel;
// The game's tilesets; holds one new Tileset until a file is loaded.
extern std::vector<Tileset> g_tilesets;

std::vector<Tileset> initTilesetList();

// Loads g_gameDataPath + "BasicData/TileSetData.dat" into the list. False when the file is missing or
// its format byte is unknown (no message, list unchanged), or when it is damaged (message; the
// tilesets read before the damage stay in the list).
bool loadTilesetFile(std::vector<Tileset>& tilesets);
// The same from a whole file held in memory (descrambled in place); path is used by the integrity check.
bool loadTilesetsFromBuffer(std::vector<Tileset>& tilesets, std::string& bytes, const std::string& path);
