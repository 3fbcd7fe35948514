#pragma once
// "TileSetData.dat" for tests and the demo game.
#include <string>
#include <vector>

#include "data/tileset.h"
#include "support/data_writers/data_file_options.h"

// The tilesets as a file of the given level (1-4): the image names the level holds (8, 16 or 32),
// the tags and flags exactly as in the records (one byte per flag at level 1), end byte 0xCF.
std::string buildTilesetFile(const std::vector<Tileset>& tilesets, int level = 4,
                             const DataFileOptions& options = plainFile(), std::uint8_t endByte = 0xCF);
bool writeTilesetFile(const std::string& path, const std::vector<Tileset>& tilesets, int level = 4,
                      const DataFileOptions& options = plainFile());
