/*
 * Keeps the 8-bit plane that blocks drawing and the grey pictures stamped onto it, both inside the
 * shared compositor state, so nothing here works while state() is null. File images are decoded to
 * 32-bit pixels, reduced to one level a pixel and kept under handles. The plane has to be created
 * before it can be filled, read or drawn on.
 */
#include "platform/graphics/graphics_mask.h"

#include <algorithm>

#include "platform/graphics/graphics_state.h"
#include "platform/graphics/image_codec.h"

namespace platform {

using namespace gfx;

bool createMaskPlane() {
    GraphicsState* s = state();
    if (!s) return false;
    // An existing plane keeps its contents; a second call does not reset it to 0.
    if (!s->maskPlaneExists) {
        s->maskPlane.assign(static_cast<size_t>(s->screenWidth) * s->screenHeight, 0);
        s->maskPlaneExists = true;
    }
    return true;
}

void deleteMaskPlane() {
    GraphicsState* s = state();
    if (!s) return;
    s->maskPlane.clear();
    s->maskPlane.shrink_to_fit();
    s->maskPlaneExists = false;
}

bool maskPlaneExists() {
    GraphicsState* s = state();
    return s && s->maskPlaneExists;
}

bool fillMaskPlane(int value) {
    GraphicsState* s = state();
    if (!s || !s->maskPlaneExists) return false;
    // Clamping comes before the narrowing: 256 would otherwise wrap to 0 and open the plane
    // instead of blocking.
    std::fill(s->maskPlane.begin(), s->maskPlane.end(), static_cast<uint8_t>(std::clamp(value, 0, 255)));
    return true;
}

int maskPlaneValue(int x, int y) {
    GraphicsState* s = state();
    if (!s || !s->maskPlaneExists || x < 0 || y < 0 || x >= s->screenWidth || y >= s->screenHeight) return -1;
    return s->maskPlane[static_cast<size_t>(y) * s->screenWidth + x];
}

int loadMaskFromMemory(const void* data, std::size_t size) {
    GraphicsState* s = state();
    if (!s) return -1;
    DecodedImage decoded;
    if (!decodeImage(data, size, MaxImageSide, decoded)) return -1;
    // The decoded pixels keep their own share until this function returns, so a 100 x 100 picture
    // needs 40000 + 10000 bytes of budget at the peak and 10000 afterwards.
    auto mask = std::make_unique<MaskImage>();
    // A mask image keeps a byte a pixel, from the same image budget.
    if (!mask->bytes.take(decoded.pixels.size())) return -1;
    mask->width = decoded.width;
    mask->height = decoded.height;
    mask->levels.resize(decoded.pixels.size());
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        uint32_t p = decoded.pixels[i];
        // The weights add up to 4, so the sum is at most 1020 and the level at most 255; pure
        // green gives 510 / 4 = 127. The colours are premultiplied, so a fully transparent pixel
        // counts as 0.
        mask->levels[i] = static_cast<uint8_t>((((p >> 16) & 255) + 2 * ((p >> 8) & 255) + (p & 255)) / 4);
    }
    return s->masks.add(std::move(mask));
}

bool deleteMask(int mask) {
    GraphicsState* s = state();
    return s && s->masks.erase(mask);
}

void deleteAllMasks() {
    if (GraphicsState* s = state()) s->masks.clear();
}

bool maskSize(int handle, int* width, int* height) {
    GraphicsState* s = state();
    MaskImage* mask = s ? s->masks.find(handle) : nullptr;
    if (width) *width = mask ? mask->width : 0;
    if (height) *height = mask ? mask->height : 0;
    return mask != nullptr;
}

int maskCount() {
    GraphicsState* s = state();
    return s ? s->masks.size() : 0;
}

bool drawMask(int x, int y, int handle, bool whiteSeeThrough) {
    GraphicsState* s = state();
    MaskImage* mask = s ? s->masks.find(handle) : nullptr;
    if (!mask || !s->maskPlaneExists) return false;
    const uint8_t seeThrough = whiteSeeThrough ? 255 : 0;
    // The sums are made in 64 bits so that a position near the int limit cannot overflow. With x =
    // -3 and a width of 10, columns 0 to 6 are written from source columns 3 to 9. A picture
    // wholly off the screen leaves the loops empty and still returns true.
    long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    long long x1 = std::min<long long>(static_cast<long long>(x) + mask->width, s->screenWidth);
    long long y1 = std::min<long long>(static_cast<long long>(y) + mask->height, s->screenHeight);
    for (long long py = y0; py < y1; ++py) {
        const uint8_t* src = mask->levels.data() + static_cast<size_t>(py - y) * mask->width;
        uint8_t* dst = s->maskPlane.data() + static_cast<size_t>(py) * s->screenWidth;
        for (long long px = x0; px < x1; ++px) {
            uint8_t v = src[px - x];
            if (v != seeThrough) dst[px] = v;
        }
    }
    return true;
}

}  // namespace platform
