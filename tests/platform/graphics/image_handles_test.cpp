#include <SDL.h>

#include <fstream>

#include "platform/graphics/graphics_fixture.h"
#include "support/image_files.h"

namespace platform::testing {
namespace {

TEST(GraphicsLifecycle, CallsBeforeStartAndAfterStopDoNothing) {
    stopGraphics();
    EXPECT_EQ(backScreen(), -1);
    EXPECT_EQ(makeImage(4, 4, true), -1);
    EXPECT_EQ(loadImageFromMemory("BMxx", 4), -1);
    EXPECT_FALSE(drawImage(0, 0, 1, true));
    EXPECT_FALSE(drawBox(0, 0, 4, 4, 0xFFFFFF, true));
    EXPECT_FALSE(setBlendMode(1, 10));
    setBrightness(1, 2, 3);
    presentBackScreen(true);
    EXPECT_EQ(imageCount(), 0);

    ASSERT_TRUE(startGraphics(8, 8));
    int before = makeImage(2, 2, true);
    stopGraphics();
    EXPECT_FALSE(imageSize(before, nullptr, nullptr));
    // A restart does not hand out an old number again.
    ASSERT_TRUE(startGraphics(8, 8));
    int after = makeImage(2, 2, true);
    EXPECT_GT(after, before);
    EXPECT_FALSE(imageSize(before, nullptr, nullptr));
    stopGraphics();
    EXPECT_FALSE(startGraphics(0, 8));
    EXPECT_FALSE(startGraphics(8, -1));
    EXPECT_FALSE(graphicsStarted());
}

TEST_F(GraphicsTest, PngLoadsPremultipliedAndStaleHandlesFailQuietly) {
    // Two pixels: opaque red and half-transparent white.
    auto png = pngBytes(2, 1, {255, 0, 0, 255, 255, 255, 255, 128});
    int image = loadImageFromMemory(png.data(), png.size());
    ASSERT_GT(image, 0);
    int w = 0, h = 0;
    EXPECT_TRUE(imageSize(image, &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(pixel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(image, 1, 0), 0x80808080u);
    EXPECT_EQ(imageCount(), 2);  // with the back screen

    EXPECT_TRUE(deleteImage(image));
    EXPECT_FALSE(deleteImage(image));
    EXPECT_FALSE(imageSize(image, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(drawImage(0, 0, image, true));
    EXPECT_FALSE(drawImageRotated(1, 1, 0, 0, 1, 1, 0.5, image, true));
    EXPECT_FALSE(makeSubImage(image, 0, 0, 1, 1) > 0);
    EXPECT_EQ(imagePixels(image, nullptr), nullptr);
    EXPECT_FALSE(filterInvert(image));
    int next = makeImage(1, 1, true);
    EXPECT_NE(next, image);
    EXPECT_EQ(imageCount(), 2);
}

TEST_F(GraphicsTest, BrokenImageFilesGiveMinusOne) {
    auto png = pngBytes(4, 4, std::vector<uint8_t>(64, 200));
    std::vector<std::vector<uint8_t>> broken = {
        {},
        {0x89, 'P', 'N'},
        std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),  // truncated PNG
        std::vector<uint8_t>(png.begin(), png.begin() + 40),              // header only
        {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0},           // JPEG with no image
        {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF},                        // TIFF with a bad directory
        {'M', 'M', 0, 42, 0, 0, 0, 8},
        {'B', 'M', 0x40, 0,  0, 0, 0, 0,    0,    0,    0x36,
         0,   0,   0,    40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},  // huge BMP
        {'G', 'I', 'F', '8', '9', 'a'},
        // A BMP that claims 30000 x 30000 pixels in a few bytes.
        {'B', 'M', 0x40, 0,    0,    0, 0, 0,    0,    0, 0x36, 0, 0, 0,  40,
         0,   0,   0,    0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0,    1, 0, 24, 0},
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        EXPECT_EQ(loadImageFromMemory(broken[i].data(), broken[i].size()), -1) << "case " << i;
        EXPECT_EQ(loadMaskFromMemory(broken[i].data(), broken[i].size()), -1) << "case " << i;
    }
    EXPECT_EQ(loadImageFromMemory(nullptr, 100), -1);
    EXPECT_EQ(imageCount(), 1);
    // A PNG whose header claims a size beyond the limit.
    auto wide = pngBytes(1, 1, {0, 0, 0, 0});
    wide[16] = 0x00, wide[17] = 0x01, wide[18] = 0x00, wide[19] = 0x00;  // width 65536 (CRC now wrong too)
    EXPECT_EQ(loadImageFromMemory(wide.data(), wide.size()), -1);
}

TEST_F(GraphicsTest, JpegAndBmpAndTiffRoundTrips) {
    TempDir dir;
    int image = imageOf(8, 8, {});
    fill(image, 0xFF336699u);
    ASSERT_TRUE(saveImageJpegFile(image, dir.path() + "/a.jpg", 95));
    auto jpg = readFile(dir.path() + "/a.jpg");
    int loaded = loadImageFromMemory(jpg.data(), jpg.size());
    ASSERT_GT(loaded, 0);
    uint32_t p = pixel(loaded, 3, 3);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 0x33, 3);
    EXPECT_NEAR(static_cast<int>(p & 255), 0x99, 3);
    // Truncated JPEG data is refused.
    EXPECT_EQ(loadImageFromMemory(jpg.data(), jpg.size() - 20), -1);

    // A 2x1 BMP, 24 bits, bottom-up: blue then white.
    std::vector<uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0,   0, 40, 0,   0,   0,   2, 0, 0,
                                0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0,   8, 0,  0,   0,   0,   0, 0, 0,
                                0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 255, 0, 0,  255, 255, 255, 0, 0};
    int b = loadImageFromMemory(bmp.data(), bmp.size());
    ASSERT_GT(b, 0);
    EXPECT_EQ(pixel(b, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(b, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(loadImageFromMemory(bmp.data(), bmp.size() - 4), -1);

    // An uncompressed 1x1 RGB TIFF (little endian) holding (10, 20, 30).
    std::vector<uint8_t> tif = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        uint8_t e[12] = {uint8_t(tag),   uint8_t(tag >> 8),   uint8_t(type),        uint8_t(type >> 8),
                         uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                         uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        tif.insert(tif.end(), e, e + 12);
    };
    const uint32_t dataAt = 10 + 8 * 12 + 4;
    entry(256, 3, 1, 1);       // width
    entry(257, 3, 1, 1);       // height
    entry(258, 3, 1, 8);       // bits per sample (one value stands for all three)
    entry(262, 3, 1, 2);       // RGB
    entry(273, 4, 1, dataAt);  // strip offset
    entry(277, 3, 1, 3);       // samples per pixel
    entry(278, 3, 1, 1);       // rows per strip
    entry(279, 4, 1, 3);       // strip byte count
    tif.insert(tif.end(), {0, 0, 0, 0, 10, 20, 30});
    int t = loadImageFromMemory(tif.data(), tif.size());
    ASSERT_GT(t, 0);
    EXPECT_EQ(pixel(t, 0, 0), 0xFF0A141Eu);
}

// BMP files of the depths SDL writes give the same premultiplied pixels: palette indexes and 24-bit
// colour opaque, 32-bit colour with its alpha.
TEST_F(GraphicsTest, BmpDepthsLoadTheirColoursAndAlpha) {
    TempDir dir;
    struct Case {
        const char* what;
        Uint32 format;
        uint32_t written[2];  // palette indexes or pixels in the surface's format
        uint32_t expected[2];
    };
    const Case cases[] = {
        {"palette", SDL_PIXELFORMAT_INDEX8, {1, 0}, {0xFFA0B0C0u, 0xFF102030u}},
        {"24-bit", SDL_PIXELFORMAT_RGB24, {0x102030, 0xA0B0C0}, {0xFF102030u, 0xFFA0B0C0u}},
        {"32-bit with alpha", SDL_PIXELFORMAT_ARGB8888, {0x80FF0000u, 0x00FFFFFFu}, {0x80800000u, 0u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, SDL_BITSPERPIXEL(c.format), c.format);
        ASSERT_NE(s, nullptr);
        auto* row = static_cast<uint8_t*>(s->pixels);
        if (c.format == SDL_PIXELFORMAT_INDEX8) {
            const SDL_Color colours[2] = {{0x10, 0x20, 0x30, 255}, {0xA0, 0xB0, 0xC0, 255}};
            SDL_SetPaletteColors(s->format->palette, colours, 0, 2);
            row[0] = static_cast<uint8_t>(c.written[0]), row[1] = static_cast<uint8_t>(c.written[1]);
        } else {
            for (int x = 0; x < 2; ++x) {
                const uint32_t v = c.written[x];
                if (c.format == SDL_PIXELFORMAT_RGB24) {
                    row[x * 3] = static_cast<uint8_t>(v >> 16), row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                    row[x * 3 + 2] = static_cast<uint8_t>(v);
                } else {
                    reinterpret_cast<uint32_t*>(row)[x] = v;
                }
            }
        }
        const std::string path = dir.path() + "/d.bmp";
        ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
        SDL_FreeSurface(s);
        const auto bytes = readFile(path);
        const int image = loadImageFromMemory(bytes.data(), bytes.size());
        ASSERT_GT(image, 0);
        EXPECT_EQ(pixel(image, 0, 0), c.expected[0]);
        EXPECT_EQ(pixel(image, 1, 0), c.expected[1]);
    }
}

TEST_F(GraphicsTest, SubImagesShareTheirParentsPixelsAndReloadKeepsThem) {
    int parent = imageOf(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    int cell = makeSubImage(parent, 2, 1, 2, 1);
    ASSERT_GT(cell, 0);
    int w, h;
    imageSize(cell, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(pixel(cell, 0, 0), 7u);
    imagePixels(parent, nullptr)[7] = 99;
    EXPECT_EQ(pixel(cell, 1, 0), 99u);
    EXPECT_EQ(makeSubImage(parent, 3, 0, 2, 1), -1);  // sticks out
    EXPECT_EQ(makeSubImage(parent, -1, 0, 1, 1), -1);
    EXPECT_EQ(makeSubImage(parent, 0, 0, 0, 1), -1);

    // Reloading the parent from a file: the cell sees the new pixels.
    auto png = pngBytes(4, 2, std::vector<uint8_t>(32, 255));
    EXPECT_TRUE(reloadImageFromMemory(parent, png.data(), png.size()));
    EXPECT_EQ(pixel(cell, 0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(reloadImageFromMemory(parent, png.data(), 10));
    EXPECT_EQ(pixel(cell, 0, 0), 0xFFFFFFFFu);
    // A reload with a smaller file shrinks the parent; the cell now lies outside and draws nothing.
    auto small = pngBytes(1, 1, {0, 0, 0, 255});
    EXPECT_TRUE(reloadImageFromMemory(parent, small.data(), small.size()));
    imageSize(parent, &w, &h);
    EXPECT_EQ(w, 1);
    imageSize(cell, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(drawImage(0, 0, cell, true));
    // Deleting the parent leaves the cell usable (it holds the pixels too).
    EXPECT_TRUE(deleteImage(parent));
    EXPECT_TRUE(imageSize(cell, nullptr, nullptr));
}

TEST_F(GraphicsTest, ScreensSoftImagesCapturesAndFiles) {
    int screen = makeScreen(4, 4, false);
    int image = makeImage(4, 4, true);
    EXPECT_TRUE(isScreen(screen));
    EXPECT_FALSE(isScreen(image));
    EXPECT_EQ(pixel(screen, 0, 0), 0xFF000000u);  // no alpha: opaque black
    EXPECT_FALSE(setDrawTarget(image));
    EXPECT_EQ(drawTarget(), backScreen());
    ASSERT_TRUE(setDrawTarget(screen));
    EXPECT_TRUE(drawBox(1, 1, 3, 3, 0x102030, true));
    EXPECT_EQ(pixel(screen, 1, 1), 0xFF102030u);
    // The screen is drawn like any image.
    ASSERT_TRUE(setDrawTarget(backScreen()));
    EXPECT_TRUE(drawImage(10, 2, screen, false));
    EXPECT_EQ(back(11, 3), 0xFF102030u);
    EXPECT_EQ(back(10, 2), 0xFF000000u);

    // Back screen to image and soft image, soft image to image.
    EXPECT_TRUE(copyScreenToImage(10, 2, 14, 6, image));
    EXPECT_EQ(pixel(image, 1, 1), 0xFF102030u);
    int soft = makeSoftImage(16, 8);
    EXPECT_TRUE(copyScreenToSoftImage(0, 0, 16, 8, soft));
    int fromSoft = imageFromSoftImage(soft);
    EXPECT_EQ(pixel(fromSoft, 11, 3), 0xFF102030u);
    EXPECT_EQ(softImageCount(), 1);
    EXPECT_TRUE(deleteSoftImage(soft));
    EXPECT_FALSE(deleteSoftImage(soft));
    EXPECT_EQ(imageFromSoftImage(soft), -1);
    EXPECT_FALSE(deleteSoftImage(image));  // an image handle is no soft image

    // Deleting the draw target falls back to the back screen; the back screen cannot be deleted.
    ASSERT_TRUE(setDrawTarget(screen));
    EXPECT_TRUE(deleteImage(screen));
    EXPECT_EQ(drawTarget(), backScreen());
    EXPECT_FALSE(deleteImage(backScreen()));

    TempDir dir;
    ASSERT_TRUE(saveScreenPngFile(10, 2, 14, 6, dir.path() + "/s.png"));
    auto bytes = readFile(dir.path() + "/s.png");
    int again = loadImageFromMemory(bytes.data(), bytes.size());
    ASSERT_GT(again, 0);
    EXPECT_EQ(pixel(again, 1, 1), 0xFF102030u);
    int half = imageOf(1, 1, {0x80402000u});
    ASSERT_TRUE(saveImagePngFile(half, dir.path() + "/h.png"));
    bytes = readFile(dir.path() + "/h.png");
    EXPECT_EQ(pixel(loadImageFromMemory(bytes.data(), bytes.size()), 0, 0), 0x80402000u);
    EXPECT_TRUE(saveScreenJpegFile(0, 0, 16, 8, dir.path() + "/s.jpg", 500));
    EXPECT_FALSE(saveImagePngFile(half, dir.path() + "/missing/x.png"));
    EXPECT_FALSE(saveScreenPngFile(20, 20, 30, 30, dir.path() + "/off.png"));

    deleteAllImages();
    EXPECT_EQ(imageCount(), 1);
    EXPECT_EQ(back(11, 3), 0xFF102030u);
}

}  // namespace
}  // namespace platform::testing

#include "platform/window.h"

namespace platform::testing {
namespace {

TEST_F(GraphicsTest, PresentWithoutAWindowShowsNothing) {
    // The window layer is not started here (its frame counter belongs to its own tests): the frame
    // goes nowhere and nothing fails.
    int64_t before = presentedFrameCount();
    presentBackScreen(false);
    presentBackScreen(true);
    EXPECT_EQ(presentedFrameCount(), before);
}

}  // namespace
}  // namespace platform::testing

#include <random>

namespace platform::testing {
namespace {

// Cut short and scrambled copies of good files of every kind: each load gives -1 or a usable image.
TEST_F(GraphicsTest, DamagedFilesNeverCrashTheReaders) {
    TempDir dir;
    int image = makeImage(9, 7, true);
    fill(image, 0x80402010);
    ASSERT_TRUE(saveImagePngFile(image, dir.path() + "/a.png"));
    ASSERT_TRUE(saveImageJpegFile(image, dir.path() + "/a.jpg", 80));
    std::vector<std::vector<uint8_t>> files = {readFile(dir.path() + "/a.png"),
                                               readFile(dir.path() + "/a.jpg")};
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SDL_SaveBMP(s, (dir.path() + "/a.bmp").c_str()), 0);
    SDL_FreeSurface(s);
    files.push_back(readFile(dir.path() + "/a.bmp"));
    std::mt19937 rng(11);
    for (const auto& good : files) {
        ASSERT_GT(loadImageFromMemory(good.data(), good.size()), 0);
        for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 40) {
            int h = loadImageFromMemory(good.data(), cut);
            EXPECT_TRUE(h == -1 || imageSize(h, nullptr, nullptr)) << cut;
        }
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> bad = good;
            for (int k = 0; k < 4; ++k) bad[4 + rng() % (bad.size() - 4)] = static_cast<uint8_t>(rng());
            int h = loadImageFromMemory(bad.data(), bad.size());
            if (h > 0) { EXPECT_TRUE(drawImage(0, 0, h, true) || imageSize(h, nullptr, nullptr)); }
            int m = loadMaskFromMemory(bad.data(), bad.size());
            EXPECT_TRUE(m == -1 || maskSize(m, nullptr, nullptr));
        }
    }
}

}  // namespace
}  // namespace platform::testing
