#pragma once
// A map: header, three tile layers and the map's events, with the map-file reader.
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_records.h"

struct MapHeader {
    std::string name;  // defaults to the UI text of "なし"
    std::int32_t tilesetNumber = 0;
    std::int32_t width = 20;
    std::int32_t height = 15;
    std::int32_t eventCount = 0;

    MapHeader();
    // Reads the header fields at the data-file cursor.
    void read();

    bool operator==(const MapHeader&) const = default;
};

// Value of a cell that no file has set.
inline constexpr std::int32_t kEmptyMapCell = 100000;
// Most cells one layer may hold; a map file declaring more is damaged.
inline constexpr std::int64_t kMaxMapLayerCells = std::int64_t{1} << 24;
// Longest side a map may have. Each column is an allocation of its own, so a side of 0 must not let
// the other one run up to the cell cap.
inline constexpr std::int64_t kMaxMapSide = std::int64_t{1} << 16;
// True when a width and height can be a map: neither negative nor above kMaxMapSide, and at most
// kMaxMapLayerCells cells.
bool mapSizeFits(std::int64_t width, std::int64_t height);

struct MapData {
    std::vector<std::int32_t> reserved = std::vector<std::int32_t>(1280, 0);
    MapHeader header;
    // layers[layer][x][y]
    std::vector<std::vector<std::vector<std::int32_t>>> layers;
    std::vector<MapEvent> events;  // ascending id; equal ids keep file order

    MapData();
    // Three layers of the header's width × height, every cell kEmptyMapCell (a negative size gives
    // empty layers).
    void resetLayers();
    // Default header, layers to match it, no events, reserved block zero.
    void clear();

    bool operator==(const MapData&) const = default;
};

// Reads g_gameDataPath + fileName through the file layer. False when the file is missing (message,
// map unchanged) or damaged (message, map cleared to a default header with matching layers).
bool loadMapFile(MapData& map, const std::string& fileName);
// Reads a whole map file held in memory (descrambled in place); displayName is used in messages and
// diskPath for the integrity check's rename. False when damaged (message, map cleared).
bool loadMapFromBuffer(MapData& map, std::string& bytes, const std::string& displayName,
                       const std::string& diskPath);

// Index in map.events of the first event with the id; -1 when none.
int findMapEventIndex(const MapData& map, std::int32_t id);
