#pragma once
// What one screen-filter set asks of the kit in a frame: an HSB adjustment and a Gaussian blur, each
// interpolated from its start value to its target as its remaining frames count down to 0.
#include <cstdint>

struct ScreenFilterSet;

struct ScreenFilterCall {
    bool hsb = false;  // apply the HSB filter with the values below
    int hueType = 0;   // 0 hue relative, 1 hue absolute, others passed on unchanged
    int hue = 0;
    int saturation = 0;
    int brightness = 0;
    bool blur = false;     // apply the Gaussian filter with the values below
    int blurWidth = 8;     // 8 or 16 pixels across
    int blurStrength = 0;  // hundredths of a pixel
};

// The hue brought into the range of its type by whole turns: type 0 into -180..180 (-181 -> 179,
// 181 -> -179), type 1 into 0..360 (-1 -> 359, 361 -> 1); other types leave it.
int normaliseFilterHue(int hueType, int64_t hue);

// The filter calls of a set in its current state.
ScreenFilterCall screenFilterCall(const ScreenFilterSet& set, int hueType);
