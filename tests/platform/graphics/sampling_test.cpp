// Transformed draws with nearest sampling go through the compositor's own sampling loop; it must give
// exactly what pixman gives for the same draw, in every blend state and at every edge.
#include <cmath>
#include <random>
#include <vector>

#include "platform/graphics/draw_core.h"
#include "platform/graphics/graphics_fixture.h"

namespace platform::testing {
namespace {

class SamplingTest : public GraphicsTest {
  public:
    void SetUp() override {
        ASSERT_TRUE(startGraphics(61, 37));
        gfx::g_ownNearestSampling = true;
    }
    void TearDown() override {
        gfx::g_ownNearestSampling = true;
        GraphicsTest::TearDown();
    }

    // Premultiplied pixels with a soft alpha edge and some fully transparent ones.
    static int sprite(int w, int h, uint32_t seed) {
        std::mt19937 rng(seed);
        int image = makeImage(w, h, true);
        int pitch = 0;
        uint32_t* p = imagePixels(image, &pitch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = rng() % 5 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng() % 256;
                const uint32_t r = rng() % (a + 1), g = rng() % (a + 1), b = rng() % (a + 1);
                p[y * pitch + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        return image;
    }

    // The back screen after `draw`, made from the same starting pixels, with our sampling or pixman's.
    template <class Draw>
    static std::vector<uint32_t> drawn(bool own, Draw draw) {
        gfx::g_ownNearestSampling = own;
        int w = 0, h = 0, pitch = 0;
        imageSize(backScreen(), &w, &h);
        uint32_t* p = imagePixels(backScreen(), &pitch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * pitch + x] = 0xFF000000u | static_cast<uint32_t>(x * 4111 + y * 977);
        const bool result = draw();
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y) out.insert(out.end(), p + y * pitch, p + y * pitch + w);
        out.push_back(result ? 1 : 0);
        return out;
    }
};

TEST_F(SamplingTest, OwnNearestSamplingMatchesPixman) {
    const int sheet = sprite(40, 30, 1);
    const int images[] = {sprite(1, 1, 2), sprite(7, 5, 3), sprite(16, 16, 4),
                          makeSubImage(sheet, 9, 7, 13, 11)};
    std::mt19937 rng(99);
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int round = 0; round < 600; ++round) {
        const int image = images[round % 4];
        const bool transparent = round % 5 != 0;
        // Blend states: plain source over, a half parameter, brightness, an additive mode.
        const int state = (round / 4) % 4;
        setBlendMode(state == 1 ? 1 : state == 3 ? 2 : 0, state == 1 ? 128 : 255);
        setBrightness(state == 2 ? 200 : 255, 255, state == 2 ? 90 : 255);
        const double x1 = uniform(-20, 70), y1 = uniform(-20, 50);
        const double x2 = x1 + uniform(-45, 45), y2 = y1 + uniform(-30, 30);
        const double angle = round % 7 == 0 ? (round % 4) * M_PI / 2 : uniform(-7, 7);
        const double sx = uniform(-3, 3), sy = round % 3 == 0 ? sx : uniform(-3, 3);
        const double cx = uniform(-4, 12), cy = uniform(-4, 12);
        SCOPED_TRACE(::testing::Message() << "round " << round << " rect " << x1 << "," << y1 << " " << x2 << ","
                                        << y2 << " angle " << angle << " scale " << sx << "," << sy);
        auto stretched = [&] { return drawImageStretchedF(x1, y1, x2, y2, image, transparent); };
        auto stretchedInt = [&] {
            return drawImageStretched(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                      static_cast<int>(y2), image, transparent);
        };
        auto rotated = [&] { return drawImageRotated(x1, y1, cx, cy, sx, sy, angle, image, transparent); };
        EXPECT_EQ(drawn(true, stretched), drawn(false, stretched));
        EXPECT_EQ(drawn(true, stretchedInt), drawn(false, stretchedInt));
        EXPECT_EQ(drawn(true, rotated), drawn(false, rotated));
    }
    setBlendMode(0, 255);
    setBrightness(255, 255, 255);
    // Mappings far outside the fixed-point range the loop takes, and a huge stretch, agree too.
    for (double scale : {1e-9, 3e-5, 40000.0}) {
        SCOPED_TRACE(scale);
        auto huge = [&] { return drawImageRotated(30, 20, 8, 8, scale, scale, 0.3, images[2], true); };
        EXPECT_EQ(drawn(true, huge), drawn(false, huge));
    }
    auto wide = [&] { return drawImageStretched(-2000000000, 0, 2000000000, 8, images[1], true); };
    EXPECT_EQ(drawn(true, wide), drawn(false, wide));
}

// Turned draws whose sample points fall exactly on source pixel edges, where the run of pixels that
// sample inside the source starts and ends: quarter and eighth turns at whole and half positions.
TEST_F(SamplingTest, TurnedRowsAgreeWithPixmanAtTheSourceEdges) {
    const int image = sprite(9, 6, 5);
    for (int quarter = -4; quarter <= 8; ++quarter)
        for (double scale : {1.0, 2.0, 0.5, -1.0, 1.5})
            for (double at : {20.0, 20.5, 21.25})
                for (double centre : {0.0, 4.5, 9.0}) {
                    const double angle = quarter * M_PI / 4;
                    SCOPED_TRACE(::testing::Message() << "angle " << angle << " scale " << scale << " at "
                                                      << at << " centre " << centre);
                    auto rotated = [&] {
                        return drawImageRotated(at, at - 3, centre, centre / 2, scale, scale * 0.75, angle,
                                                image, true);
                    };
                    ASSERT_EQ(drawn(true, rotated), drawn(false, rotated));
                }
}

}  // namespace
}  // namespace platform::testing
