// The vector loops of the blits and blurs against their plain twins: the same random pixels through
// both paths must give identical results, so the plain loops are run on every machine.
#include <algorithm>
#include <random>
#include <vector>

#include "platform/graphics/blend.h"
#include "platform/graphics/graphics_fixture.h"
#include "platform/graphics/vector_paths.h"

namespace platform::testing {
namespace {

// Widths below four, odd widths and widths around a multiple of four (the vector loops take four
// pixels a step and finish the rest one by one).
struct Size {
    int w, h;
};
const Size kSizes[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 7}, {7, 5}, {8, 3}, {13, 9}, {33, 17}, {61, 37}};

// Random pixels with the values the loops treat apart: transparent, opaque, premultiplied with any
// alpha, and colour above alpha (which only saturation keeps in range).
std::vector<uint32_t> randomPixels(size_t n, std::mt19937& rng) {
    std::vector<uint32_t> v(n);
    for (uint32_t& p : v) {
        const uint32_t kind = rng() % 8, bits = rng();
        if (kind == 0) {
            p = 0;
        } else if (kind == 1) {
            p = bits | 0xFF000000u;
        } else if (kind == 2) {
            p = bits;  // colour may exceed alpha
        } else {
            const uint32_t a = bits >> 24;
            const uint32_t r = ((bits >> 16) & 255) % (a + 1), g = ((bits >> 8) & 255) % (a + 1),
                           b = (bits & 255) % (a + 1);
            p = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return v;
}

// The plain and vector results are the same pixels; a difference is reported at its first pixel.
void expectSame(const std::pair<std::vector<uint32_t>, std::vector<uint32_t>>& out) {
    ASSERT_EQ(out.first.size(), out.second.size());
    const auto diff = std::mismatch(out.first.begin(), out.first.end(), out.second.begin());
    if (diff.first == out.first.end()) return;
    ADD_FAILURE() << "pixel " << (diff.first - out.first.begin()) << ": plain " << std::hex << *diff.first
                  << ", vector " << *diff.second;
}

// Restores the default path whatever the test does.
class BothPaths : public GraphicsTest {
  protected:
    void TearDown() override {
        setVectorPathsEnabled(true);
        GraphicsTest::TearDown();
    }
    // Runs `f` on a copy of `start` under each path and returns both results.
    template <class F>
    static std::pair<std::vector<uint32_t>, std::vector<uint32_t>> run(const std::vector<uint32_t>& start,
                                                                       F&& f) {
        std::vector<uint32_t> plain = start, vector = start;
        setVectorPathsEnabled(false);
        f(plain);
        setVectorPathsEnabled(true);
        f(vector);
        return {plain, vector};
    }
};

TEST_F(BothPaths, SwitchReportsWhetherVectorLoopsRun) {
    setVectorPathsEnabled(false);
    EXPECT_FALSE(vectorPathsEnabled());
    setVectorPathsEnabled(true);
#if defined(__SSE2__)
    EXPECT_TRUE(vectorPathsEnabled());
#else
    EXPECT_FALSE(vectorPathsEnabled());
#endif
}

TEST_F(BothPaths, SourceOverBlocksAndSpansMatch) {
    std::mt19937 rng(33);
    for (const Size& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h);
        // Pitches wider than the block, so that the pixels beyond each row must stay untouched.
        const int srcPitch = s.w + 3, dstPitch = s.w + 5;
        const std::vector<uint32_t> src = randomPixels(static_cast<size_t>(srcPitch) * s.h, rng);
        const std::vector<uint32_t> dst = randomPixels(static_cast<size_t>(dstPitch) * s.h, rng);
        auto block = run(dst, [&](std::vector<uint32_t>& d) {
            gfx::overBlock(d.data(), dstPitch, src.data(), srcPitch, s.w, s.h);
        });
        expectSame(block);
        EXPECT_NE(block.second, dst);  // something was drawn
        auto span = run(dst, [&](std::vector<uint32_t>& d) { gfx::overSpan(d.data(), src.data(), s.w); });
        expectSame(span);
    }
}

TEST_F(BothPaths, EveryBlendModeMatches) {
    std::mt19937 rng(7);
    struct Form {
        int mode, param, bright;
        bool masked, opaque;
    };
    const Form forms[] = {
        {0, 255, 255, false, false}, {0, 255, 255, true, false},   {0, 255, 100, false, false},
        {0, 255, 255, false, true},  {1, 255, 255, false, false},  {1, 90, 255, false, false},
        {1, 90, 200, true, false},   {2, 180, 255, false, false},  {3, 180, 140, false, false},
        {4, 255, 255, true, false},  {10, 128, 255, false, false}, {11, 200, 60, false, true},
    };
    for (const Form& f : forms) {
        gfx::BlendSetup setup;
        setup.mode = f.mode;
        setup.param = f.param;
        setup.bright[0] = f.bright, setup.bright[2] = f.bright;
        setup.opaqueSource = f.opaque;
        for (const Size& s : kSizes) {
            SCOPED_TRACE(::testing::Message() << "mode " << f.mode << " param " << f.param << " bright "
                                              << f.bright << " masked " << f.masked << " width " << s.w);
            const std::vector<uint32_t> src = randomPixels(static_cast<size_t>(s.w), rng);
            const std::vector<uint32_t> dst = randomPixels(static_cast<size_t>(s.w), rng);
            std::vector<uint8_t> mask(static_cast<size_t>(s.w));
            for (uint8_t& m : mask) m = rng() % 3 == 0 ? 255 : 0;
            auto out = run(dst, [&](std::vector<uint32_t>& d) {
                gfx::blendSpan(d.data(), src.data(), s.w, setup, f.masked ? mask.data() : nullptr);
            });
            expectSame(out);
        }
    }
}

// Pixels of a screen, row by row without the pitch.
std::vector<uint32_t> screenPixels(int screen) {
    int w = 0, h = 0, pitch = 0;
    imageSize(screen, &w, &h);
    const uint32_t* p = imagePixels(screen, &pitch);
    std::vector<uint32_t> v;
    for (int y = 0; y < h; ++y)
        v.insert(v.end(), p + static_cast<size_t>(y) * pitch, p + static_cast<size_t>(y) * pitch + w);
    return v;
}

void setPixels(int image, const std::vector<uint32_t>& v) {
    int w = 0, h = 0, pitch = 0;
    imageSize(image, &w, &h);
    uint32_t* p = imagePixels(image, &pitch);
    for (int y = 0; y < h; ++y)
        std::copy_n(v.begin() + static_cast<ptrdiff_t>(y) * w, w, p + static_cast<size_t>(y) * pitch);
    imagePixelsChanged(image);
}

TEST_F(BothPaths, AlphaDrawsMatch) {
    // Plain, rotated and blended draws of a random alpha image onto a random screen.
    std::mt19937 rng(11);
    for (const Size& s : kSizes) {
        SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h);
        const int image = makeImage(s.w, s.h, true);
        setPixels(image, randomPixels(static_cast<size_t>(s.w) * s.h, rng));
        const int screen = makeScreen(s.w + 6, s.h + 6, true);
        const std::vector<uint32_t> start = randomPixels(static_cast<size_t>(s.w + 6) * (s.h + 6), rng);
        ASSERT_TRUE(setDrawTarget(screen));
        auto draws = run(start, [&](std::vector<uint32_t>& out) {
            setPixels(screen, start);
            resetDrawState();
            ASSERT_TRUE(setDrawTarget(screen));
            ASSERT_TRUE(drawImage(1, 2, image, true));
            ASSERT_TRUE(drawImageRotated(3.5, 3.0, s.w / 2.0, s.h / 2.0, 1.0, 1.0, 0.4, image, true));
            ASSERT_TRUE(setBlendMode(1, 255));
            ASSERT_TRUE(drawImageStretched(0, 0, s.w + 6, s.h + 4, image, true));
            ASSERT_TRUE(setBlendMode(2, 150));
            ASSERT_TRUE(drawImage(2, 1, image, true));
            out = screenPixels(screen);
        });
        expectSame(draws);
        resetDrawState();
        deleteImage(screen);
        deleteImage(image);
    }
}

TEST_F(BothPaths, BlursMatch) {
    // The running-sum blur, the exact weights it falls back on, and the exact blur itself.
    struct Blur {
        int width, strength;
        bool exact;
    };
    const Blur blurs[] = {{16, 300, false}, {32, 500, false}, {8, 100, false},
                          {8, 400, false},  {16, 300, true},  {32, 1100, true}};
    std::mt19937 rng(5);
    for (const Blur& b : blurs) {
        for (const Size& s : kSizes) {
            SCOPED_TRACE(::testing::Message() << "width " << b.width << " strength " << b.strength
                                              << " exact " << b.exact << " size " << s.w << " x " << s.h);
            const int image = makeImage(s.w, s.h, true);
            const std::vector<uint32_t> start = randomPixels(static_cast<size_t>(s.w) * s.h, rng);
            auto out = run(start, [&](std::vector<uint32_t>& v) {
                setPixels(image, start);
                ASSERT_TRUE(b.exact ? filterGaussExact(image, b.width, b.strength)
                                    : filterGauss(image, b.width, b.strength));
                v = screenPixels(image);
            });
            expectSame(out);
            if (s.w * s.h > 1) { EXPECT_NE(out.second, start); }
            deleteImage(image);
        }
    }
}

}  // namespace
}  // namespace platform::testing
