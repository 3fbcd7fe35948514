#pragma once
// The tile change of the event command: one tile written into a rectangle of one layer of the current
// map, and the autotile patterns of the cells around it made to fit their new neighbours.
#include <cstdint>

// The pattern of an autotile cell from nine same-autotile flags (rows top to bottom, each left to
// right; index 4 is the cell itself): 1000 x top-left digit + 100 x top-right + 10 x bottom-left +
// bottom-right, each digit 0 (vertical and horizontal neighbour differ), 1 (only the vertical one is
// the same), 2 (only the horizontal one), 3 (both, but not the diagonal) or 4 (all three).
int computeAutotilePattern(const uint8_t flags[9]);

// Writes `tile` (0-31 an autotile slot, 32 and up a base tile ID) into the rectangle of layer 0..2 with
// top-left cell (x, y), cut at the map's edges, then gives every autotile cell of that layer on the
// rectangle's border and around it the pattern of its neighbours (the map's outside counts as the same
// autotile). Nothing happens for another layer, a tile outside the live tile-flag table or a top-left
// cell outside the map. With extendedDrawing the per-tile-image drawing rebuilds its row spans.
void changeMapTiles(int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, int64_t tile,
                    bool extendedDrawing);
