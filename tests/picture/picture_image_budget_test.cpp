// Pictures under the image budget: an image that would pass it fails like one that does not decode,
// and the picture image cache first lets go of the images that no picture shows.
#include <gtest/gtest.h>

#include <string>

#include "picture/picture_fixture.h"
#include "platform/graphics/image_budget.h"

namespace {

class PictureImageBudget : public PictureFixture {
  protected:
    void TearDown() override {
        PictureFixture::TearDown();
        platform::setImageBudget(platform::kImageBudgetBytes);
    }
    static Picture& numbered(int32_t number) {
        for (Picture& p : g_pictureList.pictures)
            if (p.number == number) return p;
        Picture created;
        created.number = number;
        g_pictureList.pictures.push_back(created);
        g_pictureList.rebuildIndex();
        return g_pictureList.pictures.back();
    }
};

TEST_F(PictureImageBudget, UnshownImagesMakeRoomAndWhatStillDoesNotFitFailsLikeADamagedFile) {
    // Room for a.png (64 x 32) and grid.png (100 x 50), not for small.png (30 x 30) beside them.
    platform::setImageBudget(platform::imageBytesInUse() + 64 * 32 * 4 + 100 * 50 * 4 + 1000);
    numbered(1), numbered(2), numbered(3);
    show(numbered(1), "a.png", 0, 0, 0);
    show(numbered(2), "grid.png", 0, 0, 0);
    ASSERT_GT(numbered(1).drawHandle, 0);
    ASSERT_GT(numbered(2).drawHandle, 0);

    // Both images are shown: nothing can make room, and the show fails as with an undecodable file.
    folder_.writeFile("junk.png", "not an image");
    show(numbered(3), "small.png", 0, 0, 0);
    EXPECT_TRUE(numbered(3).erased);
    show(numbered(3), "junk.png", 0, 0, 0);
    // The two reports read the same but for the file's name.
    const std::vector<std::string>& reports = ReportCapture::reports();
    ASSERT_EQ(reports.size(), 2u);
    std::string refused = reports[0];
    refused.replace(refused.find("small.png"), 9, "junk.png");
    EXPECT_EQ(refused, reports[1]);
    EXPECT_EQ(g_pictureImageNames.size(), 2u);

    // Picture 2 lets go of grid.png; before the frame's purge, its cached image makes room for the next.
    const int32_t grid = numbered(2).drawHandle;
    numbered(2).release();
    show(numbered(3), "small.png", 0, 0, 0);
    EXPECT_FALSE(numbered(3).erased);
    EXPECT_GT(numbered(3).drawHandle, 0);
    EXPECT_FALSE(platform::imageSize(grid, nullptr, nullptr));
    EXPECT_EQ(findPictureImageRow("grid.png", 1, 1), -1);
    // The image still shown stays, and draws.
    ASSERT_GE(findPictureImageRow("a.png", 1, 1), 0);
    clear();
    numbered(1).draw(true);
    EXPECT_EQ(pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
}

}  // namespace
