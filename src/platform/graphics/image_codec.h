#pragma once
// Reading PNG, JPEG, TIFF and BMP files from memory into premultiplied ARGB32 pixels, and encoding
// pixels as PNG and JPEG files in memory (the caller writes the bytes where they belong).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/image_budget.h"

namespace platform::gfx {

struct DecodedImage {
    std::vector<uint32_t> pixels;  // premultiplied ARGB32, width * height
    int width = 0;
    int height = 0;
    ImageBytes bytes;         // the pixels' share of the image budget
    bool overBudget = false;  // after a failure: the image budget refused it
};

// False for anything that is not a complete image of a known kind within maxSide on each side, and
// for an image whose pixels, with the decoder's own whole-image buffers, would pass the image budget:
// the share is taken from the size the file declares, before either is allocated. The pixels are
// decoded in place, with no second whole-image copy.
bool decodeImage(const void* data, std::size_t size, int maxSide, DecodedImage& out);

// `pixels` is premultiplied ARGB32 with a row pitch in pixels; out receives the whole file. With
// withAlpha false the alpha is not written. JPEG quality is 1..100 (clamped).
bool encodePng(const uint32_t* pixels, int width, int height, int pitch, bool withAlpha, std::string& out);
bool encodeJpeg(const uint32_t* pixels, int width, int height, int pitch, int quality, std::string& out);

}  // namespace platform::gfx
