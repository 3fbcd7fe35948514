/*
 * Puts tinted text pixels into compositor images and draws those images to the current draw
 * target. A block drawn once is copied into a shared scratch image, which is resized to fit and
 * cleared of the previous text first. A block drawn repeatedly gets an image of its own, which can
 * be composited many times until it is released. When the graphics header is absent, stubs that
 * draw nothing take the place of both paths.
 */
#include "platform/fonts/glyph_sink.h"

#include <algorithm>
#include <cstring>

#if __has_include("platform/graphics/graphics_draw.h")
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#define QUORVEL_FONTS_HAVE_COMPOSITOR 1
#endif

namespace platform::fontsys {

#ifdef QUORVEL_FONTS_HAVE_COMPOSITOR

namespace {

// One alpha image that every drawn text passes through; it grows to the largest block and shrinks back
// when it has become much larger than what is drawn. Only the part written last is cleared again.
struct Scratch {
    int image = -1;
    int width = 0;
    int height = 0;
    // Extent of the last block copied in; it must stay within the current image, since the next
    // clear writes that many rows and columns.
    int usedWidth = 0;
    int usedHeight = 0;
};
Scratch g_scratch;

bool ensureScratch(int width, int height) {
    Scratch& s = g_scratch;
    int w = 0, h = 0;
    bool live = s.image > 0 && imageSize(s.image, &w, &h);
    bool tooSmall = !live || w < width || h < height;
    // Too large means over 16 times the block's area, with the block counted as at least 4096
    // pixels. A 100x20 block thus keeps a 256x256 image (65536 pixels) but replaces a 300x300 one.
    bool tooLarge =
        live && static_cast<int64_t>(w) * h > 16 * std::max<int64_t>(4096, int64_t(width) * height);
    if (tooSmall || tooLarge) {
        if (live) deleteImage(s.image);
        // Growing keeps the larger of each old and new side: a 200x64 image that meets a 64x100
        // block becomes 200x100, so wide and tall texts don't keep replacing it.
        int newW = tooLarge ? width : std::max(width, live ? w : 0);
        int newH = tooLarge ? height : std::max(height, live ? h : 0);
        s.image = makeImage(std::max(newW, 64), std::max(newH, 64), true);
        if (s.image <= 0 || !imageSize(s.image, &s.width, &s.height)) {
            s = Scratch{};
            return false;
        }
        s.usedWidth = s.usedHeight = 0;
    }
    return true;
}

}  // namespace

// An empty block counts as drawn, but only once a draw target is known to exist. With `plain`,
// scale and angle are ignored and the position is cut toward zero: x = 10.7 with offsetX = -2
// draws at 8.
bool compositeBlock(const TintedBlock& block, double x, double y, double scaleX, double scaleY, double angle,
                    bool plain) {
    if (!graphicsStarted() || drawTarget() <= 0) return false;
    if (block.width <= 0 || block.height <= 0) return true;
    if (!ensureScratch(block.width, block.height)) return false;
    Scratch& s = g_scratch;
    int pitch = 0;
    uint32_t* px = imagePixels(s.image, &pitch);
    if (!px) return false;
    // The rotated draw below is given no source rectangle, so remains of a larger earlier text
    // would show beside a smaller one. Pitch counts pixels here, not bytes.
    for (int row = 0; row < s.usedHeight; ++row)
        std::memset(px + static_cast<size_t>(row) * pitch, 0, sizeof(uint32_t) * s.usedWidth);
    for (int row = 0; row < block.height; ++row)
        std::memcpy(px + static_cast<size_t>(row) * pitch,
                    block.pixels.data() + static_cast<size_t>(row) * block.width,
                    sizeof(uint32_t) * block.width);
    s.usedWidth = block.width;
    s.usedHeight = block.height;
    if (plain) {
        return drawImageRect(static_cast<int>(x) + block.offsetX, static_cast<int>(y) + block.offsetY, 0, 0,
                             block.width, block.height, s.image, true);
    }
    // The text's top-left corner is the image point (-offsetX, -offsetY).
    return drawImageRotated(x, y, -block.offsetX, -block.offsetY, scaleX, scaleY, angle, s.image, true);
}

// Overwrites *out without deleting an image it already holds, so release that first. The caller
// owns the new image until releaseCachedBlock.
bool makeCachedBlock(const TintedBlock& block, CachedBlock* out) {
    *out = CachedBlock{};
    out->offsetX = block.offsetX;
    out->offsetY = block.offsetY;
    if (block.width <= 0 || block.height <= 0) return true;
    if (!graphicsStarted()) return false;
    const int image = makeImage(block.width, block.height, true);
    int pitch = 0;
    uint32_t* px = image > 0 ? imagePixels(image, &pitch) : nullptr;
    if (!px) {
        if (image > 0) deleteImage(image);
        return false;
    }
    for (int row = 0; row < block.height; ++row)
        std::memcpy(px + static_cast<size_t>(row) * pitch,
                    block.pixels.data() + static_cast<size_t>(row) * block.width,
                    sizeof(uint32_t) * block.width);
    imagePixelsChanged(image);
    out->image = image;
    return true;
}

// Gives 1 when drawn or when there is no image to draw, 0 when drawing isn't possible, and -1 when
// the block's image handle no longer answers for its size.
int compositeCachedBlock(const CachedBlock& block, double x, double y, double scaleX, double scaleY, double angle,
                         bool plain) {
    if (!graphicsStarted() || drawTarget() <= 0) return 0;
    if (block.image <= 0) return 1;
    int width = 0, height = 0;
    if (!imageSize(block.image, &width, &height)) return -1;
    if (plain) {
        return drawImageRect(static_cast<int>(x) + block.offsetX, static_cast<int>(y) + block.offsetY, 0, 0, width,
                             height, block.image, true)
                   ? 1
                   : 0;
    }
    return drawImageRotated(x, y, -block.offsetX, -block.offsetY, scaleX, scaleY, angle, block.image, true) ? 1 : 0;
}

// Resetting the handle makes a second release harmless; a released block then composites as an
// empty one.
void releaseCachedBlock(CachedBlock& block) {
    if (block.image > 0) deleteImage(block.image);
    block.image = -1;
}

void releaseSink() {
    if (g_scratch.image > 0) deleteImage(g_scratch.image);
    g_scratch = Scratch{};
}

#else

// Without a compositor there is nothing to draw to.
bool compositeBlock(const TintedBlock&, double, double, double, double, double, bool) {
    return false;
}
bool makeCachedBlock(const TintedBlock&, CachedBlock*) {
    return false;
}
int compositeCachedBlock(const CachedBlock&, double, double, double, double, double, bool) {
    return 0;
}
void releaseCachedBlock(CachedBlock&) {}
void releaseSink() {}

#endif

}  // namespace platform::fontsys
