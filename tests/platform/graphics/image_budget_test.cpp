// The image budget: every image the compositor holds takes its share of one budget of bytes, taken
// from the size a file declares before anything of that size is allocated and given back when the
// last image over the pixels goes. Past it a load fails like a damaged file; the back screen stands
// outside it.
#include <SDL.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/graphics_fixture.h"
#include "platform/graphics/image_budget.h"

namespace platform::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t MiB = uint64_t{1} << 20;

// Sets the budget for one test and puts the shipped one back.
class BudgetTest : public GraphicsTest {
  public:
    void TearDown() override {
        GraphicsTest::TearDown();
        setImageBudget(kImageBudgetBytes);
    }
};

void putBe32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void putLe(Bytes& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void pngChunk(Bytes& out, const char* type, const Bytes& body) {
    putBe32(out, static_cast<uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG that declares w x h RGBA pixels and holds the first `rows` rows of zeros (a complete file when
// rows is h).
Bytes pngFile(uint32_t w, uint32_t h, uint32_t rows) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    putBe32(header, w);
    putBe32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    pngChunk(out, "IHDR", header);
    const Bytes raw(static_cast<size_t>(w * 4 + 1) * rows, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// A grey JPEG of w x h in colour (4:2:0), baseline or progressive.
Bytes jpegFile(int w, int h, bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(static_cast<size_t>(w) * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(memory, memory + size);
    jpeg_destroy_compress(&info);
    free(memory);
    return out;
}

// A small JPEG whose frame header declares w x h.
Bytes jpegDeclaring(uint16_t w, uint16_t h) {
    Bytes out = jpegFile(16, 16, false);
    for (size_t i = 0; i + 8 < out.size(); ++i) {
        if (out[i] == 0xFF && out[i + 1] == 0xC0) {
            out[i + 5] = static_cast<uint8_t>(h >> 8), out[i + 6] = static_cast<uint8_t>(h);
            out[i + 7] = static_cast<uint8_t>(w >> 8), out[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    }
    return out;
}

// An uncompressed RGB TIFF of w x h in one strip, holding `dataBytes` of zeros.
Bytes tiffFile(uint32_t w, uint32_t h, size_t dataBytes) {
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        putLe(out, tag, 2);
        putLe(out, type, 2);
        putLe(out, 1, 4);
        putLe(out, value, 4);
    };
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 8);
    entry(262, 3, 2);                // RGB
    entry(273, 4, 10 + 8 * 12 + 4);  // strip offset
    entry(277, 3, 3);
    entry(278, 4, h);          // one strip
    entry(279, 4, w * h * 3);  // strip byte count
    putLe(out, 0, 4);
    out.resize(out.size() + dataBytes, 0);
    return out;
}

// A 24-bit BMP of w x h (bottom-up) holding `dataBytes` of zeros.
Bytes bmpFile(uint32_t w, uint32_t h, size_t dataBytes) {
    Bytes out = {'B', 'M'};
    putLe(out, static_cast<uint32_t>(54 + dataBytes), 4);
    putLe(out, 0, 4);
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, w, 4);
    putLe(out, h, 4);
    putLe(out, 1, 2);
    putLe(out, 24, 2);
    putLe(out, 0, 4);
    putLe(out, static_cast<uint32_t>(dataBytes), 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    out.resize(out.size() + dataBytes, 0);
    return out;
}

size_t bmpDataBytes(uint32_t w, uint32_t h) {
    return static_cast<size_t>((w * 3 + 3) / 4 * 4) * h;
}

TEST_F(BudgetTest, TheBackScreenStandsOutsideTheBudget) {
    EXPECT_EQ(imageBytesInUse(), 0u);
    EXPECT_EQ(imageBudget(), kImageBudgetBytes);
    // A screen as large as the compositor allows still starts, whatever the budget.
    stopGraphics();
    setImageBudget(MiB);
    ASSERT_TRUE(startGraphics(2048, 1024));
    EXPECT_EQ(imageBytesInUse(), 0u);
}

// Files of every kind that declare 8192 x 8192 pixels (256 MiB) in a few bytes: each is refused from
// its header, as over the budget, and nothing of it is held. With the budget's room they would be
// decoded (or found cut short) only after their pixels were allocated.
TEST_F(BudgetTest, BombsAreRefusedFromTheSizeTheyDeclare) {
    setImageBudget(64 * MiB);
    const int kept = imageOf(2, 1, {0xFF010203u, 0xFF040506u});
    const uint64_t before = imageBytesInUse();
    struct Bomb {
        const char* what;
        Bytes bytes;
    };
    const Bomb bombs[] = {
        {"PNG of one row", pngFile(8192, 8192, 1)},
        {"JPEG frame header", jpegDeclaring(8192, 8192)},
        {"TIFF without its strip", tiffFile(8192, 8192, 16)},
        {"BMP without its rows", bmpFile(8192, 8192, 16)},
        {"PNG wide and low", pngFile(16384, 4096, 1)},
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.what);
        bool overBudget = false;
        EXPECT_EQ(loadImageFromMemory(bomb.bytes.data(), bomb.bytes.size(), &overBudget), -1);
        EXPECT_TRUE(overBudget);
        EXPECT_EQ(loadMaskFromMemory(bomb.bytes.data(), bomb.bytes.size()), -1);
        EXPECT_FALSE(reloadImageFromMemory(kept, bomb.bytes.data(), bomb.bytes.size()));
        EXPECT_EQ(imageBytesInUse(), before);
    }
    EXPECT_EQ(pixel(kept, 1, 0), 0xFF040506u);
    // A damaged file is no budget matter.
    bool overBudget = true;
    const Bytes cut = pngFile(4, 4, 4);
    EXPECT_EQ(loadImageFromMemory(cut.data(), 20, &overBudget), -1);
    EXPECT_FALSE(overBudget);
}

// Complete files of every kind, 512 x 512 (1 MiB of pixels): three fit a budget of 3.8 MiB (room for
// the decoders' own buffers, up to three quarters of a MiB for these), the fourth is refused while a small
// image still loads, and each image deleted gives its bytes back.
TEST_F(BudgetTest, TheImageThatWouldPassTheBudgetIsRefusedAndReleasedBytesComeBack) {
    constexpr uint32_t Side = 512;
    struct Kind {
        const char* what;
        Bytes bytes;
    };
    const Kind kinds[] = {
        {"PNG", pngFile(Side, Side, Side)},
        {"JPEG", jpegFile(Side, Side, false)},
        {"TIFF", tiffFile(Side, Side, size_t{Side} * Side * 3)},
        {"BMP", bmpFile(Side, Side, bmpDataBytes(Side, Side))},
    };
    const Bytes small = pngFile(8, 8, 8);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_EQ(imageBytesInUse(), 0u);
        setImageBudget(3 * MiB + 800 * 1024);
        std::vector<int> loaded;
        for (int i = 0; i < 3; ++i)
            loaded.push_back(loadImageFromMemory(kind.bytes.data(), kind.bytes.size()));
        for (int image : loaded) ASSERT_GT(image, 0);
        EXPECT_EQ(imageBytesInUse(), 3 * MiB);
        bool overBudget = false;
        EXPECT_EQ(loadImageFromMemory(kind.bytes.data(), kind.bytes.size(), &overBudget), -1);
        EXPECT_TRUE(overBudget);
        const int little = loadImageFromMemory(small.data(), small.size());
        EXPECT_GT(little, 0);
        // Images, screens and soft images made on request take from the same budget; views are free.
        EXPECT_EQ(makeImage(Side, Side, true), -1);
        EXPECT_EQ(makeScreen(Side, Side, false), -1);
        EXPECT_EQ(makeSoftImage(Side, Side), -1);
        const int cell = makeSubImage(loaded[0], 0, 0, Side / 2, Side / 2);
        EXPECT_GT(cell, 0);

        // The pixels go with the last image over them: the cell keeps them after its parent.
        EXPECT_TRUE(deleteImage(loaded[0]));
        EXPECT_EQ(loadImageFromMemory(kind.bytes.data(), kind.bytes.size()), -1);
        EXPECT_TRUE(deleteImage(cell));
        const int again = loadImageFromMemory(kind.bytes.data(), kind.bytes.size());
        EXPECT_GT(again, 0);
        int w = 0, h = 0;
        EXPECT_TRUE(imageSize(again, &w, &h));
        EXPECT_EQ(w * h, static_cast<int>(Side * Side));

        // A reload to a smaller file gives the difference back.
        EXPECT_TRUE(reloadImageFromMemory(again, small.data(), small.size()));
        EXPECT_EQ(imageBytesInUse(), 2 * MiB + 2 * 8 * 8 * 4);
        deleteAllImages();
        EXPECT_EQ(imageBytesInUse(), 0u);
    }
}

// A progressive JPEG is decoded through a buffer of all its coefficients, which the budget counts too:
// the baseline file fits where the progressive one of the same size does not.
TEST_F(BudgetTest, AProgressiveJpegCountsItsCoefficientBuffer) {
    constexpr int Side = 512;
    const Bytes baseline = jpegFile(Side, Side, false);
    const Bytes progressive = jpegFile(Side, Side, true);
    setImageBudget(MiB + MiB / 4);
    const int plain = loadImageFromMemory(baseline.data(), baseline.size());
    ASSERT_GT(plain, 0);
    deleteImage(plain);
    bool overBudget = false;
    EXPECT_EQ(loadImageFromMemory(progressive.data(), progressive.size(), &overBudget), -1);
    EXPECT_TRUE(overBudget);
    setImageBudget(2 * MiB);
    const int loaded = loadImageFromMemory(progressive.data(), progressive.size());
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(imageBytesInUse(), MiB);
    EXPECT_NEAR(static_cast<int>(pixel(loaded, 100, 100) & 255), 128, 2);
}

// Mask images keep a byte a pixel from the budget (after a decode of four) and give it back.
TEST_F(BudgetTest, MaskImagesTakeTheirShare) {
    constexpr uint64_t Pixels = 256 * 256;
    const Bytes file = pngFile(256, 256, 256);
    setImageBudget(5 * Pixels);
    const int mask = loadMaskFromMemory(file.data(), file.size());
    ASSERT_GT(mask, 0);
    EXPECT_EQ(imageBytesInUse(), Pixels);
    EXPECT_EQ(loadMaskFromMemory(file.data(), file.size()), -1);
    EXPECT_TRUE(deleteMask(mask));
    EXPECT_EQ(imageBytesInUse(), 0u);
    EXPECT_GT(loadMaskFromMemory(file.data(), file.size()), 0);
}

}  // namespace
}  // namespace platform::testing
