/*
 * Loads real image files into the global image cache and checks how they are cut into cells,
 * reloaded and released. Each cached name has an index into the lists rows, columns and entries,
 * and an entry holds the whole image's handle followed by its cells, row by row.
 * loadDividedGraphic cuts images too but hands the result to its caller and leaves the cache
 * alone. Budget tests change a limit of the graphics platform and restore it before they end.
 */
#include "data/image_cache.h"

#include <gtest/gtest.h>

#include "platform/graphics/graphics.h"
#include "platform/graphics/image_budget.h"
#include "support/report_test_support.h"

namespace {

class ImageCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(platform::startGraphics(64, 64)); }
    void TearDown() override {
        // The cache is global, so it is emptied for the next test's indices to start at 0. This
        // comes before stopGraphics because the handles belong to the running graphics.
        releaseCachedGraphics();
        platform::stopGraphics();
    }
    TempGameFolder folder;
    ReportCapture capture;
};

struct CellCase {
    int imageWidth, imageHeight;
    // With sizeMode 0 the two numbers are rows and columns; with 1 they are the cell's size in
    // pixels.
    int first, second, sizeMode;
    // Expected result, all zero when not a single cell fits.
    int rows, columns, cellWidth, cellHeight;
};

TEST_F(ImageCacheTest, CutsCellsByCountOrByCellSize) {
    // The division drops remainders: 50 pixels in three columns give cells 16 wide, and two pixels
    // at the edge belong to no cell. By cell size, 256 x 64 with 32-pixel cells gives 8 columns
    // and 2 rows.
    const CellCase cases[] = {
        {96, 128, 4, 3, 0, 4, 3, 32, 32},    // a sheet of four rows and three columns
        {256, 64, 32, 32, 1, 2, 8, 32, 32},  // 32-pixel tiles
        {100, 50, 1, 1, 0, 1, 1, 100, 50},   // a single image
        {10, 10, 16, 16, 1, 0, 0, 0, 0},     // smaller than one cell: no cells
        {50, 30, 2, 3, 0, 2, 3, 16, 15},     // sizes not divisible: integer cells
    };
    int index = 0;
    for (const CellCase& c : cases) {
        std::string name = "img" + std::to_string(index) + ".png";
        folder.writeImage(name, c.imageWidth, c.imageHeight);
        ASSERT_TRUE(loadCachedGraphic(c.first, c.second, c.sizeMode, name)) << name;
        // A name gets the next free index, so the fresh name of each case must land on the running
        // count.
        ASSERT_EQ(g_imageCache.names.at(name), index);
        EXPECT_EQ(g_imageCache.rows[index], c.rows) << name;
        EXPECT_EQ(g_imageCache.columns[index], c.columns) << name;
        const std::vector<int>& handles = g_imageCache.entries[index];
        // Handle 0 is the whole image and the cells follow. The 10 x 10 image has no cells but
        // still loads, leaving a list of one.
        ASSERT_EQ(handles.size(), static_cast<size_t>(1 + c.rows * c.columns)) << name;
        for (size_t k = 1; k < handles.size(); ++k) {
            int w = 0, h = 0;
            ASSERT_TRUE(platform::imageSize(handles[k], &w, &h));
            EXPECT_EQ(w, c.cellWidth);
            EXPECT_EQ(h, c.cellHeight);
        }
        ++index;
    }
    EXPECT_TRUE(ReportCapture::reports().empty());
}

TEST_F(ImageCacheTest, CellsAreViewsRowByRow) {
    folder.writeImage("sheet.png", 96, 128);
    ASSERT_TRUE(loadCachedGraphic(4, 3, 0, "sheet.png"));
    const std::vector<int>& handles = g_imageCache.entries[0];
    // Painting the whole image's pixel (64, 32) shows in cell row 1, column 2 (handle 1 + 1*3 + 2).
    int pitch = 0;
    uint32_t* whole = platform::imagePixels(handles[0], &pitch);
    // The pitch counts pixels, as it steps through a uint32_t pointer. The write comes before the
    // next imagePixels call, which overwrites pitch with the cell's value.
    whole[32 * pitch + 64] = 0xFF123456;
    uint32_t* cell = platform::imagePixels(handles[6], &pitch);
    EXPECT_EQ(cell[0], 0xFF123456u);
}

TEST_F(ImageCacheTest, LoadsOnceByExactNameAndStartsAgainAfterRelease) {
    folder.writeImage("a.png", 8, 8);
    // The two names differ only in letter case and must become two entries.
    folder.writeImage("A.png", 8, 8);
    ASSERT_TRUE(loadCachedGraphic(1, 1, 0, "a.png"));
    // With the file gone, the second load can succeed only from the cache.
    std::remove((folder.path() + "Data/a.png").c_str());
    EXPECT_TRUE(loadCachedGraphic(1, 1, 0, "a.png"));  // cached: the file is not read again
    ASSERT_TRUE(loadCachedGraphic(1, 1, 0, "A.png"));
    EXPECT_EQ(g_imageCache.entries.size(), 2u);

    int imagesBefore = platform::imageCount();
    releaseCachedGraphics();
    // Two entries of one whole image and one cell each make four images; cell views count as
    // images of their own.
    EXPECT_EQ(platform::imageCount(), imagesBefore - 4);
    EXPECT_TRUE(g_imageCache.names.empty() && g_imageCache.rows.empty() && g_imageCache.columns.empty());
    ASSERT_TRUE(loadCachedGraphic(1, 1, 0, "A.png"));
    EXPECT_EQ(g_imageCache.names.at("A.png"), 0);
}

TEST_F(ImageCacheTest, RefusalsAreReported) {
    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, ""));
    EXPECT_TRUE(ReportCapture::reports().empty());  // an empty name is silent

    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, "missing.png"));
    ASSERT_EQ(ReportCapture::reports().size(), 1u);
    EXPECT_NE(ReportCapture::reports()[0].find("missing.png"), std::string::npos);

    folder.writeFile("clip.Mp4", "not an image");
    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, "clip.Mp4"));
    folder.writeFile("junk.png", "not an image");
    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, "junk.png"));
    // One report each for the missing file, the movie and the undecodable image. The movie's name
    // is refused with a text of its own, and the mixed case of its ending makes no difference.
    ASSERT_EQ(ReportCapture::reports().size(), 3u);
    EXPECT_NE(ReportCapture::reports()[1].find("LoadGraphic error"), std::string::npos);
    EXPECT_EQ(ReportCapture::reports()[2].find("LoadGraphic error"), std::string::npos);

    folder.writeImage("tiles.png", 64, 64);
    int imagesBefore = platform::imageCount();
    // A cell size of zero must be caught before it divides the image size. The refusal leaves no
    // image behind and no name in the cache.
    EXPECT_FALSE(loadCachedGraphic(0, 16, 1, "tiles.png"));
    EXPECT_FALSE(loadCachedGraphic(16, 0, 1, "tiles.png"));
    EXPECT_EQ(ReportCapture::reports().size(), 5u);
    EXPECT_EQ(platform::imageCount(), imagesBefore);
    EXPECT_TRUE(g_imageCache.names.empty());
}

// An image that would pass the image budget is refused like a file that does not decode, with the same
// report; once the cache lets go of its images, the same file loads.
TEST_F(ImageCacheTest, AnImagePastTheBudgetFailsLikeADamagedOne) {
    folder.writeImage("first.png", 32, 32);
    folder.writeImage("second.png", 32, 32);
    folder.writeFile("junk.png", "not an image");
    // A 32 x 32 image takes 32 * 32 * 4 = 4096 bytes, so the budget has room for one more image
    // and 100 bytes. The first image fits together with its four cells because the cells share its
    // pixels; the second image does not.
    const uint64_t budget = platform::setImageBudget(platform::imageBytesInUse() + 32 * 32 * 4 + 100);
    ASSERT_TRUE(loadCachedGraphic(2, 2, 0, "first.png"));
    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, "second.png"));
    EXPECT_EQ(loadDividedGraphic(2, 2, nullptr, false, "second.png"), -1);
    EXPECT_FALSE(loadCachedGraphic(1, 1, 0, "junk.png"));
    EXPECT_EQ(loadDividedGraphic(2, 2, nullptr, false, "junk.png"), -1);
    // The reports read the same but for the file's name.
    auto named = [](std::string text, const std::string& name) {
        // The search goes on from the place just replaced and ends because "*" does not contain
        // the name.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), "*");
        return text;
    };
    const std::vector<std::string>& reports = ReportCapture::reports();
    ASSERT_EQ(reports.size(), 4u);
    // Reports 0 and 1 are about the image over budget and 2 and 3 about the damaged one, each time
    // the cached load first, so the matching pairs lie two apart.
    EXPECT_EQ(named(reports[0], "second.png"), named(reports[2], "junk.png"));
    EXPECT_EQ(named(reports[1], "second.png"), named(reports[3], "junk.png"));
    EXPECT_EQ(g_imageCache.entries.size(), 1u);

    // Releasing gives back the first image's 4096 bytes, just what the second one needs.
    releaseCachedGraphics();
    EXPECT_TRUE(loadCachedGraphic(1, 1, 0, "second.png"));
    platform::setImageBudget(budget);
}

TEST_F(ImageCacheTest, ReloadKeepsOrRenewsHandlesAndGoesOnPastMissingFiles) {
    folder.writeImage("a.png", 32, 32);
    folder.writeImage("b.png", 32, 32);
    folder.writeImage("c.png", 32, 32);
    for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(loadCachedGraphic(2, 2, 0, name));
    std::vector<std::vector<int>> before = g_imageCache.entries;

    // Mode 0 refills the existing images, so handles held elsewhere stay valid.
    EXPECT_TRUE(reloadCachedGraphics(0));
    EXPECT_EQ(g_imageCache.entries, before);

    std::remove((folder.path() + "Data/a.png").c_str());
    std::remove((folder.path() + "Data/b.png").c_str());
    // Mode 1 makes new handles. A missing file turns the result false but does not stop the loop,
    // so c.png is still renewed after two failures.
    EXPECT_FALSE(reloadCachedGraphics(1));
    EXPECT_EQ(ReportCapture::reports().size(), 2u);  // one report per missing file
    EXPECT_EQ(g_imageCache.entries[0], before[0]);   // missing: kept as it was
    EXPECT_EQ(g_imageCache.entries[1], before[1]);
    ASSERT_EQ(g_imageCache.entries[2].size(), 5u);  // rebuilt after the missing ones
    EXPECT_NE(g_imageCache.entries[2][0], before[2][0]);
    // Asking for the size doubles as a test of whether a handle is alive; the size pointers may be
    // null.
    EXPECT_FALSE(platform::imageSize(before[2][0], nullptr, nullptr));
}

TEST_F(ImageCacheTest, ReloadReportsAFileThatNoLongerDecodes) {
    folder.writeImage("a.png", 16, 16);
    folder.writeImage("b.png", 16, 16);
    ASSERT_TRUE(loadCachedGraphic(1, 2, 0, "a.png"));
    ASSERT_TRUE(loadCachedGraphic(1, 2, 0, "b.png"));
    // The file is still there but cannot be decoded, so unlike a missing file it gets past the
    // existence check and fails later in the reload.
    folder.writeFile("a.png", "no longer an image");
    // Mode 0 has to run first: it leaves the entry whole, while mode 1 empties it.
    for (int mode : {0, 1}) {
        std::vector<std::vector<int>> before = g_imageCache.entries;
        ReportCapture::reports().clear();
        EXPECT_FALSE(reloadCachedGraphics(mode)) << mode;
        ASSERT_EQ(ReportCapture::reports().size(), 1u) << mode;
        EXPECT_NE(ReportCapture::reports()[0].find("a.png"), std::string::npos) << mode;
        if (mode == 0) {
            EXPECT_EQ(g_imageCache.entries[0], before[0]);  // refilled in place: kept as it was
            EXPECT_TRUE(platform::imageSize(before[0][0], nullptr, nullptr));
        } else {
            // New handles are made only after the old ones went: the entry is left empty.
            EXPECT_TRUE(g_imageCache.entries[0].empty());
            EXPECT_FALSE(platform::imageSize(before[0][0], nullptr, nullptr));
        }
        // The entry after the failed one is reloaded all the same: one whole image and two cells.
        EXPECT_EQ(g_imageCache.entries[1].size(), 3u) << mode;
    }
}

// With the image budget nearly full, renewing the handles still succeeds: the old images are let go
// before the new ones are made, so no image counts twice.
TEST_F(ImageCacheTest, RenewingHandlesFitsWhereTheImagesFittedBefore) {
    folder.writeImage("a.png", 32, 32);
    folder.writeImage("b.png", 32, 32);
    // Room for two images of 4096 bytes and 100 more. Making a renewed image while its old one
    // still counted would need a third.
    const uint64_t budget = platform::setImageBudget(platform::imageBytesInUse() + 2 * 32 * 32 * 4 + 100);
    ASSERT_TRUE(loadCachedGraphic(2, 2, 0, "a.png"));
    ASSERT_TRUE(loadCachedGraphic(1, 1, 0, "b.png"));
    const std::vector<std::vector<int>> before = g_imageCache.entries;
    EXPECT_TRUE(reloadCachedGraphics(1));
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(ReportCapture::reports().empty()) << ReportCapture::reports().front();
    ASSERT_EQ(g_imageCache.entries[0].size(), 5u);
    ASSERT_EQ(g_imageCache.entries[1].size(), 2u);
    EXPECT_NE(g_imageCache.entries[0][0], before[0][0]);
    EXPECT_TRUE(platform::imageSize(g_imageCache.entries[1][0], nullptr, nullptr));
    platform::setImageBudget(budget);
}

TEST_F(ImageCacheTest, DividedGraphicFillsTheCallersList) {
    folder.writeImage("icons.png", 48, 16);
    std::vector<int> handles{99};
    int whole = loadDividedGraphic(3, 1, &handles, false, "icons.png");
    ASSERT_NE(whole, -1);
    // The list held one number and now has four, the whole image and three cells, so the old
    // content is replaced, not added to.
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles[0], whole);
    EXPECT_TRUE(g_imageCache.names.empty());

    std::vector<int> untouched{7};
    // With a single cell there is nothing to cut: the list stays as it was, and the image is found
    // only in the return value.
    EXPECT_NE(loadDividedGraphic(1, 1, &untouched, false, "icons.png"), -1);
    EXPECT_EQ(untouched, std::vector<int>{7});

    // The fourth argument silences the report for a missing file; the result is -1 either way, and
    // the list may be null.
    EXPECT_EQ(loadDividedGraphic(2, 2, nullptr, true, "none.png"), -1);
    EXPECT_TRUE(ReportCapture::reports().empty());
    EXPECT_EQ(loadDividedGraphic(2, 2, nullptr, false, "none.png"), -1);
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
}

}  // namespace
