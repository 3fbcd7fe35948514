#pragma once
// Arithmetic the map and its characters share: wrapping onto a looping axis, clamping 64-bit results
// back into the 32-bit fields, and the game screen's size in pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/main_globals.h"

// a modulo n in 0..n-1 (a itself when n is not positive).
inline int64_t wrapMod(int64_t a, int64_t n) {
    if (n <= 0) return a;
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// The shorter way round from a difference d on an axis of span cells that loops (d itself otherwise).
inline int64_t loopDistance(int64_t d, bool loops, int64_t span) {
    if (!loops || span <= 0) return d;
    int64_t best = d;
    if (std::llabs(d - span) < std::llabs(best)) best = d - span;
    if (std::llabs(d + span) < std::llabs(best)) best = d + span;
    return best;
}

inline int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The game screen in pixels: the drawn screen divided by the screen scale.
inline int32_t gameScreenWidth() {
    return g_screenScale > 0 ? g_screenWidth / g_screenScale : g_screenWidth;
}
inline int32_t gameScreenHeight() {
    return g_screenScale > 0 ? g_screenHeight / g_screenScale : g_screenHeight;
}
