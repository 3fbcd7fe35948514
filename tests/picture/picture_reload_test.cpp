// Picture images loaded again: after a graphics reset (mode 0 reads the files into the same handles,
// mode 1 makes every image anew) and by file name. Pictures keep their divisions, window size and cut,
// captures keep showing the game-system state's capture, filtered pictures filter a new copy, and no
// image is left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "support/image_files.h"

namespace {

// Works on the live g_pictureList, because the reload functions and drawPictureLayer take no
// picture argument and find their pictures there. A test fills the list with makePictures, shows
// files in it, reloads and then compares handles, sizes and drawn pixels.
class PictureReload : public PictureFixture {
  protected:
    // Pictures 1 .. count in the live list, each empty.
    static void makePictures(int count) {
        g_pictureList.clear(true);
        for (int n = 1; n <= count; ++n) {
            Picture p;
            p.number = n;
            g_pictureList.pictures.push_back(p);
        }
        g_pictureList.rebuildIndex();
    }
    // Relies on makePictures having put number n at index n - 1. The reference points into the
    // vector, so it must not be kept across a call that changes the list's size.
    static Picture& picture(int number) { return g_pictureList.pictures[static_cast<size_t>(number - 1)]; }
    // Handles of 0 or below are ruled out first. For others, a successful size query tells that
    // the image still exists.
    static bool alive(int image) {
        int w = 0, h = 0;
        return image > 0 && platform::imageSize(image, &w, &h);
    }
    // A 100 x 50 green image whose part from (10, 20) on is red: the cut (10, 20)-(50, 60) is all red.
    void writeCutImage(const std::string& name) {
        const int image = platform::makeScreen(100, 50, false);
        platform::setDrawTarget(image);
        platform::drawBox(0, 0, 100, 50, 0x00FF00, true);
        platform::drawBox(10, 20, 100, 50, 0xFF0000, true);
        // The drawing target is shared by all drawing, so it has to go back to the back screen or
        // later draws would land in this image.
        platform::setDrawTarget(platform::backScreen());
        ASSERT_TRUE(saveImagePngFile(image, folder_.path() + "Data/" + name));
        platform::deleteImage(image);
    }
};

TEST_F(PictureReload, CutPicturesKeepTheirCutThroughEveryReload) {
    writeCutImage("cut.png");
    const std::vector<std::string> reloads = {"mode 0", "mode 1", "by name"};
    for (const std::string& reload : reloads) {
        makePictures(1);
        show(picture(1), "<CUT/X10-50/Y20-60>cut.png", 0, 0, 0);
        // The cut asks for 40 x 40, but the image is only 50 high, so rows 20 to 50 remain and the
        // height is 30.
        ASSERT_EQ(picture(1).widthTarget, 40);
        ASSERT_EQ(picture(1).heightTarget, 30);
        if (reload == "mode 0") reloadPictureImages(0);
        if (reload == "mode 1") reloadPictureImages(1);
        // The name differs in case and carries no cut prefix, yet it has to match the picture and
        // leave its cut alone.
        if (reload == "by name") reloadPicturesByFile("CUT.png");
        EXPECT_EQ(picture(1).widthTarget, 40) << reload;
        EXPECT_EQ(picture(1).heightTarget, 30) << reload;
        clear();
        picture(1).draw(true);
        // The order is left, right, top, bottom. The right and bottom edges are exclusive: (39,
        // 29) is the last red pixel and (40, 0) stays black. A lost cut would put the image's
        // green at (0, 0).
        EXPECT_EQ(picture(1).displayRect, (std::array<double, 4>{0, 40, 0, 30})) << reload;
        EXPECT_EQ(pixel(0, 0), 0xFF0000u) << reload;
        EXPECT_EQ(pixel(39, 29), 0xFF0000u) << reload;
        EXPECT_EQ(pixel(40, 0), 0u) << reload;
        EXPECT_EQ(pixel(0, 30), 0u) << reload;
    }
}

TEST_F(PictureReload, ModeZeroReadsTheFilesIntoTheSameHandlesAndModeOneMakesThemAnew) {
    makePictures(3);
    show(picture(1), "a.png", 0, 0, 0);
    show(picture(2), "a.png", 0, 40, 0, 255, 0, 2, 1);
    show(picture(3), "small.png", 80, 0, 0, 255, 0, 70, 50, 4);  // a window of 70 x 50
    // Whole copies are taken, since references would show the new handles after the reload and the
    // comparisons would prove nothing.
    const Picture before1 = picture(1), before2 = picture(2), before3 = picture(3);
    writeImage("a.png", 64, 32, 0x0000FF);  // the file changes on disk

    reloadPictureImages(0);
    EXPECT_EQ(picture(1).drawHandle, before1.drawHandle);
    EXPECT_EQ(picture(2).cellHandles, before2.cellHandles);
    EXPECT_EQ(picture(3).cellHandles, before3.cellHandles);
    clear();
    drawPictureLayer(0);
    EXPECT_EQ(pixel(5, 5), 0x0000FFu);  // read again into the same handle

    writeImage("a.png", 64, 32, 0xFFFF00);
    const int images = platform::imageCount();
    reloadPictureImages(1);
    // An equal count means as many images were released as were made. Together with the dead old
    // handle below, it shows a swap without leftovers.
    EXPECT_EQ(platform::imageCount(), images);
    for (int n = 1; n <= 3; ++n) {
        const Picture& p = picture(n);
        EXPECT_TRUE(alive(p.drawHandle)) << n;
        for (int32_t cell : p.cellHandles) EXPECT_TRUE(alive(cell)) << n;
    }
    EXPECT_NE(picture(1).drawHandle, before1.drawHandle);
    EXPECT_NE(picture(3).drawHandle, before3.drawHandle);
    EXPECT_FALSE(alive(before1.drawHandle));
    ASSERT_EQ(picture(2).cellHandles.size(), 2u);
    EXPECT_NE(picture(2).cellHandles, before2.cellHandles);
    // The 64 pixel wide image is split into 2 x 1 cells, so one cell is 32 wide, and it must be so
    // again after the reload.
    EXPECT_EQ(picture(2).widthTarget, 32);
    // A window is cut into nine cells, while its divisionsX and divisionsY hold the size in pixels
    // and not a number of cells.
    ASSERT_EQ(picture(3).cellHandles.size(), 9u);
    EXPECT_EQ(picture(3).divisionsX, 70);  // the window keeps its size
    EXPECT_EQ(picture(3).divisionsY, 50);
    clear();
    drawPictureLayer(0);
    EXPECT_EQ(pixel(5, 5), 0xFFFF00u);
    EXPECT_EQ(pixel(5, 45), 0xFFFF00u);
    EXPECT_EQ(pixel(80 + 35, 25), 0x0000FFu);  // the window's stretched centre
    // This is the last pixel of the 70 x 50 window, which starts at x 80. small.png was not
    // rewritten, so it stays blue.
    EXPECT_EQ(pixel(80 + 69, 49), 0x0000FFu);
}

TEST_F(PictureReload, ByNameEveryPictureShowingTheFileReadsItAgain) {
    makePictures(3);
    show(picture(1), "a.png", 0, 0, 0);
    show(picture(2), "a.png", 0, 40, 0);
    show(picture(3), "small.png", 80, 0, 0);
    const int32_t oldA = picture(1).drawHandle, oldSmall = picture(3).drawHandle;
    writeImage("a.png", 64, 32, 0x0000FF);
    const int images = platform::imageCount();
    reloadPicturesByFile("A.PNG");  // names compare without case
    EXPECT_EQ(platform::imageCount(), images);
    EXPECT_NE(picture(1).drawHandle, oldA);
    EXPECT_EQ(picture(2).drawHandle, picture(1).drawHandle);  // one new row, shared again
    // Only pictures showing the named file may change, so the handle of small.png must survive.
    EXPECT_EQ(picture(3).drawHandle, oldSmall);
    clear();
    drawPictureLayer(0);
    EXPECT_EQ(pixel(5, 5), 0x0000FFu);
    EXPECT_EQ(pixel(5, 45), 0x0000FFu);
    EXPECT_EQ(pixel(85, 5), 0x0000FFu);
    // A name no picture shows changes nothing.
    reloadPicturesByFile("other.png");
    EXPECT_EQ(picture(3).drawHandle, oldSmall);
}

TEST_F(PictureReload, FilteredPicturesFilterANewCopyAndLeaveNoImageBehind) {
    makePictures(2);
    show(picture(1), "grey.png", 0, 0, 0);
    show(picture(2), "grey.png", 20, 0, 0);
    const std::vector<int32_t> invert{3, 0, 0, 0, 0};
    // The filter is recorded in filters as well as applied, because a reload starts from
    // unfiltered pixels and has to know what to apply again.
    picture(1).filters.push_back(invert);
    picture(1).applyFilters(invert);
    // -1 means the picture has no image of its own. Filtering must give it one, since picture 2
    // shows the same file and must not change.
    ASSERT_NE(picture(1).privateImage, -1);
    const int images = platform::imageCount();
    // Mode 2 stands for the reload by name. The rounds build on each other, so a copy left behind
    // in one would raise the image count.
    for (int mode : {0, 1, 2}) {
        const int32_t oldCopy = picture(1).privateImage;
        if (mode < 2) {
            reloadPictureImages(mode);
        } else {
            reloadPicturesByFile("grey.png");
        }
        EXPECT_EQ(platform::imageCount(), images) << mode;
        EXPECT_NE(picture(1).privateImage, -1) << mode;
        // Mode 0 may keep the handle of the private copy, so a new one is required only from the
        // other two reloads.
        if (mode > 0) {
            EXPECT_NE(picture(1).privateImage, oldCopy) << mode;
        }
        clear();
        drawPictureLayer(0);
        // 0x80 inverted is 255 - 128 = 127, or 0x7F. Inverting an already inverted copy would give
        // 0x80 again, so this also shows that the filter ran once on fresh pixels.
        EXPECT_EQ(pixel(2, 2), 0x7F7F7Fu) << mode;   // inverted grey
        EXPECT_EQ(pixel(22, 2), 0x808080u) << mode;  // the shared image stays unfiltered
    }
}

TEST_F(PictureReload, CapturesKeepShowingTheStateCaptureThroughAFullReload) {
    // The screen: left half one colour, right half another.
    platform::drawBox(0, 0, ScreenW / 2, ScreenH, 0x336699, true);
    platform::drawBox(ScreenW / 2, 0, ScreenW, ScreenH, 0x996633, true);
    GameSystemState& state = g_gameSystemState;
    ASSERT_EQ(state.captureScreen(1), 1);  // the map capture
    makePictures(4);
    show(picture(1), "<MAP_SCREENSHOT>", 0, 0, 0);
    show(picture(2), "<SCREENSHOT>", 0, 0, 0);
    show(picture(3), "<CUT/X70-90/Y0-10><SCREENSHOT>", 0, 0, 0);
    ASSERT_EQ(picture(1).drawHandle, state.captureGraphs[0]);
    ASSERT_EQ(picture(2).drawHandle, state.captureGraphs[1]);
    // The cut from x 70 to 90 is 20 wide and spans the border between the two colours.
    ASSERT_EQ(picture(3).widthTarget, 20);

    // Mode 0: the captures are still there and nothing changes.
    const int32_t map = state.captureGraphs[0], screen = state.captureGraphs[1];
    reloadPictureImages(0);
    EXPECT_EQ(state.captureGraphs[0], map);
    EXPECT_EQ(picture(1).drawHandle, map);

    const int images = platform::imageCount();
    reloadPictureImages(1);
    EXPECT_EQ(platform::imageCount(), images);
    EXPECT_TRUE(alive(state.captureGraphs[0]));
    EXPECT_TRUE(alive(state.captureGraphs[1]));
    EXPECT_NE(state.captureGraphs[1], screen);
    // The reload gives the state's captures new handles, and the pictures have to take those over.
    // A picture left with its old handle would refer to a released image.
    EXPECT_EQ(picture(1).drawHandle, state.captureGraphs[0]);
    EXPECT_EQ(picture(2).drawHandle, state.captureGraphs[1]);
    EXPECT_EQ(picture(3).widthTarget, 20);
    EXPECT_EQ(picture(3).heightTarget, 10);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(picture(n).cellHandles.size(), 1u) << n;
        EXPECT_TRUE(alive(picture(n).cellHandles[0])) << n;
    }
    for (int n = 1; n <= 3; ++n) {
        // The painted screen is wiped before each draw, so the colours below can only come from
        // the captures.
        clear();
        picture(n).draw(true);
        if (n < 3) {
            EXPECT_EQ(pixel(5, 100), 0x336699u) << n;
            EXPECT_EQ(pixel(150, 5), 0x996633u) << n;
        } else {
            // Pixel 5 comes from x 75, left of the border, and pixel 15 from x 85, right of it.
            // Pixel 21 lies outside the 20 pixel width and stays black.
            EXPECT_EQ(pixel(5, 5), 0x336699u);
            EXPECT_EQ(pixel(15, 5), 0x996633u);
            EXPECT_EQ(pixel(21, 5), 0u);
        }
    }

    // A later show of the map capture takes the state's capture too.
    show(picture(4), "<MAP_SCREENSHOT>", 0, 0, 0);
    EXPECT_FALSE(picture(4).erased);
    EXPECT_EQ(picture(4).drawHandle, state.captureGraphs[0]);
    clear();
    picture(4).draw(true);
    // The screen no longer held this colour here when picture 4 was shown, so it must come from
    // the earlier capture and not from a new one.
    EXPECT_EQ(pixel(150, 100), 0x996633u);
}

}  // namespace
