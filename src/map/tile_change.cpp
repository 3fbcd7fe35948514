/*
 * Writes one tile value into a clipped rectangle of a map layer, then walks that rectangle and a
 * ring one cell wide around it to refit the autotile shapes. A cell holds (slot + 1) * 100000 plus
 * a four-digit pattern, or a plain number below 100000 for a base tile. The fill must come first,
 * because the second pass reads the neighbours' slots from the same cells it rewrites.
 */
#include "map/tile_change.h"

#include <algorithm>
#include <cstdint>

#include "map/map_state.h"
#include "state/scene_control.h"

namespace {

constexpr int32_t kAutotileUnit = 100000;

int quarterDigit(bool vertical, bool horizontal, bool diagonal) {
    if (!vertical) return horizontal ? 2 : 0;
    if (!horizontal) return 1;
    return diagonal ? 4 : 3;
}

}  // namespace

// A cell whose right, lower and lower-right neighbours alone match gets the digits 0, 2, 1 and 4,
// so 214: the top-left corner of a patch.
int computeAutotilePattern(const uint8_t flags[9]) {
    const bool up = flags[1] != 0, down = flags[7] != 0, left = flags[3] != 0, right = flags[5] != 0;
    return 1000 * quarterDigit(up, left, flags[0] != 0) + 100 * quarterDigit(up, right, flags[2] != 0) +
           10 * quarterDigit(down, left, flags[6] != 0) + quarterDigit(down, right, flags[8] != 0);
}

void changeMapTiles(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int64_t tile,
                    bool extendedDrawing) {
    Game_MapState& map = g_mapState;
    const int64_t mapWidth = map.width(), mapHeight = map.height();
    if (layer < 0 || layer > 2 || static_cast<size_t>(layer) >= map.map.layers.size()) return;
    if (tile < 0 || static_cast<uint64_t>(tile) >= map.tileFlags.size()) return;
    if (x < 0 || x >= mapWidth || y < 0 || y >= mapHeight) return;
    auto& cells = map.map.layers[static_cast<size_t>(layer)];
    // A layer shorter than its header (a damaged map) is read and written only where it has cells.
    auto cell = [&cells](int64_t cx, int64_t cy) -> int32_t* {
        if (cx < 0 || static_cast<uint64_t>(cx) >= cells.size()) return nullptr;
        auto& column = cells[static_cast<size_t>(cx)];
        if (cy < 0 || static_cast<uint64_t>(cy) >= column.size()) return nullptr;
        return &column[static_cast<size_t>(cy)];
    };
    const int64_t w = std::min<int64_t>(width, mapWidth - x);
    const int64_t h = std::min<int64_t>(height, mapHeight - y);
    // Tile 40 is stored as 8 and autotile 3 as 404444; tileIdAt undoes both. 4444 is the pattern
    // with all neighbours the same, which fits the inside of the rectangle that the second pass
    // skips.
    const int32_t value = tile >= 32 ? static_cast<int32_t>(tile - 32)
                                     : static_cast<int32_t>((tile + 1) * kAutotileUnit + 4444);
    for (int64_t cx = x; cx < x + w; ++cx)
        for (int64_t cy = y; cy < y + h; ++cy)
            if (int32_t* c = cell(cx, cy)) *c = value;

    for (int64_t cx = std::max<int64_t>(x - 1, 0); cx < std::min<int64_t>(mapWidth, x + w + 1); ++cx) {
        for (int64_t cy = std::max<int64_t>(y - 1, 0); cy < std::min<int64_t>(mapHeight, y + h + 1); ++cy) {
            // Cells strictly inside the rectangle keep their full pattern.
            if (x < cx && cx < x + w - 1 && y < cy && cy < y + h - 1) continue;
            int32_t* c = cell(cx, cy);
            if (c == nullptr) continue;
            // Only the slot is compared, and refitting leaves it as it was, so the order of the
            // cells does not change the result. Slot 0 gives 1 here.
            const int32_t autotile = *c / kAutotileUnit;
            if (autotile < 2) continue;  // base tiles and slot 0 keep their values
            uint8_t flags[9];
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = cx + dx, ny = cy + dy;
                    const bool outside = nx < 0 || nx >= mapWidth || ny < 0 || ny >= mapHeight;
                    const int32_t* n = outside ? nullptr : cell(nx, ny);
                    // A cell the layer lacks inside the map counts as different, unlike one beyond
                    // the map's edge.
                    flags[(dx + 1) + 3 * (dy + 1)] =
                        outside || (n != nullptr && *n / kAutotileUnit == autotile);
                }
            }
            *c = autotile * kAutotileUnit + computeAutotilePattern(flags);
        }
    }
    if (extendedDrawing) g_sceneControl.tileRefresh = 1;
}
