#pragma once
// Inner part of the font layer: the hand-over of tinted text to the compositor. Not for use outside
// src/platform/fonts.
#include <cstdint>
#include <vector>

namespace platform::fontsys {

// Premultiplied ARGB32 pixels of a drawn text, placed with its pixel (0, 0) at (offsetX, offsetY)
// from the text's top-left corner (glyphs and edges may reach left of or above that corner).
struct TintedBlock {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// Composites the block onto the current draw target with the current blend mode, brightness and
// mask: the text's top-left corner lands on (x, y), the block is zoomed by (scaleX, scaleY) and turned
// by `angle` radians about that corner. `plain` draws at the integer point without resampling.
// False when there is no draw target.
bool compositeBlock(const TintedBlock& block, double x, double y, double scaleX, double scaleY, double angle,
                    bool plain);

// A tinted block kept as a compositor image of its own, drawn again without tinting it anew.
struct CachedBlock {
    int image = -1;  // -1: the block drew nothing (blank text)
    int offsetX = 0;
    int offsetY = 0;
};
// Makes the image of a block; false without a compositor.
bool makeCachedBlock(const TintedBlock& block, CachedBlock* out);
// Draws a kept block as compositeBlock draws a fresh one. -1 when its image is gone (the compositor
// was reset): the caller makes it again.
int compositeCachedBlock(const CachedBlock& block, double x, double y, double scaleX, double scaleY, double angle,
                         bool plain);
void releaseCachedBlock(CachedBlock& block);

// Drops the sink's own images (at shutdown).
void releaseSink();

}  // namespace platform::fontsys
