#pragma once
// The blend loops: one span of source pixels onto one span of target pixels under a blend mode, a
// parameter, per-channel brightness and the mask. Integer arithmetic only, so every machine gives
// the same pixels.
#include <cstdint>

namespace platform::gfx {

// round(a * b / 255) for a, b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

struct BlendSetup {
    int mode = 0;     // 0, 1, 2, 3, 4, 10 or 11
    int param = 255;  // 0..255
    int bright[3] = {255, 255, 255};
    bool opaqueSource = false;  // source alpha read as 255 (drawing without transparency)
};

// Source over for n pixels, no parameter, brightness or mask: D = S + D * (255 - Sa) / 255.
void overSpan(uint32_t* dst, const uint32_t* src, int n);
// overSpan for h rows of w pixels; the pitches count pixels.
void overBlock(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h);

// Blends n pixels. Where `mask` is given, a pixel whose mask byte is non-zero is left alone.
void blendSpan(uint32_t* dst, const uint32_t* src, int n, const BlendSetup& setup, const uint8_t* mask);

}  // namespace platform::gfx
