#pragma once
// Sample file contents for compression tests and benchmarks: random bytes, a PNG image and a text,
// each made deterministically from a seed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed);
// A valid PNG file (8-bit RGBA, zlib-compressed rows) of a gradient with noise.
std::vector<uint8_t> samplePngFile(int width, int height, uint32_t seed);
// A PNG file whose pixel (x, y) is pixel(x, y) as 0xAARRGGBB.
std::vector<uint8_t> pngFileOf(int width, int height, const std::function<uint32_t(int x, int y)>& pixel);
// Text lines of words (ASCII and UTF-8 Japanese) of about `size` bytes.
std::vector<uint8_t> sampleText(size_t size, uint32_t seed);
// The three above and runs of repeated bytes, mixed, about `size` bytes in all.
std::vector<uint8_t> mixedPayload(size_t size, uint32_t seed);
