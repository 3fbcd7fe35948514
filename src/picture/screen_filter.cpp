/*
 * Turns the counters and values of a filter set into one frame's call. Hue, saturation and
 * brightness share one countdown and the blur has its own, so either can be at rest while the
 * other moves. Arithmetic stays in 64 bits until the results are clamped to int, and the set is
 * only read.
 */
#include "picture/screen_filter.h"

#include <algorithm>
#include <cstdint>

#include "state/game_system_state.h"

namespace {

int64_t floorMod(int64_t value, int64_t modulus) {
    // The remainder takes the sign of value, so -1 with modulus 360 gives -1, then 359.
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// target + (start - target) x remaining / duration, the duration at least 1.
int64_t interpolate(int64_t target, int64_t start, int64_t remaining, int64_t duration, int64_t scale = 1) {
    // Scaling comes before the truncating division, which keeps the fraction: from 1 to 0 with 1
    // of 3 frames remaining gives 33 at scale 100.
    return target * scale + (start - target) * remaining * scale / std::max<int64_t>(duration, 1);
}

}  // namespace

int normaliseFilterHue(int hueType, int64_t hue) {
    if (hueType == 0) {
        if (hue < -180) return static_cast<int>(floorMod(hue + 180, 360) - 180);
        // The offset of 179 keeps the upper end reachable: 540 becomes 180, not -180.
        if (hue > 180) return static_cast<int>(floorMod(hue + 179, 360) - 179);
    } else if (hueType == 1) {
        if (hue < 0) return static_cast<int>(floorMod(hue, 360));
        if (hue > 360) return static_cast<int>(floorMod(hue - 1, 360) + 1);
    }
    return clampToInt(hue);
}

ScreenFilterCall screenFilterCall(const ScreenFilterSet& set, int hueType) {
    ScreenFilterCall call;
    call.hueType = hueType;
    int64_t hsb[3] = {set.hsbTarget[0], set.hsbTarget[1], set.hsbTarget[2]};
    if (set.hsbRemaining == set.hsbDuration) {
        // At rest: an absolute hue always holds; otherwise only a finished change that moves something.
        const bool moves = set.hsbTarget[0] != 0 || set.hsbTarget[1] != 0 || set.hsbTarget[2] != 0;
        call.hsb = hueType == 1 || (set.hsbRemaining <= 0 && moves);
    } else {
        for (int k = 0; k < 3; ++k)
            hsb[k] = interpolate(set.hsbTarget[k], set.hsbStart[k], set.hsbRemaining, set.hsbDuration);
        call.hsb = true;
    }
    call.hue = normaliseFilterHue(hueType, hsb[0]);
    call.saturation = clampToInt(hsb[1]);
    call.brightness = clampToInt(hsb[2]);

    if (set.blurRemaining == set.blurDuration) {
        if (set.blurRemaining <= 0 && set.blurTarget != 0) {
            call.blur = true;
            call.blurWidth = set.blurTarget > 8 ? 16 : 8;
            call.blurStrength = clampToInt(int64_t{set.blurTarget} * 100);
        }
    } else {
        // From 0 to 10 with 5 of 10 frames remaining, this is 1000 - 500 = 500, so the width is 8.
        const int64_t strength = std::min<int64_t>(
            1600, interpolate(set.blurTarget, set.blurStart, set.blurRemaining, set.blurDuration, 100));
        call.blur = true;
        call.blurWidth = strength > 800 ? 16 : 8;
        call.blurStrength = clampToInt(strength);
    }
    return call;
}
