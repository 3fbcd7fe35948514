#pragma once
// Compares a drawn image with a stored picture below tests/text/golden. QUORVEL_UPDATE_GOLDEN=1
// rewrites the picture first (after a deliberate change of the drawing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "support/image_files.h"

// Resolved before main, while the current folder is still the one the tests started in (runtime
// tests move into their game folder).
inline const std::filesystem::path kGoldenImageFolder =
    std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path()) / "golden";

// The pixels whose colour differs from the stored picture's; the test fails when the picture is
// missing or of another size.
inline int goldenImageDifferences(const std::string& name, int image) {
    const std::filesystem::path golden = kGoldenImageFolder / name;
    if (std::getenv("QUORVEL_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        EXPECT_TRUE(saveImagePngFile(image, golden.string()));
    }
    std::ifstream in(golden, std::ios::binary);
    EXPECT_TRUE(in) << golden;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int expected = platform::loadImageFromMemory(bytes.data(), bytes.size());
    int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
    platform::imageSize(image, &width, &height);
    if (expected <= 0 || !platform::imageSize(expected, &expectedWidth, &expectedHeight) ||
        expectedWidth != width || expectedHeight != height) {
        ADD_FAILURE() << golden << " is missing or of another size";
        platform::deleteImage(expected);
        return -1;
    }
    int pitch = 0, expectedPitch = 0;
    const uint32_t* have = platform::imagePixels(image, &pitch);
    const uint32_t* want = platform::imagePixels(expected, &expectedPitch);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((want[y * expectedPitch + x] & 0xFFFFFF) != (have[y * pitch + x] & 0xFFFFFF)) ++differing;
    platform::deleteImage(expected);
    return differing;
}
