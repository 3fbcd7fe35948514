/*
 * Draws a window or shape picture into a box, reading everything from the Picture and changing
 * nothing in it. A negative shapeType leads to the nine image pieces, any other value to plain
 * geometry, white except for the gradients. Both paths scale game pixels by g_screenScale, taken
 * as at least 1: shapes receive corners that are already scaled, while window pieces are laid out
 * in game pixels and scaled at each draw call.
 */
#include "picture/picture_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "base/main_globals.h"
#include "picture/picture.h"
#include "platform/graphics/graphics_draw.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;

// The two colours of a gradient code: six digits d1..d6, each giving min(255, d x 29).
void gradientColours(int32_t code, int first[3], int second[3]) {
    int digits[6];
    // Widened before abs, because the lowest 32-bit value has no positive counterpart in 32 bits.
    int64_t value = std::abs(static_cast<int64_t>(code));
    // Filled from the right, so short codes get leading zeros and digits beyond six are dropped.
    // Code 911119 gives 255,29,29 and 29,29,255, as 9 x 29 = 261 is cut to 255.
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<int>(value % 10);
        value /= 10;
    }
    for (int ch = 0; ch < 3; ++ch) {
        first[ch] = std::min(255, digits[ch] * 29);
        second[ch] = std::min(255, digits[ch + 3] * 29);
    }
}

uint32_t rgb(const int c[3]) {
    return (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | static_cast<uint32_t>(c[2]);
}

void drawGradient(const Picture& p, int x1, int y1, int x2, int y2, bool horizontal) {
    const int s = std::max(1, g_screenScale);
    int first[3], second[3];
    gradientColours(p.shapeParam, first, second);
    // One strip per game pixel. When this is 0 the loop, and with it the division by n, is
    // skipped.
    const int n = std::abs(horizontal ? x2 - x1 : y2 - y1) / s;
    int colour[3];
    for (int i = 0; i < n; ++i) {
        // From 255 to 0 over 100 strips, strip 50 gets 255 - 127 = 128 and strip 99 gets 3; the
        // second colour itself is not reached here.
        for (int ch = 0; ch < 3; ++ch) colour[ch] = first[ch] - (first[ch] - second[ch]) * i / n;
        if (horizontal) {
            platform::drawBox(x1 + i * s, y1, x1 + (i + 1) * s, y2, rgb(colour), true);
        } else {
            platform::drawBox(x1, y1 + i * s, x2, y1 + (i + 1) * s, rgb(colour), true);
        }
    }
    if (horizontal) {
        platform::drawBox(x1 + n * s, y1, x2, y2, rgb(second), true);
    } else {
        platform::drawBox(x1, y1 + n * s, x2, y2, rgb(second), true);
    }
}

void drawShape(const Picture& p, int x1, int y1, int x2, int y2) {
    // Only exactly 1 fills a closed shape; for a line the same field is the thickness.
    const bool filled = p.shapeFilled == 1;
    switch (p.shapeType) {
        case 0:
            platform::drawBox(x1, y1, x2, y2, White, filled);
            break;
        case 1:
            platform::drawLine(x1, y1, x2, y2, White, std::max(1, p.shapeFilled));
            break;
        case 2:
            platform::drawOval((x1 + x2) / 2, (y1 + y2) / 2, std::abs(x2 - x1) / 2, std::abs(y2 - y1) / 2, White, filled,
                               1);
            break;
        case 3:
            // The codes follow readShapeName: 1 down, 2 left, 3 right, 4 up, naming the side the
            // tip points to. Other codes draw nothing.
            switch (p.shapeParam) {
                case 1:
                    platform::drawTriangle(x1, y1, x2, y1, (x1 + x2) / 2, y2, White, filled);
                    break;
                case 2:
                    platform::drawTriangle(x2, y1, x2, y2, x1, (y1 + y2) / 2, White, filled);
                    break;
                case 3:
                    platform::drawTriangle(x1, y1, x1, y2, x2, (y1 + y2) / 2, White, filled);
                    break;
                case 4:
                    platform::drawTriangle(x1, y2, x2, y2, (x1 + x2) / 2, y1, White, filled);
                    break;
                default:
                    break;
            }
            break;
        case 4:
        case 5:
            drawGradient(p, x1, y1, x2, y2, p.shapeType == 4);
            break;
        default:
            break;
    }
}

// The nine pieces of a window image: corners at their own size, edges and centre stretched or tiled.
void drawWindow(const Picture& p, double L, double T, double R, double B, double theta) {
    // Cells are numbered row by row, 0 to 8 with 4 in the centre; with fewer the indexes below
    // would run past the end.
    if (p.cellHandles.size() < 9) return;
    const double s = std::max(1, g_screenScale);
    const double cw = p.widthTarget, ch = p.heightTarget;
    const auto& c = p.cellHandles;
    auto stretch = [&](int cell, double x1, double y1, double x2, double y2) {
        platform::drawImageStretchedF(x1 * s, y1 * s, x2 * s, y2 * s, c[static_cast<size_t>(cell)], true);
    };
    stretch(0, L, T, L + cw, T + ch);
    stretch(2, R - cw, T, R, T + ch);
    stretch(6, L, B - ch, L + cw, B);
    stretch(8, R - cw, B - ch, R, B);
    if (!p.windowFlag) {
        stretch(3, L, T + ch, L + cw, B - ch);
        stretch(5, R - cw, T + ch, R, B - ch);
        stretch(1, L + cw, T, R - cw, T + ch);
        stretch(4, L + cw, T + ch, R - cw, B - ch);
        stretch(7, L + cw, B - ch, R - cw, B);
        return;
    }
    const int spanX = static_cast<int>(R - cw - L), spanY = static_cast<int>(B - ch - T);
    // Centres the pattern by shifting it half of what is left after whole pairs of tiles: a span
    // of 100 with 16-pixel cells leaves 100 % 32 = 4, so 2. An empty cell size would make the
    // modulo divide by zero.
    const double tx = cw > 0 ? (spanX % static_cast<int>(2 * cw)) / 2 : 0;
    const double ty = ch > 0 ? (spanY % static_cast<int>(2 * ch)) / 2 : 0;
    auto tile = [&](int cell, double x1, double y1, double x2, double y2, double ox, double oy, double angle) {
        platform::drawImageTiled(static_cast<int>(x1 * s), static_cast<int>(y1 * s), static_cast<int>(x2 * s),
                                 static_cast<int>(y2 * s), ox * s, oy * s, s, angle, c[static_cast<size_t>(cell)], true);
    };
    // Side edges shift only vertically and the top and bottom only horizontally, with the centre's
    // own offsets, so the patterns line up. Only the centre turns by theta.
    tile(3, L, T + ch, L + cw, B - ch, 0, ty, 0);
    tile(5, R - cw, T + ch, R, B - ch, 0, ty, 0);
    tile(1, L + cw, T, R - cw, T + ch, tx, 0, 0);
    tile(4, L + cw, T + ch, R - cw, B - ch, tx, ty, theta);
    tile(7, L + cw, B - ch, R - cw, B, tx, 0, 0);
}

}  // namespace

void drawWindowOrShape(const Picture& picture, double left, double top, double right, double bottom, double theta) {
    if (picture.shapeType < 0) {
        drawWindow(picture, left, top, right, bottom, theta);
        return;
    }
    const int s = std::max(1, g_screenScale);
    // Truncated before scaling, so corners fall on whole game pixels: 10.7 at scale 2 becomes 20,
    // not 21. Theta has no effect on shapes.
    drawShape(picture, static_cast<int>(left) * s, static_cast<int>(top) * s, static_cast<int>(right) * s,
              static_cast<int>(bottom) * s);
}
