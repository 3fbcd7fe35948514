#include <cstdlib>

#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

// An opaque test card: hard-edged blocks, a thin line and noise, so that edges, flat areas and fine
// detail are all compared.
int testCard(int w, int h, unsigned seed) {
    int image = makeImage(w, h, true);
    uint32_t* p = imagePixels(image, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t c = ((x / 13 + y / 9) % 2) ? 0xFFE0C020u : 0xFF102080u;
            if (x == w / 3) c = 0xFFFFFFFFu;
            if (y > h / 2) c = 0xFF000000u | ((seed >> 8) & 0xFFFFFFu);
            p[y * w + x] = c;
        }
    }
    return image;
}

// The largest channel difference between two images of the same size, and the mean difference.
void compare(int a, int b, int n, int* largest, double* mean) {
    const uint32_t* pa = imagePixels(a, nullptr);
    const uint32_t* pb = imagePixels(b, nullptr);
    long sum = 0;
    *largest = 0;
    for (int i = 0; i < n; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = std::abs(int((pa[i] >> shift) & 255) - int((pb[i] >> shift) & 255));
            *largest = std::max(*largest, d);
            sum += d;
        }
    }
    *mean = double(sum) / (4.0 * n);
}

TEST_F(GraphicsTest, RunningSumBlurStaysCloseToTheExactGaussian) {
    // Sample width and strength pairs as the screen filter and the picture filter ask for them.
    struct Case {
        int width, strength, largest;
        double mean;
    };
    const Case cases[] = {
        {16, 300, 6, 0.6},   // the full-screen blur of the benchmark
        {16, 200, 9, 1.0},   // screen blur 2 at the wider sample width
        {32, 500, 3, 0.4},   // a wide picture blur
        {8, 400, 0, 0.0},    // cut short by its sample width: the exact weights
        {32, 1100, 0, 0.0},  // picture filter strength 10: cut short as well
        {8, 100, 0, 0.0},    // too narrow for boxes: the exact weights
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " strength " << c.strength);
        const int w = 61, h = 37;
        int fast = testCard(w, h, 7), exact = testCard(w, h, 7);
        ASSERT_TRUE(filterGauss(fast, c.width, c.strength));
        ASSERT_TRUE(filterGaussExact(exact, c.width, c.strength));
        int largest = 0;
        double mean = 0;
        compare(fast, exact, w * h, &largest, &mean);
        EXPECT_LE(largest, c.largest);
        EXPECT_LE(mean, c.mean);
    }
}

TEST_F(GraphicsTest, RunningSumBlurKeepsFlatAreasAndEdges) {
    // A flat image stays flat to the last level, also along its borders, and a lone column spreads
    // symmetrically; odd sizes exercise the unpaired ends of both passes.
    for (int w : {1, 2, 5, 33}) {
        int flat = makeImage(w, 7, true);
        fill(flat, 0xC0406080);
        ASSERT_TRUE(filterGauss(flat, 16, 300));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(pixel(flat, x, y), 0xC0406080u) << x << "," << y;
    }
    int line = makeImage(41, 5, true);
    fill(line, 0xFF000000);
    for (int y = 0; y < 5; ++y) imagePixels(line, nullptr)[y * 41 + 20] = 0xFFFFFFFF;
    ASSERT_TRUE(filterGauss(line, 16, 300));
    for (int d = 1; d < 20; ++d) EXPECT_EQ(pixel(line, 20 - d, 2), pixel(line, 20 + d, 2)) << d;
    EXPECT_GT(pixel(line, 20, 2) & 255, pixel(line, 22, 2) & 255);
    EXPECT_EQ(pixel(line, 0, 2), 0xFF000000u);  // beyond the reach of the kernel
    EXPECT_EQ(pixel(line, 20, 0), pixel(line, 20, 4));

    // Rows blurred four at a time (wide vectors, where the processor has them) and one at a time give
    // the same pixels: a card of four equal rows against its single row.
    int four = testCard(45, 1, 3);
    int single = testCard(45, 1, 3);
    int stacked = makeImage(45, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 45; ++x) imagePixels(stacked, nullptr)[y * 45 + x] = pixel(four, x, 0);
    ASSERT_TRUE(filterGauss(stacked, 16, 300));
    ASSERT_TRUE(filterGauss(single, 16, 300));
    for (int x = 0; x < 45; ++x) {
        EXPECT_EQ(pixel(stacked, x, 0), pixel(single, x, 0)) << x;
        EXPECT_EQ(pixel(stacked, x, 3), pixel(single, x, 0)) << x;
    }
}

}  // namespace
}  // namespace platform::testing
