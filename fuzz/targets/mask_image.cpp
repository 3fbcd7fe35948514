// Mask images loaded from a file image in memory (platform/graphics/graphics_mask.h): an image file of
// any kind the image loader reads, turned into one grey byte a pixel from the image budget. A mask
// loads when the image decodes within the budget, is as large as the image, takes its bytes from the
// budget and gives them back when deleted, and is drawn onto the mask plane at any place. An input is
// the place (two signed 16-bit values), a byte of flags (bit 0: white is see-through) and the file.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_mask.h"
#include "platform/graphics/graphics_state.h"
#include "platform/graphics/image_budget.h"
#include "platform/graphics/image_codec.h"
#include "support/sample_payloads.h"

namespace {

bool graphicsReady() {
    static const bool ready = platform::startGraphics(160, 120) && platform::createMaskPlane();
    return ready;
}

std::string place(std::int16_t x, std::int16_t y, std::uint8_t flags) {
    return fuzzU8(static_cast<std::uint8_t>(x & 0xFF)) + fuzzU8(static_cast<std::uint8_t>((x >> 8) & 0xFF)) +
           fuzzU8(static_cast<std::uint8_t>(y & 0xFF)) + fuzzU8(static_cast<std::uint8_t>((y >> 8) & 0xFF)) +
           fuzzU8(flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    if (!graphicsReady()) return 0;
    FuzzInput input(data, size);
    const auto x = static_cast<std::int16_t>(input.u8() | input.u8() << 8);
    const auto y = static_cast<std::int16_t>(input.u8() | input.u8() << 8);
    const bool whiteSeeThrough = (input.u8() & 1) != 0;
    const std::string file = input.rest();

    // What the image loader reads of the file, its pixels let go of before the mask loads.
    bool decoded = false;
    int imageWidth = 0, imageHeight = 0;
    {
        platform::gfx::DecodedImage image;
        decoded = platform::gfx::decodeImage(file.data(), file.size(), platform::gfx::MaxImageSide, image);
        imageWidth = image.width;
        imageHeight = image.height;
    }
    const std::uint64_t before = platform::imageBytesInUse();
    const int mask = platform::loadMaskFromMemory(file.data(), file.size());
    if (mask <= 0) {
        if (platform::imageBytesInUse() != before) std::abort();
        return 0;
    }
    int width = 0, height = 0;
    if (!decoded || !platform::maskSize(mask, &width, &height) || width != imageWidth || height != imageHeight ||
        width <= 0 || height <= 0)
        std::abort();
    if (platform::imageBytesInUse() != before + static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height))
        std::abort();
    platform::fillMaskPlane(0);
    platform::drawMask(x, y, mask, whiteSeeThrough);
    platform::maskPlaneValue(x, y);
    if (!platform::deleteMask(mask) || platform::imageBytesInUse() != before || platform::maskCount() != 0)
        std::abort();
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds = {
        {"png", place(3, 4, 0) + fuzzBytes(samplePngFile(16, 9, 1))},
        {"png-white-see-through", place(-5, 100, 1) + fuzzBytes(pngFileOf(7, 5, [](int px, int py) {
                                      return px == py ? 0xFFFFFFFFu : 0xFF000000u | static_cast<std::uint32_t>(px * 40);
                                  }))},
        {"png-past-the-plane", place(150, 115, 0) + fuzzBytes(samplePngFile(40, 30, 2))},
        {"not-an-image", place(0, 0, 0) + "GIF89a"},
    };
    std::vector<std::uint32_t> pixels(12 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    std::string jpeg;
    if (platform::gfx::encodeJpeg(pixels.data(), 12, 8, 12, 80, jpeg)) seeds.emplace_back("jpeg", place(-32768, 32767, 1) + jpeg);
    return seeds;
}
