// Image decoding (PNG, JPEG, TIFF, BMP) from memory, with the largest side the program allows.
#include "fuzz_support.h"
#include "platform/graphics/image_codec.h"
#include "support/sample_payloads.h"

namespace {

constexpr int kMaxImageSide = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    platform::gfx::DecodedImage image;
    // The result is ignored: failing to decode is as acceptable as succeeding, and only a crash or
    // a sanitizer report counts.
    platform::gfx::decodeImage(data, size, kMaxImageSide, image);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds = {{"png", fuzzBytes(samplePngFile(16, 9, 1))}};
    std::vector<std::uint32_t> pixels(12 * 8);
    // The multiplication scatters the colour bits and the OR keeps the top byte at 0xFF. For i =
    // 1, 2654435761 is 0x9E3779B1, shifted right by 8 it is 0x9E3779, and the pixel becomes
    // 0xFF9E3779.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    std::string jpeg;
    if (platform::gfx::encodeJpeg(pixels.data(), 12, 8, 12, 80, jpeg)) seeds.emplace_back("jpeg", jpeg);
    // A 2 x 2 BMP of 24-bit pixels.
    std::string bmp = "BM" + fuzzU32(70) + fuzzU32(0) + fuzzU32(54) + fuzzU32(40) + fuzzU32(2) + fuzzU32(2) +
                      std::string("\x01\x00\x18\x00", 4) + fuzzU32(0) + fuzzU32(16) + fuzzU32(2835) +
                      fuzzU32(2835) + fuzzU32(0) + fuzzU32(0) +
                      std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\x00\x00", 16);
    // The sizes agree: 54 bytes of headers and 16 of pixels make 70. A row of two 3-byte pixels
    // takes 6 bytes and is padded to 8.
    seeds.emplace_back("bmp", bmp);
    return seeds;
}
