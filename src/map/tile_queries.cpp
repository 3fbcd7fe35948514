// What the map holds at a cell: tile IDs, passability by direction and as a whole, counters and tags.
// Cells are half tiles; a character at cell (x, y) stands with its feet on cells x and x + 1 of row
// y + 1. Positions outside the map and tile IDs outside the tables answer "nothing here".
#include <algorithm>

#include "map/game_character.h"
#include "map/map_state.h"
#include "map/map_units.h"

namespace {

// With this bit the low four bits name blocked quarters of the tile; without it they name blocked
// directions.
constexpr int32_t kQuarterMode = 0x20;
constexpr int32_t kAbove = 0x10;
constexpr int32_t kCounter = 0x80;
constexpr int32_t kLayerBelowToo = 0x200;

int32_t directionBit(int32_t d) {
    switch (d) {
        case 2:
            return 0x1;
        case 4:
            return 0x2;
        case 6:
            return 0x4;
        case 8:
            return 0x8;
        default:
            return 0;
    }
}

// The blocking bit of the quarter that cell (x, y) is of its tile.
int32_t quarterBit(int32_t x, int32_t y) {
    // Wrapping moves a position by whole tiles, so the parity also holds past the edge of a
    // looping map. Cell (5, 2) is an upper right quarter and gives 0x4.
    const bool right = (x & 1) != 0, lower = (y & 1) != 0;
    if (!right && !lower) return 0x8;
    if (!right && lower) return 0x2;
    if (right && !lower) return 0x4;
    return 0x1;
}

}  // namespace

int32_t Game_MapState::tileIdAt(int32_t x, int32_t y, int32_t layer) const {
    const int64_t w = width(), h = height();
    if (w <= 0 || h <= 0 || layer < 0 || layer > 2 || static_cast<std::size_t>(layer) >= map.layers.size())
        return -1;
    // The position wraps whether or not the map loops, so the passability methods check the edges
    // first. On a map 20 tiles wide x = 43 becomes 3, which is tile column 1.
    const int64_t cx = wrapMod(x, 2 * w) / 2, cy = wrapMod(y, 2 * h) / 2;
    const auto& columns = map.layers[static_cast<std::size_t>(layer)];
    if (static_cast<std::size_t>(cx) >= columns.size()) return -1;
    const auto& column = columns[static_cast<std::size_t>(cx)];
    if (static_cast<std::size_t>(cy) >= column.size()) return -1;
    const int32_t v = column[static_cast<std::size_t>(cy)];
    // Negative cell values are no tile at all.
    if (v < 0) return -1;
    return v < 100000 ? v + 32 : v / 100000 - 1;
}

// Callers must test for a negative result before masking, since -1 has every bit set.
int32_t Game_MapState::tileFlagsOf(int32_t tileId) const {
    if (tileId < 0 || static_cast<std::size_t>(tileId) >= tileFlags.size()) return -1;
    return tileFlags[static_cast<std::size_t>(tileId)];
}

namespace {

// The layer whose tile decides for a column: from layer down while the tile is the empty autotile.
int32_t decidingLayer(const Game_MapState& m, int32_t x, int32_t y, int32_t layer) {
    while (layer > 0 && m.tileIdAt(x, y, layer) == 0) --layer;
    // Layer 0 is the answer even when its own tile is empty too. A missing tile (-1) is not
    // skipped: it decides, and both passability methods then answer blocked.
    return layer;
}

}  // namespace

bool Game_MapState::canPassTile(int32_t x, int32_t y, int32_t d, int32_t stepLength) const {
    const int64_t r = int64_t{y} + 1;
    // The second foot cell, x + 1, must be inside too: a map 20 tiles wide allows x up to 38.
    if (!loopX && (x < 0 || int64_t{x} >= 2 * int64_t{width()} - 1)) return false;
    if (!loopY && (r < 0 || r >= 2 * int64_t{height()})) return false;
    if (width() <= 0 || height() <= 0) return false;
    const int32_t row = static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    const int32_t bit = directionBit(d);
    const bool xOdd = (x & 1) != 0;
    for (int i = 0; i < 2; ++i) {
        const int32_t c = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + i, INT32_MIN, INT32_MAX));
        int32_t layer = 2;
        while (true) {
            layer = decidingLayer(*this, c, row, layer);
            const int32_t f = tileFlagsOf(tileIdAt(c, row, layer));
            if (f < 0) return false;
            if (f & kQuarterMode) {
                // A step of 2 is stopped by any blocked quarter, other lengths only by the quarter
                // this cell lies in.
                if (stepLength == 2 && (f & 0xF) != 0) return false;
                if (stepLength != 2 && (f & quarterBit(c, row)) != 0) return false;
            } else {
                // At odd x the feet stand on two tiles: for x = 5, cell 5 is the right half of
                // tile 2 and cell 6 the left half of tile 3. Direction 6 is tested on the first of
                // them, direction 4 on the second.
                if (d == 6 && i == 0 && (f & 0x4) && xOdd) return false;
                if (d == 4 && i == 1 && (f & 0x2) && xOdd) return false;
                if (stepLength == 1 && (f & bit)) {
                    if ((d == 6 || d == 4) && i == 0 && !xOdd) return false;
                    // With y even, row y + 1 is the lower half of its tile, where direction 2 can
                    // block; with y odd it is the upper half, where direction 8 can.
                    if (d == 2 && (y & 1) == 0) return false;
                    if (d == 8 && (y & 1) != 0) return false;
                }
                if (stepLength == 2 && (f & bit)) return false;
                if ((f & 0xF) == 0xF) return false;
            }
            // The layer below is asked only after this one has let the step through, so each layer
            // reached can still refuse.
            if ((f & kLayerBelowToo) && layer > 0) {
                --layer;
                continue;
            }
            break;
        }
    }
    return true;
}

bool Game_MapState::isCellPassable(int32_t x, int32_t y) const {
    if (!loopX && (x < 0 || int64_t{x} >= 2 * int64_t{width()})) return false;
    if (!loopY && (y < 0 || int64_t{y} >= 2 * int64_t{height()})) return false;
    if (width() <= 0 || height() <= 0) return false;
    int32_t layer = 2;
    while (true) {
        layer = decidingLayer(*this, x, y, layer);
        const int32_t f = tileFlagsOf(tileIdAt(x, y, layer));
        if (f < 0) return false;
        if ((f & 0xF) == 0xF) return false;
        // This comes before the quarter test, so the quarter bits of such a tile are not read
        // here, only the full block 0xF.
        if (f & kLayerBelowToo) {
            if (layer == 0) return true;
            --layer;
            continue;
        }
        if (f & kQuarterMode) return (f & quarterBit(x, y)) == 0;
        if (f & kAbove) {
            if (layer == 0) return true;
            --layer;
            continue;
        }
        return true;
    }
}

bool Game_MapState::isCounterCell(int32_t x, int32_t y) const {
    if (mapId == -1 || width() <= 0 || height() <= 0) return false;
    auto counter = [&](int32_t cx, int32_t cy, int32_t layer) {
        const int32_t f = tileFlagsOf(tileIdAt(cx, cy, layer));
        return f >= 0 && (f & kCounter) != 0;
    };
    const bool wholeTileSteps = gameSettingByte(8) != 0;
    for (int32_t layer = 2; layer >= 0; --layer) {
        if (wholeTileSteps) {
            if (counter(x, y, layer)) return true;
            continue;
        }
        // With half-tile steps the cells around the position count as well: for (5, 4) these are
        // columns 4 to 6 of rows 4 and 5.
        for (int32_t dy = 0; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (counter(static_cast<int32_t>(int64_t{x} + dx), static_cast<int32_t>(int64_t{y} + dy), layer))
                    return true;
    }
    return false;
}

uint8_t Game_MapState::tileTagAt(int32_t x, int32_t y) const {
    if (mapId == -1 || width() <= 0 || height() <= 0) return 0;
    auto tag = [&](int32_t cx, int32_t cy, int32_t layer) -> uint8_t {
        const int32_t id = tileIdAt(cx, cy, layer);
        if (id < 0 || static_cast<std::size_t>(id) >= tileTags.size()) return 0;
        return tileTags[static_cast<std::size_t>(id)];
    };
    const int32_t row = static_cast<int32_t>(int64_t{y} + 1);
    const int32_t right = static_cast<int32_t>(int64_t{x} + 1);
    for (int32_t layer = 2; layer >= 0; --layer) {
        const uint8_t a = tag(x, row, layer), b = tag(right, row, layer);
        // The topmost layer with a tag under either foot wins: tags 0 and 3 on layer 1 give 3, and
        // layer 0 is not read.
        if (a != 0 || b != 0) return std::max(a, b);
    }
    return 0;
}
