#pragma once
// Shared set-up of the compositor tests: a started compositor with a small back screen, images made
// from literal pixels, and pixel reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_filter.h"
#include "platform/graphics/graphics_mask.h"

namespace platform::testing {

class GraphicsTest : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_TRUE(startGraphics(16, 8)); }
    void TearDown() override { stopGraphics(); }

    // An image of the given size holding `pixels` (premultiplied, row by row).
    static int imageOf(int w, int h, std::initializer_list<uint32_t> pixels, bool alpha = true) {
        int handle = makeImage(w, h, alpha);
        int pitch = 0;
        uint32_t* p = imagePixels(handle, &pitch);
        auto it = pixels.begin();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w && it != pixels.end(); ++x) p[y * pitch + x] = *it++;
        return handle;
    }
    static uint32_t pixel(int image, int x, int y) {
        int pitch = 0;
        uint32_t* p = imagePixels(image, &pitch);
        return p[y * pitch + x];
    }
    static void fill(int image, uint32_t value) {
        int w = 0, h = 0, pitch = 0;
        imageSize(image, &w, &h);
        uint32_t* p = imagePixels(image, &pitch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * pitch + x] = value;
    }
    static uint32_t back(int x, int y) { return pixel(backScreen(), x, y); }
};

// A PNG file in memory of w x h straight RGBA pixels.
std::vector<uint8_t> pngBytes(int w, int h, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> readFile(const std::string& path);

// A temporary folder removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace platform::testing
