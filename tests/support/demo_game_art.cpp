/*
 * Paints the demo game's pictures as functions from a pixel position to an ARGB colour, with alpha
 * in the top byte and 0 for a transparent pixel. The functions keep no state, so pixels can be
 * asked for in any order and give the same picture each time. Sheets are addressed as a whole: the
 * figure, signpost and water functions split the position into a cell and a place inside it, while
 * baseTilePixel takes the tile number from its caller.
 */
#include "support/demo_game_art.h"

#include <cmath>

namespace demo_art {

namespace {

constexpr int T = kTile;

// Each channel must be within 0 to 255; a larger one would spill into its neighbour.
uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Whether (x, y) lies inside the polygon of n points (even-odd rule on the pixel's centre).
bool insidePolygon(const double (*points)[2], int n, double x, double y) {
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = points[i][0], yi = points[i][1], xj = points[j][0], yj = points[j][1];
        // The first test picks edges that cross the pixel's row, which also rules out level edges
        // and so a division by zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// A five-pointed star about (12, 12), point up, scaled by `scale`.
bool insideStar(double x, double y, double scale) {
    double points[10][2];
    for (int k = 0; k < 10; ++k) {
        // Even k are the tips, odd k the notches. k = 0 points straight up, to (12, 1) at scale 1,
        // because y grows downwards.
        const double radius = (k % 2 == 0 ? 11.5 : 4.8) * scale;
        const double angle = -M_PI / 2 + k * M_PI / 5;
        points[k][0] = 12 + radius * std::cos(angle);
        points[k][1] = 12.5 + radius * std::sin(angle);
    }
    return insidePolygon(points, 10, x, y);
}

}  // namespace

const Figure kHero{rgb(90, 50, 30), rgb(50, 80, 190), rgb(60, 40, 30), false};
const Figure kFriend{rgb(220, 180, 80), rgb(60, 150, 80), rgb(70, 50, 30), false};
const Figure kVillager{rgb(40, 30, 35), rgb(190, 50, 70), rgb(90, 30, 40), true};

int noise(int x, int y) {
    // Unsigned arithmetic wraps by definition, so negative or large positions work too; the result
    // is 0 to 15.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 15);
}

uint32_t windowSkinPixel(int x, int y) {
    const bool rim = x < 2 || y < 2 || x >= 46 || y >= 46;
    const bool edge = x < 16 || y < 16 || x >= 32 || y >= 32;
    if (rim) return 0xFFE0E0F0u;
    return edge ? 0xE0182050u : 0xD0101840u;
}

uint32_t choiceCursorPixel(int, int) {
    return 0x60FFFFFFu;
}

uint32_t pauseCursorPixel(int x, int y) {
    // In the lower cell the shape sits one pixel further down, which makes the cursor bob. Its
    // rows are 8, 6, 4 and 2 pixels wide, a triangle pointing down.
    const int cellY = y % 16 - (y >= 16 ? 1 : 0);
    const bool inside = cellY >= 4 && cellY < 12 && x >= 4 + (cellY - 4) && x < 12 - (cellY - 4);
    return inside ? 0xFFFFFFFFu : 0x00000000u;
}

uint32_t badgePixel(int x, int y) {
    const int dx = x - 32, dy = y - 32;
    const int d2 = dx * dx + dy * dy;
    if (d2 > 31 * 31) return 0x00000000u;
    if (d2 > 27 * 27) return 0xFFFFF0C0u;
    // Inside the rim y is 5 to 59, so red stays within 90 to 198 and no channel overflows.
    return 0xFF000000u | static_cast<uint32_t>(80 + y * 2) << 16 | static_cast<uint32_t>(40 + x) << 8 | 0xC0u;
}

uint32_t figurePixel(const Figure& figure, int x, int y) {
    // The sheet has 6 by 4 cells. Position (130, 50) is column 4, row 1: the middle step of a
    // diagonal facing, looking right. y must stay below 192, as row indexes tables of four.
    const int column = x / 32, row = y / 48;
    const int pattern = column % 3;
    const bool diagonal = column >= 3;
    const int cx = x % 32, cy = y % 48;
    // Facing as a horizontal look (-1 left, 0 ahead, 1 right) and whether the face shows.
    static const int lookStraight[4] = {0, -1, 1, 0}, lookDiagonal[4] = {-1, 1, -1, 1};
    const int look = diagonal ? lookDiagonal[row] : lookStraight[row];
    const bool face = diagonal ? row < 2 : row != 3;
    const int hx = cx - 16, hy = cy - 14;
    if (hx * hx + hy * hy < 81) {
        // Ahead, both eyes show, from x 11 and 19; looking right leaves just the right one, moved
        // to 22.
        const bool eye = face && cy >= 12 && cy < 15 &&
                         ((look <= 0 && cx >= 11 + 3 * look && cx < 13 + 3 * look) ||
                          (look >= 0 && cx >= 19 + 3 * look && cx < 21 + 3 * look));
        if (eye) return rgb(30, 30, 40);
        return face && cy > 9 ? rgb(240, 200, 160) : figure.hair;
    }
    // The skirt widens by 1 pixel a side at row 31 and by 4 at row 38.
    const int flare = figure.skirt && cy >= 31 ? (cy - 29) / 2 : 0;
    if (cx >= 9 - flare && cx < 23 + flare && cy >= 23 && cy < 39) return figure.coat;
    // The shoes move in opposite directions: apart in pattern 0, together in pattern 2.
    const int swing = pattern == 0 ? -2 : pattern == 2 ? 2 : 0;
    if (cy >= 39 && cy < 46 &&
        ((cx >= 10 + swing && cx < 15 + swing) || (cx >= 17 - swing && cx < 22 - swing)))
        return figure.shoes;
    return 0u;
}

uint32_t signpostPixel(int x, int y) {
    const int cx = x % 32, cy = y % 48;
    if (cx >= 3 && cx < 29 && cy >= 12 && cy < 29) {
        const bool border = cx == 3 || cx == 28 || cy == 12 || cy == 28;
        // The last term leaves gaps, so each line shows two words, at x 9 to 14 and 18 to 23.
        const bool writing = (cy == 17 || cy == 21 || cy == 25) && cx >= 7 && cx < 25 && (cx / 3) % 3 != 2;
        if (border) return rgb(100, 60, 30);
        return writing ? rgb(70, 40, 20) : rgb(190 + noise(cx, cy) / 2, 140, 70);
    }
    if (cx >= 14 && cx < 18 && cy >= 29 && cy < 46) return rgb(120, 80, 40);
    return 0u;
}

uint32_t starIconPixel(int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    if (!insideStar(px, py, 1.0)) return 0u;
    // The smaller star lies over the full one, whose uncovered margin becomes the orange outline.
    return insideStar(px, py, 0.7) ? rgb(255, 225, 60) : rgb(230, 120, 20);
}

uint32_t baseTilePixel(int tile, int x, int y) {
    // The offset gives each tile its own grain.
    const int n = noise(x + tile * 97, y);
    switch (tile) {
        case 0:
            return rgb(70 + n, 150 + 2 * n, 60);
        case 1:
            return rgb(190 + n, 160 + n, 110);
        case 2: {
            const bool petal = (x % 16 - 8) * (x % 16 - 8) + (y % 16 - 8) * (y % 16 - 8) < 6;
            return petal ? rgb(240, 120 + 4 * n, 160) : rgb(70 + n, 150 + 2 * n, 60);
        }
        case 3:
            // Every second course shifts its joints by 16: x 0 in the first, x 16 in the next.
            return (y % 16 == 0 || (x + (y / 16) * 16) % 32 == 0) ? rgb(90, 90, 100)
                                                                  : rgb(150 + n, 150 + n, 160);
        case 8: {
            const int dx = x - 16, dy = y - 20;
            return dx * dx + dy * dy < 15 * 15 ? rgb(30 + n, 110 + 3 * n, 40) : 0u;
        }
        case 9: {
            // This is the circle of tile 8 moved up by 32, so with 32-pixel tiles the crown
            // continues when tile 9 is directly below tile 8.
            const int dx = x - 16, dy = y + 12;
            if (dx * dx + dy * dy < 15 * 15) return rgb(30 + n, 110 + 3 * n, 40);
            return (x >= 12 && x < 20 && y < 26) ? rgb(110, 70, 40) : 0u;
        }
        default:
            return rgb(70 + n, 150 + 2 * n, 60);
    }
}

uint32_t waterPixel(int x, int y) {
    const int frame = x / T, digit = y / T;
    const int qx = x % T, qy = y % T;  // position inside the tile
    // Stripes repeat every 12 pixels and each frame shifts them by 6, so frames 0 and 2 look
    // alike.
    const int wave = (qx + qy * 2 + frame * 6) % 12 < 2 ? 30 : 0;
    const uint32_t water = rgb(40 + wave, 90 + wave, 200);
    const uint32_t shore = rgb(200, 180, 120);
    const bool nearLeftRight = qx < 4 || qx >= T - 4;
    const bool nearTopBottom = qy < 4 || qy >= T - 4;
    // The rows match the digits of an autotile pattern: 0 has shore on all sides, 1 joins water
    // vertically, 2 horizontally, 3 lacks just the diagonal neighbour and keeps a corner of shore,
    // 4 is open water.
    switch (digit) {
        case 0:
            return nearLeftRight || nearTopBottom ? shore : water;
        case 1:
            return nearLeftRight ? shore : water;
        case 2:
            return nearTopBottom ? shore : water;
        case 3:
            return nearLeftRight && nearTopBottom ? shore : water;
        default:
            return water;
    }
}

}  // namespace demo_art
