#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "picture/picture_ranges.h"

namespace {

class PictureQuad : public PictureFixture {
  protected:
    // A four-corner show now of the whole file: no delay, absolute, tone neutral.
    static void showQuad(Picture& p, const std::string& name, std::array<int, 8> c, int frames,
                         int opacity = 255, int divX = 1, int divY = 1) {
        p.showQuad(divX, divY, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1, opacity, 0, frames, Keep,
                   Keep, Keep, 0, NeutralTone, 0, false, 5, name);
    }
    static void moveQuad(Picture& p, std::array<int, 8> c, int frames, int delay = 0, bool relative = false) {
        p.moveQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], Keep, Keep, 15, frames, Keep, Keep, Keep,
                   KeepPictureTone, delay, relative);
    }
    static std::array<double, 8> corners(const Picture& p) {
        return {p.cornerXOrigin[0], p.cornerYOrigin[0], p.cornerXOrigin[1], p.cornerYOrigin[1],
                p.cornerXOrigin[2], p.cornerYOrigin[2], p.cornerXOrigin[3], p.cornerYOrigin[3]};
    }
    static std::array<double, 8> targets(const Picture& p) {
        return {p.cornerXTarget[0], p.cornerYTarget[0], p.cornerXTarget[1], p.cornerYTarget[1],
                p.cornerXTarget[2], p.cornerYTarget[2], p.cornerXTarget[3], p.cornerYTarget[3]};
    }
};

TEST_F(PictureQuad, ShowIntoFourCornersDrawsTheQuadrilateral) {
    // Golden frame: the red 64 x 32 image into a rectangle and into a trapezoid narrowing downwards.
    Picture box;
    showQuad(box, "a.png", {10, 10, 50, 10, 10, 40, 50, 40}, 0);
    ASSERT_TRUE(box.fourCorner);
    clear();
    box.draw(true);
    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    for (const Probe& probe : {Probe{10, 10, 0xFF0000}, Probe{49, 39, 0xFF0000}, Probe{30, 25, 0xFF0000},
                               Probe{9, 10, 0}, Probe{51, 20, 0}, Probe{30, 41, 0}, Probe{30, 8, 0}}) {
        EXPECT_EQ(pixel(probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
    }
    EXPECT_EQ(box.drawnCorners, (std::array<double, 8>{10, 10, 50, 10, 10, 40, 50, 40}));

    Picture trapezoid;
    showQuad(trapezoid, "a.png", {60, 50, 140, 50, 90, 100, 110, 100}, 0);
    clear();
    trapezoid.draw(true);
    for (const Probe& probe : {Probe{62, 51, 0xFF0000}, Probe{100, 98, 0xFF0000}, Probe{138, 51, 0xFF0000},
                               Probe{70, 95, 0}, Probe{130, 95, 0}, Probe{100, 48, 0}}) {
        EXPECT_EQ(pixel(probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
    }
}

TEST_F(PictureQuad, AFirstShowFadesInAtItsCorners) {
    Picture p;
    showQuad(p, "a.png", {0, 0, 64, 0, 0, 32, 64, 32}, 30);
    EXPECT_EQ(corners(p), targets(p));
    EXPECT_EQ(p.opacityOrigin, 0);
    EXPECT_EQ(p.opacityTarget, 255);
    EXPECT_EQ(p.remainingFrames, 30);
    p.remainingFrames = 15;
    p.draw(true);
    EXPECT_EQ(p.lastDrawnOpacity, 127);

    // Shown again relatively over 2 frames, it moves from where it is by the given amounts.
    Picture q;
    showQuad(q, "a.png", {0, 0, 64, 0, 0, 32, 64, 32}, 0);
    q.showQuad(1, 1, 10, 0, 10, 0, 10, 0, 10, 0, 1, 255, 0, 2, Keep, Keep, Keep, 0, NeutralTone, 0, true, 5,
               "a.png");
    EXPECT_EQ(targets(q), (std::array<double, 8>{10, 0, 74, 0, 10, 32, 74, 32}));
    EXPECT_EQ(corners(q), (std::array<double, 8>{0, 0, 64, 0, 0, 32, 64, 32}));
}

TEST_F(PictureQuad, DivisionsAndDataVersionRules) {
    Picture tooMany;
    showQuad(tooMany, "a.png", {0, 0, 10, 0, 0, 10, 10, 10}, 0, 255, 100, 100);
    EXPECT_TRUE(tooMany.erased);
    EXPECT_EQ(static_cast<int>(ReportCapture::reports().size()), 1);
    writeImage("wide.png", 198, 202, 0xFFFFFF);
    Picture justUnder;
    showQuad(justUnder, "wide.png", {0, 0, 10, 0, 0, 10, 10, 10}, 0, 255, 99, 101);
    EXPECT_FALSE(justUnder.erased);
    EXPECT_TRUE(justUnder.fourCorner);
    g_isTestPlay = 1;
    Picture zero;
    showQuad(zero, "a.png", {0, 0, 10, 0, 0, 10, 10, 10}, 0, 255, 0, 2);
    EXPECT_EQ(zero.divisionsX, 1);  // reported in test play, then taken as 1
    EXPECT_EQ(static_cast<int>(ReportCapture::reports().size()), 2);
    EXPECT_FALSE(zero.erased);

    Picture missing;
    showQuad(missing, "none.png", {0, 0, 10, 0, 0, 10, 10, 10}, 0);
    EXPECT_TRUE(missing.erased);

    // Zoom and angle are taken below data version 312 and ignored from it on.
    for (int version : {311, 312}) {
        g_gameSettings.settingWords.resize(16);
        g_gameSettings.settingWords[15] = version;
        Picture p;
        p.showQuad(1, 1, 0, 0, 10, 0, 0, 10, 10, 10, 1, 255, 0, 0, 150, 50, 900, 0, NeutralTone, 0, false, 5,
                   "a.png");
        EXPECT_EQ(p.zoomXTarget, version < 312 ? 150 : 100) << version;
        EXPECT_EQ(p.zoomYTarget, version < 312 ? 50 : 100) << version;
        EXPECT_EQ(p.angleTarget, version < 312 ? 900 : 0) << version;
    }
}

TEST_F(PictureQuad, MovingAnOrdinaryPictureStartsFromItsRectangle) {
    g_screenScale = 2;
    struct Case {
        int anchor;
        std::array<double, 8> start;
    };
    for (const Case& c :
         {Case{0, {100, 50, 164, 50, 100, 82, 164, 82}}, Case{1, {68, 34, 132, 34, 68, 66, 132, 66}},
          Case{4, {36, 18, 100, 18, 36, 50, 100, 50}}}) {
        Picture p;
        show(p, "a.png", 100, 50, 0, 255, c.anchor);
        p.remainingFrames = -1;
        moveQuad(p, {0, 0, 10, 0, 0, 10, 10, 10}, 4);
        EXPECT_EQ(corners(p), c.start) << "anchor " << c.anchor;
        EXPECT_TRUE(p.fourCorner);
    }
    g_screenScale = 1;

    // Frame by frame over four frames, then a new move from the corners in effect.
    Picture p;
    show(p, "a.png", 0, 0, 0);
    p.remainingFrames = -1;
    moveQuad(p, {40, 0, 104, 0, 40, 32, 104, 32}, 4);  // corners 0..64 x 0..33 (half pixel up at scale 1)
    std::vector<double> lefts;
    for (int i = 0; i < 5; ++i) {
        p.draw(false);
        lefts.push_back(p.drawnCorners[0]);
        p.update();
    }
    EXPECT_EQ(lefts, (std::vector<double>{0, 10, 20, 30, 40}));
    p.remainingFrames = 2;
    p.totalFrames = 4;
    moveQuad(p, {0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, true);  // relative 0: stop where it is
    EXPECT_EQ(p.cornerXOrigin[0], 30);  // 40 + (0 - 40) x 1 / 4: folded after one more frame step
    EXPECT_EQ(p.cornerXTarget[0], 30);

    // Absolute ordinary moves keep the shape and centre it on the point.
    Picture quad;
    showQuad(quad, "a.png", {0, 0, 100, 0, 0, 50, 100, 50}, 0);
    quad.move(200, 200, Keep, Keep, 15, 0, Keep, Keep, Keep, KeepPictureTone, 0, false);
    EXPECT_EQ(targets(quad), (std::array<double, 8>{150, 175, 250, 175, 150, 225, 250, 225}));
}

TEST_F(PictureQuad, MapAnchoringAndPatternErrors) {
    // Option 0x100 places the corners on the map: the scroll (quarter pixels) is added once; a relative
    // show of an anchored picture does not add it again.
    g_mapState.scrollX = 40;
    g_mapState.scrollY = -8;
    Picture p;
    p.showQuad(1, 1, 0, 0, 10, 0, 0, 10, 10, 10, 1, 255, 0x100, 0, Keep, Keep, Keep, 0, NeutralTone, 0, false, 5,
               "a.png");
    EXPECT_TRUE(p.mapAnchored);
    EXPECT_EQ(targets(p), (std::array<double, 8>{10, -2, 20, -2, 10, 8, 20, 8}));
    p.showQuad(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 255, 0x100, 0, Keep, Keep, Keep, 0, NeutralTone, 0, true, 5, "a.png");
    EXPECT_EQ(targets(p), (std::array<double, 8>{11, -1, 21, -1, 11, 9, 21, 9}));

    // A pattern beyond the cells reports and stops before the frames are set.
    Picture cells;
    showQuad(cells, "grid.png", {0, 0, 10, 0, 0, 10, 10, 10}, 0, 255, 2, 2);
    const size_t before = ReportCapture::reports().size();
    cells.moveQuad(0, 0, 5, 0, 0, 5, 5, 5, 5, Keep, 15, 30, Keep, Keep, Keep, KeepPictureTone, 0, false);
    EXPECT_EQ(ReportCapture::reports().size(), before + 1);
    EXPECT_EQ(cells.patternTarget, 5);
    EXPECT_NE(cells.totalFrames, 30);
    EXPECT_TRUE(cells.fourCorner);
}

TEST_F(PictureQuad, StringPicturesMoveByTheirFirstCornerAndDelaysQueue) {
    Picture text;
    text.showString(0, 0, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, "A");
    moveQuad(text, {30, 40, 0, 0, 0, 0, 0, 0}, 0, 5);
    ASSERT_EQ(text.delayEntries.size(), 1u);
    EXPECT_EQ(text.delayEntries[0][1], 6);
    EXPECT_EQ(text.delayEntries[0].size(), 19u);
    for (int i = 0; i < 6; ++i) text.update();
    EXPECT_TRUE(text.delayEntries.empty());
    EXPECT_FALSE(text.fourCorner);
    EXPECT_EQ(text.xTarget, 30);
    EXPECT_EQ(text.yTarget, 40);

    // A delayed range show creates its pictures now and shows them when the delay has run down.
    PictureQuadArguments a;
    a.x2 = 64, a.x4 = 64, a.y3 = 32, a.y4 = 32;
    showPictureQuadRange(3, 4, "a.png", a, 2, false);
    ASSERT_EQ(g_pictureList.pictures.size(), 2u);
    EXPECT_EQ(g_pictureList.pictures[0].delayEntries[0].size(), 22u);
    EXPECT_EQ(g_pictureList.pictures[0].delayEntries[0][1], 5);
    EXPECT_FALSE(g_pictureList.pictures[0].fourCorner);
    updateAllPictures();
    updateAllPictures();
    EXPECT_FALSE(g_pictureList.pictures[1].fourCorner);
    updateAllPictures();
    EXPECT_TRUE(g_pictureList.pictures[1].fourCorner);
    EXPECT_EQ(targets(g_pictureList.pictures[1]), (std::array<double, 8>{0, 0, 64, 0, 0, 32, 64, 32}));
}

}  // namespace
