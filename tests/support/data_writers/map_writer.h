#pragma once
// Map files for tests and the demo game.
#include <string>

#include "data/map_file.h"
#include "support/data_writers/data_file_options.h"

// The whole map file: header, the layers (or the -1 marker when map.layers is empty) and every event
// with its pages, in the order of map.events.
std::string buildMapFile(const MapData& map, const DataFileOptions& options = plainFile());
bool writeMapFile(const std::string& path, const MapData& map, const DataFileOptions& options = plainFile());
