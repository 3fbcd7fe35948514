#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "picture/picture_fixture.h"
#include "platform/graphics/graphics_filter.h"
#include "state/runner_globals.h"
#include "uitext/ui_text.h"

namespace {

class PictureEffects : public PictureFixture {
  protected:
    // A grey 8 x 8 picture at (0, 0) in the list as number 1.
    Picture& grey() {
        Picture p;
        p.number = 1;
        g_pictureList.pictures.push_back(p);
        g_pictureList.rebuildIndex();
        show(g_pictureList.pictures[0], "grey.png", 0, 0, 0);
        return g_pictureList.pictures[0];
    }
    static Picture& first() { return g_pictureList.pictures[0]; }
    // The red channel of the picture drawn on a black screen.
    static int redDrawn() {
        clear();
        first().draw(true);
        return static_cast<int>(pixel(2, 2) >> 16);
    }
    // The drawn left edge (position offsets and shakes move it).
    static int leftDrawn() {
        first().draw(false);
        return static_cast<int>(first().displayRect[0]);
    }
};

TEST_F(PictureEffects, FrameCountsAreDividedByTheFrameStep) {
    struct Case {
        int step, frames, counted;
    };
    for (const Case& c :
         {Case{2, 1, 1}, Case{2, 3, 1}, Case{2, 0, 0}, Case{2, 9, 4}, Case{1, 7, 7}, Case{3, -4, -4}}) {
        g_frameStep = c.step;
        Picture p;
        p.startEffect(0, 100, 0, 0, c.frames);
        EXPECT_EQ(p.fxFlashTotal, c.counted) << "step " << c.step << " frames " << c.frames;
    }
}

TEST_F(PictureEffects, FlashesFadeAndRiseOverTheirFrames) {
    // Grey 128 brightened by an offset d shows 128 + 128 x d / 255 of red.
    Picture& p = grey();
    EXPECT_EQ(redDrawn(), 128);
    p.startEffect(0, 100, 0, 0, 4);  // +254 fading to 0 in four frames
    std::vector<int> fading;
    for (int i = 0; i < 5; ++i) {
        fading.push_back(redDrawn());
        updateAllPictures();
    }
    // Offsets 254, 191, 127, 63, 0.
    const std::vector<int> expected{255, 224, 192, 159, 128};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fading[i], expected[i], 1) << "frame " << i;

    first().startEffect(17, 100, 0, 0, 4);  // rises to +127 in the middle, then falls
    std::vector<int> rising;
    for (int i = 0; i < 5; ++i) {
        rising.push_back(redDrawn());
        updateAllPictures();
    }
    const std::vector<int> peak{128, 159, 192, 159, 128};  // offsets 0, 63, 127, 63, none
    for (size_t i = 0; i < peak.size(); ++i) EXPECT_NEAR(rising[i], peak[i], 1) << "frame " << i;
}

TEST_F(PictureEffects, ToneChangesStartFromTheToneShown) {
    Picture& p = grey();
    p.startEffect(1, 100, 0, 0, 4);  // red to +254 over four frames
    updateAllPictures();
    updateAllPictures();
    // Halfway: channel 100 + (150 - 100) x 2 / 4 = 125; a new change to neutral starts there.
    first().startEffect(1, 0, 0, 0, 2);
    EXPECT_EQ((first().fxToneStart >> 16) & 255, 125);
    EXPECT_EQ(first().fxToneTarget, 0x646464);
    EXPECT_NEAR(redDrawn(), 128 + 128 * 127 / 255, 1);  // (125 - 100) x 2.55 x 2 = 127
    updateAllPictures();
    updateAllPictures();
    EXPECT_EQ(redDrawn(), 128);
}

TEST_F(PictureEffects, OffsetsAndShakesMoveTheDrawnPicture) {
    Picture& p = grey();
    p.startEffect(2, 40, 0, 0, 4);
    std::vector<int> lefts;
    for (int i = 0; i < 5; ++i) {
        lefts.push_back(leftDrawn());
        updateAllPictures();
    }
    EXPECT_EQ(lefts, (std::vector<int>{0, 10, 20, 30, 40}));
    // A new offset starts from where the old one is.
    first().startEffect(2, 0, 0, 0, 2);
    EXPECT_EQ(first().fxShiftStartX, 40);

    // A shake of three half-swings of two frames each (quarter swing 1): +, -, + and then still.
    first().startEffect(2, 0, 0, 0, 0);
    first().startEffect(3, 6, 0, 3, 1);
    std::vector<int> shake;
    for (int i = 0; i < 8; ++i) {
        shake.push_back(leftDrawn());
        updateAllPictures();
    }
    EXPECT_EQ(shake, (std::vector<int>{0, 6, 0, -6, 0, 6, 0, 0}));
    EXPECT_EQ(first().fxShakeCount, 0);
    first().startEffect(3, 6, 0, 100001, 1);
    for (int i = 0; i < 50; ++i) updateAllPictures();
    EXPECT_GE(first().fxShakeCount, 100000);  // endless
}

TEST_F(PictureEffects, PointZoomStartsFromTheZoomReached) {
    Picture p;
    p.startEffect(4, 10, 20, 200, 4);
    EXPECT_EQ(p.fxFocusStartX, 10);  // from 1:1 the centre jumps to the point
    EXPECT_EQ(p.fxFocusZoomStart, 100);
    p.fxFocusRemaining = 2;  // halfway: zoom 150, centre still (10, 20)
    p.startEffect(4, 50, 60, 100, 4);
    EXPECT_EQ(p.fxFocusZoomStart, 150);
    EXPECT_EQ(p.fxFocusStartX, 10);
    EXPECT_EQ(p.fxFocusTargetX, 50);
    p.fxFocusRemaining = 0;  // back at 100: the next point is taken at once
    p.startEffect(4, 70, 80, 300, 4);
    EXPECT_EQ(p.fxFocusStartX, 70);
    EXPECT_EQ(p.fxFocusStartY, 80);
}

TEST_F(PictureEffects, PatternAnimationsStepByMode) {
    struct Case {
        int op, from, to;
        std::vector<int32_t> cells;
    };
    const Case cases[] = {
        {8, 1, 3, {1, 1, 2, 2, 3, 3, 3, 3}},   // once, two frames a step, then it ends at 3
        {9, 1, 3, {1, 1, 2, 2, 3, 3, 1, 1}},   // loop
        {10, 3, 1, {3, 3, 2, 2, 1, 1, 2, 2}},  // round trip downwards
    };
    for (const Case& c : cases) {
        Picture p;
        p.startEffect(c.op, c.from, c.to, 0, 2);
        std::vector<int32_t> cells;
        for (int i = 0; i < 8; ++i) {
            cells.push_back(p.fxAnimCurrent);
            p.update();
        }
        EXPECT_EQ(cells, c.cells) << "op " << c.op;
        if (c.op == 8) {
            EXPECT_EQ(p.fxAnimInterval, 0);
            EXPECT_EQ(p.patternTarget, 3);
        }
    }
    Picture same;
    same.startEffect(8, 2, 2, 0, 1);
    same.update();
    EXPECT_EQ(same.fxAnimInterval, 0);  // first = last: ends at its first step
    EXPECT_EQ(same.fxAnimCurrent, 2);
}

TEST_F(PictureEffects, BlinksPulsesAndOffsetsRunAndResetEndsThem) {
    Picture p;
    p.startEffect(5, 100, 100, 100, 2);
    p.startEffect(7, 50, 20, 1, 2);
    p.startEffect(12, 200, 50, 0, 2);
    p.startEffect(13, 900, 0, 0, 0);
    std::vector<int32_t> blink, pulse;
    for (int i = 0; i < 6; ++i) {
        blink.push_back(p.fxBlinkPhase);
        pulse.push_back(p.fxZoomPulseCounter);
        p.update();
    }
    EXPECT_EQ(blink, (std::vector<int32_t>{0, 1, 2, 3, 0, 1}));  // triangle: 2 x period
    EXPECT_EQ(pulse, (std::vector<int32_t>{4, 3, 2, 1, 0, 4}));  // restarts at minus the hold
    EXPECT_TRUE(p.fxZoomActive);
    EXPECT_EQ(p.fxZoomStartX, 200);  // reached
    EXPECT_TRUE(p.fxAngleOpacityActive);
    p.startEffect(6, 0, 0, 0, 3);
    p.update();
    p.update();
    p.update();
    EXPECT_EQ(p.fxBlinkPhase, 0);  // sawtooth: period 3
    p.filters.push_back({3, 0, 0, 0, 0});
    p.moviePositionMs = 500;
    p.startEffect(25, 0, 0, 0, 0);
    const Picture fresh;
    EXPECT_EQ(p.fxBlinkPeriod, 0);
    EXPECT_EQ(p.fxZoomPulsePeriod, 0);
    EXPECT_EQ(p.fxZoomTargetX, 100);
    EXPECT_EQ(p.fxAngleTarget, 0);
    EXPECT_EQ(p.fxToneTarget, fresh.fxToneTarget);
    EXPECT_FALSE(p.fxZoomActive);
    EXPECT_EQ(p.filters.size(), 1u);  // filters and movie state stay
    EXPECT_EQ(p.moviePositionMs, 500);
}

TEST_F(PictureEffects, FilterEffectsMakeAPrivateImageAndRemovalRestoresTheSharedOne) {
    Picture& p = grey();
    const int32_t shared = p.drawHandle;
    const std::vector<int32_t> sharedCells = p.cellHandles;
    p.startEffect(24, 0, 0, 0, 5);  // inversion
    ASSERT_NE(p.privateImage, -1);
    EXPECT_EQ(p.drawHandle, p.privateImage);
    EXPECT_EQ(p.filters, (std::vector<std::vector<int32_t>>{{3, 0, 0, 0, 5}}));
    EXPECT_EQ(redDrawn(), 127);                     // 255 - 128
    p.startEffect(26, 0, 127, 0, 255);              // levels: 127 of 0..127 becomes 255
    EXPECT_EQ(first().privateImage, p.drawHandle);  // one private image, filtered twice
    EXPECT_EQ(redDrawn(), 255);
    int pitch = 0;
    EXPECT_EQ(platform::imagePixels(shared, &pitch)[0] & 0xFFFFFF,
              0x808080u);  // the cached image is untouched

    first().startEffect(27, 0, 0, 0, 0);
    EXPECT_EQ(first().privateImage, -1);
    EXPECT_EQ(first().drawHandle, shared);
    EXPECT_EQ(first().cellHandles, sharedCells);
    EXPECT_TRUE(first().filters.empty());
    EXPECT_EQ(redDrawn(), 128);
    first().startEffect(27, 0, 0, 0, 0);  // nothing to remove
    EXPECT_EQ(first().drawHandle, shared);

    // String and shape pictures take no filters.
    Picture text;
    text.isString = true;
    text.startEffect(21, 90, 0, 0, 0);
    EXPECT_TRUE(text.filters.empty());
}

TEST_F(PictureEffects, FilterArgumentsAreMappedForTheKit) {
    // Hand-computed on one pixel: hue shift by 480 turns like 120 (red to green); levels clamp their
    // output high of 300 to 255; a copied picture filtered again gets its own private image.
    writeImage("red.png", 2, 2, 0xFF0000);
    Picture p;
    show(p, "red.png", 0, 0, 0);
    p.startEffect(21, 480, 0, 0, 0);
    int pitch = 0;
    EXPECT_EQ(platform::imagePixels(p.drawHandle, &pitch)[0] & 0xFFFFFF, 0x00FF00u);
    p.startEffect(26, 0, 255, 0, 300);
    EXPECT_EQ(p.filters.back(), (std::vector<int32_t>{5, 0, 255, 0, 300}));
    EXPECT_EQ(platform::imagePixels(p.drawHandle, &pitch)[0] & 0xFFFFFF, 0x00FF00u);

    // A copy filters the shared image again into its own private image: the hue turns once, not
    // twice, and releasing the copy leaves the original's image alone.
    Picture copy = p;
    copy.remakePrivateImage();
    EXPECT_NE(copy.privateImage, p.privateImage);
    EXPECT_NE(copy.drawHandle, p.drawHandle);
    EXPECT_EQ(platform::imagePixels(copy.drawHandle, &pitch)[0] & 0xFFFFFF, 0x00FF00u);
    copy.releaseImages();
    EXPECT_EQ(platform::imagePixels(p.drawHandle, &pitch)[0] & 0xFFFFFF, 0x00FF00u);  // p's copy is its own
}

TEST_F(PictureEffects, BlurStrengthsFollowTheirTable) {
    // A vertical edge of 48 pixels blurred by the picture filter and by the kit directly with the
    // sample width and strength of the table: 20 gives width 32 and 16 x 21 x 10; -3 gives 0 (no blur).
    writeImage("edge.png", 48, 4, 0xFFFFFF);
    struct Case {
        int p, width, strength;
    };
    for (const Case& c : {Case{20, 32, 3360}, Case{10, 16, 1100}, Case{3, 8, 120}, Case{-3, 8, 0}}) {
        Picture picture;
        show(picture, "edge.png", 0, 0, 0);
        const int reference = platform::makeScreen(48, 4, true);
        platform::setDrawTarget(reference);
        platform::drawImage(0, 0, picture.drawHandle, true);
        platform::setDrawTarget(platform::backScreen());
        int pitch = 0;
        uint32_t* ref = platform::imagePixels(reference, &pitch);
        for (int y = 0; y < 4; ++y)
            for (int x = 24; x < 48; ++x) ref[y * pitch + x] = 0xFF000000;
        // The picture's own copy gets the same black half before the filter runs.
        picture.startEffect(24, 0, 0, 0, 0);
        picture.startEffect(24, 0, 0, 0, 0);  // inverted twice: unchanged, but private now
        uint32_t* own = platform::imagePixels(picture.drawHandle, &pitch);
        for (int y = 0; y < 4; ++y)
            for (int x = 24; x < 48; ++x) own[y * pitch + x] = 0xFF000000;
        picture.startEffect(23, c.p, 0, 0, 0);
        platform::filterGauss(reference, c.width, c.strength);
        int refPitch = 0;
        ref = platform::imagePixels(reference, &refPitch);
        own = platform::imagePixels(picture.drawHandle, &pitch);
        for (int x = 0; x < 48; ++x) ASSERT_EQ(own[2 * pitch + x], ref[2 * refPitch + x]) << "p " << c.p << " x " << x;
        platform::deleteImage(reference);
    }
}

TEST_F(PictureEffects, SoftwareDrawingNeverFiltersSharedImagesOrCells) {
    const int savedSoft = g_softModeFlag;
    g_softModeFlag = 1;
    Picture a, b, c;
    show(a, "grey.png", 0, 0, 0, 255, 0, 2, 2);
    show(b, "grey.png", 0, 0, 0, 255, 0, 2, 2);
    show(c, "grey.png", 0, 0, 0, 255, 0, 2, 2);
    const int32_t shared = a.drawHandle;
    const std::vector<int32_t> sharedCells = a.cellHandles;
    int pitch = 0;

    // From the file: an uncached copy of its own.
    a.startEffect(24, 0, 0, 0, 0);
    EXPECT_NE(a.drawHandle, shared);
    EXPECT_EQ(platform::imagePixels(a.drawHandle, &pitch)[0] & 0xFFFFFF, 0x7F7F7Fu);

    // Not from a file (a capture): a screen copy; the cache row's cells stay alive for the others.
    b.sourceKind = 2;
    b.startEffect(24, 0, 0, 0, 0);
    EXPECT_NE(b.drawHandle, shared);
    for (int32_t cell : sharedCells) EXPECT_NE(platform::imagePixels(cell, &pitch), nullptr);
    b.startEffect(27, 0, 0, 0, 0);
    EXPECT_EQ(b.cellHandles, sharedCells);

    // The file is gone: the copy is made from the screen instead of filtering the shared image.
    std::remove((folder_.path() + "Data/grey.png").c_str());
    c.startEffect(24, 0, 0, 0, 0);
    EXPECT_NE(c.drawHandle, shared);
    EXPECT_EQ(platform::imagePixels(shared, &pitch)[0] & 0xFFFFFF, 0x808080u);
    g_softModeFlag = savedSoft;
}

TEST_F(PictureEffects, WatchedDelayedOperationsTraceWhenTheyRun) {
    const auto savedWatch = g_pictureWatchSet;
    const int savedOpen = g_debugWindowOpen, savedEvent = g_currentMapEventId,
              savedCommon = g_currentCommonEventId, savedLine = g_currentCommandLine;
    g_isTestPlay = 1;
    g_debugWindowOpen = 1;
    g_pictureWatchSet = {5};
    g_currentMapEventId = 3;
    g_currentCommonEventId = -1;
    g_currentCommandLine = 12;
    g_debugLogText.clear();

    Picture watched;
    watched.number = 5;
    const std::string line = watched.watchText(1);
    EXPECT_NE(line.find("5"), std::string::npos);
    EXPECT_NE(line.find(std::string(translateUiText(u"Move")) + "/" + translateUiText(u"D")),
              std::string::npos);
    EXPECT_NE(line.find("\r\n     -->[MapEv3/"), std::string::npos);
    EXPECT_NE(line.find(formatText(translateUiText(u"%d行]"), 12)), std::string::npos);

    Picture& p = grey();
    p.number = 5;
    p.move(10, 0, Keep, Keep, 15, 0, Keep, Keep, Keep, KeepPictureTone, 1, false);
    ASSERT_EQ(first().delayTexts[0].size(), 2u);
    updateAllPictures();
    EXPECT_TRUE(g_debugLogText.empty());
    updateAllPictures();
    EXPECT_NE(g_debugLogText.text().find("-->[MapEv3/"), std::string::npos);

    // Filed while the debug window was closed: nothing is written later.
    g_debugLogText.clear();
    g_debugWindowOpen = 0;
    first().erase(0, 1, KeepPictureTone);
    EXPECT_EQ(first().delayTexts[0].size(), 1u);
    g_debugWindowOpen = 1;
    updateAllPictures();
    updateAllPictures();
    EXPECT_TRUE(g_debugLogText.empty());
    Picture other;
    other.number = 6;
    EXPECT_EQ(other.watchText(0), "");

    g_pictureWatchSet = savedWatch;
    g_debugWindowOpen = savedOpen;
    g_currentMapEventId = savedEvent;
    g_currentCommonEventId = savedCommon;
    g_currentCommandLine = savedLine;
}

}  // namespace
