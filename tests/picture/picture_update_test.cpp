#include <gtest/gtest.h>

#include <cstdint>

#include "base/main_globals.h"
#include "picture/picture.h"
#include "picture/picture_list.h"

namespace {

constexpr int32_t Keep = KeepPictureValue;

class PictureUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        savedStep_ = g_frameStep;
        g_frameStep = 1;
        g_pictureList.clear(false);
    }
    void TearDown() override {
        g_pictureList.clear(false);
        g_frameStep = savedStep_;
    }
    // A shown picture without an image of its own (the update does not need one).
    static Picture& add(int32_t number) {
        Picture p;
        p.number = number;
        p.imageReleased = false;
        p.opacityTarget = p.opacityOrigin = 255;
        p.remainingFrames = -1;
        const int32_t at = g_pictureList.findIndex(number);
        g_pictureList.pictures.insert(g_pictureList.pictures.begin() + at, p);
        g_pictureList.rebuildIndex();
        return g_pictureList.pictures[static_cast<size_t>(at)];
    }
    static Picture& at(size_t i) { return g_pictureList.pictures[i]; }
    static void moveTo(Picture& p, int x, int frames, int delay) {
        p.move(x, 0, Keep, Keep, 15, frames, Keep, Keep, Keep, KeepPictureTone, delay, false);
    }

  private:
    int savedStep_ = 1;
};

TEST_F(PictureUpdate, DelayedOperationsRunWhenTheirDelayHasRunDown) {
    struct Case {
        int step;
        int delay;
        int framesUntilRun;
    };
    for (const Case& c : {Case{1, 1, 2}, Case{2, 3, 3}, Case{1, 4, 5}}) {
        g_pictureList.clear(false);
        g_frameStep = c.step;
        moveTo(add(1), 50, 0, c.delay);
        int frames = 0;
        while (at(0).xTarget != 50 && frames < 10) {
            updateAllPictures();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilRun) << "step " << c.step << " delay " << c.delay;
        EXPECT_TRUE(at(0).delayEntries.empty());
    }
}

TEST_F(PictureUpdate, DueEntriesRunInFilingOrderAndLaterOnesCountDownMeanwhile) {
    Picture& p = add(1);
    moveTo(p, 10, 0, 1);
    moveTo(p, 20, 0, 1);
    moveTo(p, 30, 0, 1);
    moveTo(p, 40, 0, 3);
    updateAllPictures();
    updateAllPictures();
    EXPECT_DOUBLE_EQ(at(0).xTarget, 30);  // the last of the three due ones wins
    ASSERT_EQ(at(0).delayEntries.size(), 1u);
    EXPECT_EQ(at(0).delayEntries[0][0], 1);  // counted down in both passes
}

TEST_F(PictureUpdate, MovesChainFromTheValueInEffect) {
    Picture& p = add(1);
    moveTo(p, 600, 60, 0);
    for (int i = 0; i < 20; ++i) updateAllPictures();
    moveTo(at(0), 0, 30, 0);
    // 39 of 60 frames were left when the new move began (the move counts its own frame): in effect
    // was 600 - 600 x 39 / 60 = 210.
    EXPECT_DOUBLE_EQ(at(0).xOrigin, 210);
    EXPECT_DOUBLE_EQ(at(0).xTarget, 0);
    EXPECT_EQ(at(0).remainingFrames, 30);
}

// A move started while another runs starts from the value in effect, (origin - target) x r / t +
// target with r frames of t left: truncated for the place and the corners, the angle's share
// truncated before the target is added, the zoom exact. Quotients that are whole come out whole
// (90 x 7 / 10 is 63, where 90 x 0.7 is just below it). Each case runs on an ordinary picture and on
// a four-corner one.
TEST_F(PictureUpdate, ChainedMovesStartFromTheValueInEffect) {
    struct Case {
        int32_t from;
        int32_t to;
        int elapsed;   // frames of the first move (10 in all) run before the second starts
        double place;  // x, y and the corners
        int32_t angle;
        double zoom;
    };
    const Case cases[] = {
        {90, 0, 2, 63, 63, 63},     {-90, 0, 2, -63, -63, -63}, {30, -60, 2, 3, 3, 3},
        {350, 0, 2, 245, 245, 245}, {45, 0, 2, 31, 31, 31.5},   {0, 5, 2, 1, 2, 1.5},
        {0, 90, 6, 63, 63, 63},     {90, 0, 0, 81, 81, 81},     {90, 0, 9, 0, 0, 0},
        {90, 0, 12, 0, 0, 0},
    };
    for (bool fourCorner : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (fourCorner ? "four corners " : "") << c.from << " -> " << c.to
                                            << " after " << c.elapsed);
            g_pictureList.clear(false);
            Picture& p = add(1);
            p.xTarget = p.xOrigin = p.yTarget = p.yOrigin = c.from;
            p.zoomXTarget = p.zoomXOrigin = p.zoomYTarget = p.zoomYOrigin = c.from;
            p.angleTarget = p.angleOrigin = c.from;
            p.fourCorner = fourCorner;
            p.cornerXTarget.fill(c.from);
            p.cornerYTarget.fill(c.from);
            // Four corners at one point move relatively by the difference; a picture absolutely.
            const int32_t by = fourCorner ? c.to - c.from : c.to;
            p.move(by, by, Keep, Keep, 15, 10, c.to, c.to, c.to, KeepPictureTone, 0, fourCorner);
            for (int i = 0; i < c.elapsed; ++i) updateAllPictures();
            at(0).move(0, 0, Keep, Keep, 15, 10, Keep, Keep, Keep, KeepPictureTone, 0, true);
            const Picture& q = at(0);
            if (fourCorner) {
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(q.cornerXOrigin[i], c.place) << "corner " << i;
                    EXPECT_EQ(q.cornerYOrigin[i], c.place) << "corner " << i;
                }
            } else {
                EXPECT_EQ(q.xOrigin, c.place);
                EXPECT_EQ(q.yOrigin, c.place);
            }
            EXPECT_EQ(q.angleOrigin, c.angle);
            EXPECT_EQ(q.zoomXOrigin, c.zoom);
            EXPECT_EQ(q.zoomYOrigin, c.zoom);
        }
    }
}

TEST_F(PictureUpdate, ErasesReleaseAndLeaveTheList) {
    // Over 10 frames: released by the tenth update, and gone in that same pass.
    add(1).erase(10, 0, KeepPictureTone);
    add(2);
    for (int i = 0; i < 9; ++i) updateAllPictures();
    EXPECT_EQ(g_pictureList.pictures.size(), 2u);
    EXPECT_TRUE(at(0).erasing);
    updateAllPictures();
    ASSERT_EQ(g_pictureList.pictures.size(), 1u);
    EXPECT_EQ(at(0).number, 2);
    EXPECT_EQ(g_pictureList.findIndex(2), 0);

    // A second erase changes nothing; an erase of 0 frames with a queued move keeps the picture listed.
    Picture& q = add(3);
    q.erase(20, 0, KeepPictureTone);
    q.erase(5, 0, KeepPictureTone);
    EXPECT_EQ(q.totalFrames, 20);
    Picture& r = add(4);
    moveTo(r, 5, 0, 2);
    r.erase(0, 0, KeepPictureTone);
    EXPECT_TRUE(r.erased);
    updateAllPictures();
    EXPECT_EQ(g_pictureList.pictures[static_cast<size_t>(g_pictureList.findIndex(4))].number, 4);
}

TEST_F(PictureUpdate, MoveTonesAndKeptValues) {
    Picture& p = add(1);
    p.patternTarget = 2;
    p.blendTarget = 1;
    p.zoomXTarget = p.zoomYTarget = 80;
    p.move(0, 0, Keep, Keep, 15, 0, 150, Keep, Keep, 13158600, 0, false);
    EXPECT_EQ(p.patternTarget, 2);
    EXPECT_EQ(p.blendTarget, 1);
    EXPECT_DOUBLE_EQ(p.zoomXTarget, 80);  // the zoom pair changes only with both zooms given
    EXPECT_EQ(p.toneTarget, (std::array<int32_t, 3>{254, 254, 254}));
    p.move(0, 0, Keep, Keep, 15, 0, Keep, Keep, Keep, 6579300, 0, false);
    EXPECT_EQ(p.toneTarget, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(PictureUpdate, EffectTimersStepByFrame) {
    Picture& p = add(1);
    p.fxShakeCount = 3;
    p.fxShakePeriod = 1;
    p.fxShakePhase = 2;
    p.fxAnimStart = 1;
    p.fxAnimEnd = 3;
    p.fxAnimCurrent = 1;
    p.fxAnimInterval = p.fxAnimTimer = 1;
    p.fxAnimMode = 2;
    std::vector<int32_t> cells;
    for (int i = 0; i < 7; ++i) {
        updateAllPictures();
        cells.push_back(at(0).fxAnimCurrent);
    }
    EXPECT_EQ(cells, (std::vector<int32_t>{2, 3, 2, 1, 2, 3, 2}));  // a round trip
    EXPECT_EQ(at(0).fxShakeCount, 0);                                // three phases of two frames, then done
    at(0).fxShakeCount = 100000;
    for (int i = 0; i < 10; ++i) updateAllPictures();
    EXPECT_GE(at(0).fxShakeCount, 100000);  // endless
}

}  // namespace
