// Picture properties, the range copy and effect switches, the image purge and the clipboard copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/shared_globals.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "picture/picture_ranges.h"
#include "picture_fixture.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "state/scene_control.h"
#include "text/picture_source_text.h"

namespace {

class PictureProperties : public PictureFixture {
  protected:
    void SetUp() override {
        PictureFixture::SetUp();
        savedClipboard_ = {g_clipboardUse, g_selectedTextToClipboardF2};
        g_sceneControl = SceneControl();
        folder_.writeImage("box.png", 40, 20);
        folder_.writeImage("b.png", 10, 10);
    }
    void TearDown() override {
        g_clipboardUse = savedClipboard_[0];
        g_selectedTextToClipboardF2 = savedClipboard_[1];
        setDefaultGameSettings(g_gameSettings);
        g_sceneControl = SceneControl();
        g_mapState = Game_MapState();
        PictureFixture::TearDown();
    }

    // Picture `number` in the list, made when missing, showing the file at (x, y) at once.
    static Picture& shown(int32_t number, const std::string& file, int x, int y, int32_t anchor = 0) {
        auto& pictures = g_pictureList.pictures;
        size_t i = static_cast<size_t>(g_pictureList.findIndex(number));
        if (i >= pictures.size() || pictures[i].number != number) {
            Picture p;
            p.number = number;
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(i), p);
        }
        g_pictureList.rebuildIndex();
        pictures[i].show(1, 1, x, y, 1, 255, 0, 0, 100, 100, 0, anchor, NeutralTone, 0, false, 0, file);
        return pictures[i];
    }
    static std::vector<int32_t> numbers() {
        std::vector<int32_t> out;
        for (const Picture& p : g_pictureList.pictures) out.push_back(p.number);
        return out;
    }
    static void mouseAt(int x, int y) {
        g_inputState.mouseX = x;
        g_inputState.mouseY = y;
    }
    static void dataVersion(int16_t version) { g_gameSettings.settingWords[15] = version; }

  private:
    std::vector<int> savedClipboard_;
};

TEST_F(PictureProperties, ValuesInEffectThisFrame) {
    Picture& p = shown(1, "box.png", 0, 0);
    // A 10-frame move from x 0 to x 100 and from opacity 255 to 0, with 4 frames left.
    p.move(100, 0, KeepPictureValue, 0, KeepPictureBlend, 10, 120, 150, KeepPictureValue, KeepPictureTone, 0, false);
    p.remainingFrames = 4;
    EXPECT_EQ(p.getProperty(0), 60);
    EXPECT_EQ(p.getProperty(5), 102);
    EXPECT_EQ(p.getProperty(2), 40);
    EXPECT_EQ(p.getProperty(3), 20);
    EXPECT_EQ(p.getProperty(4), 1);
    p.remainingFrames = 0;
    EXPECT_EQ(p.getProperty(7), 120);  // x zoom unless it is exactly 100
    EXPECT_EQ(p.getProperty(11), 120);
    EXPECT_EQ(p.getProperty(12), 150);
    p.zoomXTarget = 100;
    EXPECT_EQ(p.getProperty(7), 150);
    for (int32_t index : {-1, 10, 13, 20, 23}) EXPECT_EQ(p.getProperty(index), -1) << index;

    // Map anchoring subtracts the scroll (quarter pixels) in whole pixels.
    Picture& anchored = shown(2, "box.png", 400, 0);
    anchored.mapAnchored = true;
    g_mapState.scrollX = 200;
    EXPECT_EQ(anchored.getProperty(0), 350);
    // Mid-move on a looping map (scroll 50): the whole-map shift of the last draw is added before the
    // cut, so x -0.5 shifted one map width on reports 319, and x 40.5 shifted back reports -279.
    struct Shifted {
        double xTarget, xOrigin;
        int32_t offset, expected;
    };
    for (const Shifted& c : {Shifted{49, 69, 320, 319}, Shifted{49, 69, 0, 0}, Shifted{90, 110, -320, -279}}) {
        anchored.xTarget = c.xTarget;
        anchored.xOrigin = c.xOrigin;
        anchored.remainingFrames = 1;
        anchored.totalFrames = 40;
        anchored.effectOffsetX = c.offset;
        EXPECT_EQ(anchored.getProperty(0), c.expected) << c.xTarget << " by " << c.offset;
    }
    anchored.xTarget = anchored.xOrigin = 400;
    anchored.remainingFrames = 0;
    anchored.effectOffsetX = 0;

    // Visibility while erasing.
    anchored.erase(10, 0, KeepPictureTone);
    anchored.remainingFrames = 5;
    EXPECT_EQ(anchored.getProperty(9), 1);
    anchored.remainingFrames = 0;
    EXPECT_EQ(anchored.getProperty(9), 0);
}

TEST_F(PictureProperties, FourCornerPositionsAndStringTyping) {
    Picture p;
    p.fourCorner = true;
    p.cornerXTarget = p.cornerXOrigin = {0, 101, 0, 101};
    p.cornerYTarget = p.cornerYOrigin = {10, 10, 30, 31};
    EXPECT_EQ(p.getProperty(0), 50);  // 202 / 4
    EXPECT_EQ(p.getProperty(1), 20);  // 81 / 4
    EXPECT_EQ(p.getProperty(15), 101);
    EXPECT_EQ(p.getProperty(20), 31);

    Picture text;
    text.isString = true;
    text.textObject.layoutText = "hello";
    text.textObject.revealProgress = 1000000.0;
    EXPECT_EQ(text.getProperty(10), 1);
    text.textObject.revealProgress = 0;
    text.textObject.typingSpeed = 0;
    EXPECT_EQ(text.getProperty(10), 0);
}

TEST_F(PictureProperties, MouseHitTests) {
    Picture& box = shown(1, "box.png", 20, 10);  // covers x 20..60, y 10..30
    struct Case {
        int mx, my;
        int hit;
    };
    for (const Case& c : std::vector<Case>{{20, 10, 1}, {60, 30, 1}, {40, 20, 1}, {61, 20, 0}, {40, 9, 0}}) {
        mouseAt(c.mx, c.my);
        EXPECT_EQ(box.getProperty(8), c.hit) << c.mx << "," << c.my;
    }

    // Turned a quarter about its centre (40, 20): it now covers x 30..50, y 0..40.
    Picture& turned = shown(2, "box.png", 20, 10);
    turned.angleTarget = turned.angleOrigin = 900;
    dataVersion(230);
    mouseAt(40, 35);
    EXPECT_EQ(turned.getProperty(8), 1);
    mouseAt(55, 20);
    EXPECT_EQ(turned.getProperty(8), 0);
    // The mouse exactly on a corner of the turned box is a hit, not a division by zero.
    turned.displayRect = {20, 60, 10, 30};
    mouseAt(30, 0);
    turned.angleTarget = turned.angleOrigin = 900;
    EXPECT_EQ(turned.getProperty(8), 1);
    // Data of version 229 tests the unturned box.
    dataVersion(229);
    mouseAt(40, 35);
    EXPECT_EQ(turned.getProperty(8), 0);
    mouseAt(55, 20);
    EXPECT_EQ(turned.getProperty(8), 1);

    Picture& erased = g_pictureList.pictures[0];  // picture 1 (showing 2 may have moved the list)
    erased.erase(0, 0, KeepPictureTone);
    mouseAt(40, 20);
    EXPECT_EQ(erased.getProperty(8), 0);
}

// Values moving between the farthest ints a picture can be given (an angle from the largest to the
// smallest, an opacity from 0 to the smallest, the same for an angle effect) are read, hit-tested and
// drawn midway without their difference, or the effect's offset added to them, overflowing an int.
TEST_F(PictureProperties, ValuesMidwayBetweenTheFarthestIntsAreTheirMiddle) {
    Picture& p = shown(1, "box.png", 0, 0);
    p.angleOrigin = INT32_MAX;
    p.angleTarget = INT32_MIN;
    p.opacityOrigin = 0;
    p.opacityTarget = INT32_MIN;
    p.totalFrames = 4;
    p.remainingFrames = 2;
    EXPECT_EQ(p.getProperty(6), -1);
    EXPECT_EQ(p.getProperty(5), INT32_MIN / 2);
    p.fxAngleStart = INT32_MAX;
    p.fxAngleTarget = INT32_MIN;
    p.fxAngleRemaining = 1;
    p.fxAngleTotal = 2;
    p.fxAngleOpacityActive = true;
    mouseAt(1000, 1000);
    EXPECT_EQ(p.getProperty(8), 0);
    p.draw(true);
}

TEST_F(PictureProperties, RangeCopyReplacesAndKeepsTheOldPictureBehind) {
    shown(5, "box.png", 7, 8);
    shown(11, "b.png", 0, 0);
    copyPictureRange(12, 10, 5, false);
    ASSERT_EQ(numbers(), (std::vector<int32_t>{5, 10, 11, 11, 12}));
    const auto& list = g_pictureList.pictures;
    EXPECT_EQ(list[2].fileName, "box.png");
    EXPECT_FALSE(list[2].erased);
    EXPECT_EQ(list[3].fileName, "b.png");
    EXPECT_TRUE(list[3].erased);
    EXPECT_DOUBLE_EQ(list[4].xTarget, 7);
    EXPECT_EQ(pictureSourceText(11), "box.png");  // the replacement comes first
    updateAllPictures();
    EXPECT_EQ(numbers(), (std::vector<int32_t>{5, 10, 11, 12}));
    // The old 11 let go of b.png, which no picture shows any more.
    EXPECT_EQ(findPictureImageRow("b.png", 1, 1), -1);
    EXPECT_NE(findPictureImageRow("box.png", 1, 1), -1);

    // A move erases the source at once; the copy goes in before the pictures above it. A source that
    // does not exist does nothing.
    shown(25, "b.png", 0, 0);
    shown(26, "b.png", 0, 0);
    copyPictureRange(20, 20, 5, true);
    EXPECT_TRUE(g_pictureList.pictures[0].erased);
    EXPECT_EQ(pictureSourceText(20), "box.png");
    EXPECT_EQ(numbers(), (std::vector<int32_t>{5, 10, 11, 12, 20, 25, 26}));
    copyPictureRange(30, 31, 99, false);
    EXPECT_EQ(pictureSourceText(30), "<<NotFound>>");
    // A range at the top of the numbers does not overflow.
    copyPictureRange(INT32_MAX - 1, INT32_MAX, 10, false);
    EXPECT_EQ(pictureSourceText(INT32_MAX), "box.png");
    EXPECT_EQ(g_pictureList.pictures.back().number, INT32_MAX);
}

TEST_F(PictureProperties, CopyOfAFilteredPictureFiltersAnImageOfItsOwn) {
    Picture& source = shown(1, "box.png", 0, 0);
    const int32_t shared = source.drawHandle;
    source.filters.push_back({3, 0, 0, 0, 0});
    source.applyFilters(source.filters.back());
    const int32_t sourcePrivate = source.privateImage;
    ASSERT_NE(sourcePrivate, -1);
    copyPictureRange(2, 3, 1, false);
    for (size_t i : {1u, 2u}) {
        const Picture& copy = g_pictureList.pictures[i];
        EXPECT_NE(copy.privateImage, -1);
        EXPECT_NE(copy.privateImage, sourcePrivate);
        EXPECT_EQ(copy.savedDrawHandle, shared);
        EXPECT_EQ(copy.filters.size(), 1u);
    }
    EXPECT_NE(g_pictureList.pictures[1].privateImage, g_pictureList.pictures[2].privateImage);
    // Releasing the source frees its own image only: the copies still draw theirs.
    g_pictureList.pictures[0].release();
    int w = 0, h = 0;
    EXPECT_TRUE(platform::imageSize(g_pictureList.pictures[1].drawHandle, &w, &h));
    EXPECT_EQ(w, 40);
}

TEST_F(PictureProperties, EffectsAndDrawModeSwitchesTouchTheRangeOnly) {
    for (int32_t n : {4, 5, 6, 9}) shown(n, "b.png", 0, 0);
    // A shake on [5, 8] shakes the existing 5 and 6 and creates nothing.
    applyPictureEffectRange(5, 8, 3, 4, 0, 3, 2);
    std::vector<int32_t> shakes;
    for (const Picture& p : g_pictureList.pictures) shakes.push_back(p.fxShakeX);
    EXPECT_EQ(shakes, (std::vector<int32_t>{0, 4, 4, 0}));
    EXPECT_EQ(numbers(), (std::vector<int32_t>{4, 5, 6, 9}));

    applyPictureEffectRange(5, 6, 1001, 0, 0, 0, 0);
    std::vector<int32_t> flags;
    for (const Picture& p : g_pictureList.pictures) flags.push_back(p.drawModeFlag);
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 1, 0}));
    applyPictureEffectRange(6, 9, 1002, 0, 0, 0, 0);
    EXPECT_EQ(g_pictureList.pictures[1].drawModeFlag, 1);
    EXPECT_EQ(g_pictureList.pictures[2].drawModeFlag, 0);
    // Op 15 copies p1 onto the range.
    applyPictureEffectRange(7, 7, 15, 9, 0, 0, 0);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{4, 5, 6, 7, 9}));
}

TEST_F(PictureProperties, PurgeKeepsImagesThatAPictureStillShows) {
    shown(3, "box.png", 0, 0);
    shown(7, "box.png", 0, 0);
    g_pictureList.pictures[0].release();
    updateAllPictures();
    EXPECT_NE(findPictureImageRow("box.png", 1, 1), -1);
    // A picture with the releasing number that shows the file still holds it.
    shown(3, "box.png", 0, 0);
    g_pictureList.pictures[1].show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, 0, "b.png");
    g_releasedImageNames["box.png"] = 1;
    g_releasedImageOwners["box.png"] = 3;
    purgeReleasedPictureImages();
    EXPECT_NE(findPictureImageRow("box.png", 1, 1), -1);
    g_pictureList.pictures[0].release();
    updateAllPictures();
    EXPECT_EQ(findPictureImageRow("box.png", 1, 1), -1);

    // A capture row borrows the game-system state's capture: purging the row leaves the capture alive.
    Picture& shot = shown(9, "<SCREENSHOT>", 0, 0);  // takes a capture of the screen
    const int32_t capture = g_gameSystemState.captureGraphs[1];
    ASSERT_GT(capture, 0);
    EXPECT_EQ(shot.drawHandle, capture);
    g_pictureList.pictures.back().release();
    updateAllPictures();
    EXPECT_EQ(findPictureImageRow("<SCREENSHOT>", 1, 1), -1);
    int w = 0, h = 0;
    EXPECT_TRUE(platform::imageSize(capture, &w, &h));
    EXPECT_EQ(w, ScreenW);
}

TEST_F(PictureProperties, ClipboardCopyOfTheChoiceOrTheStringUnderTheMouse) {
    ASSERT_EQ(platform::startUp(), 0);  // the clipboard needs the platform started
    g_clipboardUse = 1;
    g_selectedTextToClipboardF2 = 1;
    Picture& text = shown(1, "box.png", 0, 0);
    text.isString = true;
    text.textObject.text = "under the mouse";
    text.lastDrawnOpacity = 255;
    mouseAt(10, 10);
    platform::setClipboardText("before");
    copyHoveredTextToClipboard();
    EXPECT_EQ(platform::clipboardText(), "under the mouse");

    g_sceneControl.sysValue20 = 2;
    g_sceneControl.choiceItems[2] = "line two";
    copyHoveredTextToClipboard();
    EXPECT_EQ(platform::clipboardText(), "line two");

    g_selectedTextToClipboardF2 = 0;
    g_sceneControl.choiceItems[2] = "not copied";
    copyHoveredTextToClipboard();
    EXPECT_EQ(platform::clipboardText(), "line two");
    platform::shutDown();
}

}  // namespace
