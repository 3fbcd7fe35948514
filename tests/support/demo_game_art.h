#pragma once
// The images of the demo game, drawn pixel by pixel at write time: each function gives the colour of
// pixel (x, y) as 0xAARRGGBB (premultiplied; 0 is clear).
#include <cstdint>

namespace demo_art {

constexpr int kTile = 32;  // tile size

// The window skin: 3 x 3 cells of 16 pixels, a light rim around a dark blue, slightly clear centre.
uint32_t windowSkinPixel(int x, int y);
// The choice cursor: one animation cell of 3 x 3 cells of 8 pixels, a pale highlight.
uint32_t choiceCursorPixel(int x, int y);
// The message wait cursor: two cells of 16 x 16, a triangle pointing down that moves one pixel.
uint32_t pauseCursorPixel(int x, int y);
// The picture of the demo: a round badge of 64 x 64 with a bright rim, clear outside the circle.
uint32_t badgePixel(int x, int y);

// The colours that tell the figures of the character chips apart.
struct Figure {
    uint32_t hair;
    uint32_t coat;
    uint32_t shoes;
    bool skirt;  // the coat widens below the waist
};
extern const Figure kHero;      // brown hair, blue coat
extern const Figure kFriend;    // fair hair, green coat
extern const Figure kVillager;  // dark hair, a red dress
// A character chip of six columns (three walking patterns, then the same three for the diagonal
// facings) by four facings of 32 x 48 cells: a round head over a coat; the eyes show where the figure
// looks and the feet swing with the pattern. The chip is 192 x 192.
uint32_t figurePixel(const Figure& figure, int x, int y);
// A signpost in every cell of the same 192 x 192 chip layout: a wooden board on a post.
uint32_t signpostPixel(int x, int y);
// Icon 1 of the text's icon code: a yellow star of 24 x 24 with an orange rim.
uint32_t starIconPixel(int x, int y);

// The base tileset, 8 x 2 tiles: 0 grass, 1 path, 2 flowers, 3 wall; 8 a tree top (drawn above the
// characters), 9 a tree trunk, both clear around them. x and y are inside the tile.
uint32_t baseTilePixel(int tile, int x, int y);
// The pond autotile, 3 frames across and 5 pattern rows of one tile: the pattern digit of a quarter
// chooses its edges (0 an outer corner, 1 an edge along the sides, 2 an edge along the top or bottom,
// 3 an inner corner, 4 open water).
uint32_t waterPixel(int x, int y);

// A small deterministic noise (0..15) for texture.
int noise(int x, int y);

}  // namespace demo_art
