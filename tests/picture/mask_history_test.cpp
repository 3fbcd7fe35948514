// The mask screen's history: mask draws and fills, what they cut out of later drawing, and the exact
// rebuild after a graphics reset.
#include "picture/mask_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/graphics/graphics_mask.h"
#include "support/image_files.h"
#include "support/report_test_support.h"
#include "uitext/ui_text.h"

namespace {

constexpr int W = 16;
constexpr int H = 12;

class MaskHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedScale_ = g_screenScale;
        g_screenScale = 1;
        ASSERT_TRUE(platform::startGraphics(W, H));
        g_maskHistory = MaskHistory();
    }
    void TearDown() override {
        g_maskHistory = MaskHistory();
        platform::stopGraphics();
        g_screenScale = savedScale_;
    }
    // A mask file of the given size, white where `white` says so and black elsewhere.
    void writeMask(const std::string& name, int width, int height,
                   const std::function<bool(int, int)>& white) {
        const int image = platform::makeImage(width, height, false);
        int pitch = 0;
        uint32_t* pixels = platform::imagePixels(image, &pitch);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[y * pitch + x] = white(x, y) ? 0xFFFFFFFFu : 0xFF000000u;
        platform::imagePixelsChanged(image);
        ASSERT_TRUE(saveImagePngFile(image, folder.path() + "Data/" + name));
        platform::deleteImage(image);
    }
    static std::vector<int> plane() {
        std::vector<int> values;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) values.push_back(platform::maskPlaneValue(x, y));
        return values;
    }
    static std::vector<uint32_t> frame() {
        int pitch = 0;
        const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
        std::vector<uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(pixels[y * pitch + x] & 0xFFFFFF);
        return out;
    }
    // Black, then a red box over everything through the mask.
    static std::vector<uint32_t> drawRedThroughMask() {
        platform::resetDrawState();
        platform::drawBox(0, 0, W, H, 0x000000, true);
        platform::setMaskUse(true);
        platform::drawBox(0, 0, W, H, 0xFF0000, true);
        platform::setMaskUse(false);
        return frame();
    }
    using Op = std::array<int32_t, 3>;

    ReportCapture capture;
    TempGameFolder folder;
    int savedScale_ = 1;
};

TEST_F(MaskHistoryTest, DrawnMasksCutOutLaterDrawing) {
    // A 4 x 4 mask with a white 2 x 2 centre; mode 1 leaves its black parts out and blocks the white.
    writeMask("ring.png", 4, 4, [](int x, int y) { return x >= 1 && x <= 2 && y >= 1 && y <= 2; });
    writeMask("hole.png", 2, 2, [](int, int) { return false; });
    EXPECT_FALSE(platform::maskPlaneExists());
    g_maskHistory.drawMask(4, 2, 1, 0, "ring.png");
    EXPECT_EQ(g_maskHistory.created, 1);
    EXPECT_EQ(g_maskHistory.ops, (std::vector<Op>{{-9999, -1, 0}, {4, 2, 1}}));
    EXPECT_EQ(g_maskHistory.files, (std::vector<std::string>{"", "ring.png"}));

    std::vector<uint32_t> golden(W * H, 0xFF0000);
    for (int y = 3; y <= 4; ++y)
        for (int x = 5; x <= 6; ++x) golden[y * W + x] = 0x000000;
    EXPECT_EQ(drawRedThroughMask(), golden);

    // Mode 0 leaves the white parts out: an all-black mask over the block opens it again.
    g_maskHistory.drawMask(5, 3, 0, 0, "hole.png");
    EXPECT_EQ(g_maskHistory.ops.back(), (Op{5, 3, 0}));
    EXPECT_EQ(drawRedThroughMask(), std::vector<uint32_t>(W * H, 0xFF0000));
    EXPECT_TRUE(capture.reports().empty());
}

TEST_F(MaskHistoryTest, PositionsAreScaledCentredAndKeptOffTheFillMark) {
    writeMask("wide.png", 101, 50, [](int, int) { return true; });
    struct Case {
        int scale, x, y, mode, centred;
        bool recorded;
        Op op;
    };
    const Case cases[] = {
        {2, -6000, 3, 1, 0, true, {-9998, 6, 1}},  // -12000 would read as a fill
        {1, 100, 100, 0, 1, true, {50, 75, 0}},    // centred on a 101 x 50 mask
        {2, 100, 100, 1, 1, true, {150, 175, 1}},  // scaled first, then centred
        {1, 100, 100, 2, 0, false, {0, 0, 0}},     // mode 2: loaded, nothing drawn
        {2, INT32_MAX, INT32_MIN, 1, 0, true, {INT32_MAX, INT32_MIN, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        g_screenScale = c.scale;
        g_maskHistory = MaskHistory();
        g_maskHistory.drawMask(c.x, c.y, c.mode, c.centred, "wide.png");
        EXPECT_EQ(g_maskHistory.masks.count("wide.png"), 1u);
        if (c.recorded) {
            EXPECT_EQ(g_maskHistory.ops, (std::vector<Op>{{-9999, -1, 0}, c.op}));
        } else {
            EXPECT_EQ(g_maskHistory.ops, (std::vector<Op>{{-9999, -1, 0}}));
        }
    }
}

TEST_F(MaskHistoryTest, MissingFileIsReportedOnceAndStillRecorded) {
    g_maskHistory.drawMask(1, 1, 0, 0, "Mask/none.png");
    g_maskHistory.drawMask(2, 2, 1, 0, "Mask/none.png");
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0],
              translateUiTextCopy(u"■LoadGraphic error:以下のファイルが見つかりません") +
                  "\nMask/none.png\n" +
                  translateUiTextCopy(
                      u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    EXPECT_EQ(g_maskHistory.masks.at("Mask/none.png"), -1);
    EXPECT_EQ(g_maskHistory.ops, (std::vector<Op>{{-9999, -1, 0}, {1, 1, 0}, {2, 2, 1}}));
}

TEST_F(MaskHistoryTest, ClearKeepsOneFillAndRebuildReplaysTheHistoryExactly) {
    // Before any draw there is no mask screen: clearing leaves the history empty.
    clearMasks();
    EXPECT_TRUE(g_maskHistory.ops.empty());
    EXPECT_FALSE(platform::maskPlaneExists());

    // In a game drawn at scale 2, a fill with 255 (as the effect command records it) and two masks.
    g_screenScale = 2;
    writeMask("dot.png", 3, 2, [](int x, int) { return x != 1; });
    writeMask("bar.png", 5, 1, [](int, int) { return false; });
    g_maskHistory.drawMask(0, 0, 1, 0, "dot.png");
    platform::fillMaskPlane(255);
    g_maskHistory.record(-1, -1, -1, 255, std::string());
    g_maskHistory.drawMask(3, 2, 0, 0, "bar.png");
    g_maskHistory.drawMask(1, 4, 1, 0, "dot.png");
    const std::vector<int> before = plane();
    const std::vector<Op> ops = g_maskHistory.ops;
    EXPECT_EQ(ops, (std::vector<Op>{{-9999, -1, 255}, {6, 4, 0}, {2, 8, 1}}));
    EXPECT_EQ(before[4 * W + 6], 0);  // the bar opened the fill at screen (6, 4)
    EXPECT_EQ(before[8 * W + 2], 255);

    // The reset loses the kit's plane and masks; the rebuild brings back the same plane.
    platform::deleteMaskPlane();
    platform::deleteAllMasks();
    g_maskHistory.rebuild();
    EXPECT_EQ(plane(), before);
    EXPECT_EQ(g_maskHistory.ops, ops);
    EXPECT_EQ(g_maskHistory.recording, 1);
    EXPECT_EQ(platform::maskCount(), 2);

    // A later draw is recorded again, at its scaled position.
    g_maskHistory.drawMask(5, 0, 1, 0, "dot.png");
    EXPECT_EQ(g_maskHistory.ops.back(), (Op{10, 0, 1}));

    // Clearing deletes the masks and leaves a plane of 0 with a history of one fill, which a rebuild
    // keeps.
    clearMasks();
    EXPECT_EQ(platform::maskCount(), 0);
    EXPECT_TRUE(g_maskHistory.masks.empty());
    g_maskHistory.rebuild();
    EXPECT_EQ(plane(), std::vector<int>(W * H, 0));
    EXPECT_EQ(g_maskHistory.ops, (std::vector<Op>{{-9999, -1, 0}}));
    EXPECT_EQ(g_maskHistory.files, (std::vector<std::string>{""}));
    EXPECT_TRUE(capture.reports().empty());
}

}  // namespace
