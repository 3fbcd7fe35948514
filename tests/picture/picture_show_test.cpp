#include <gtest/gtest.h>

#include "picture/picture_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "map/map_state.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "state/game_system_state.h"
#include "support/report_test_support.h"
#include "text/font_cache.h"

namespace {

class PictureShow : public PictureFixture {};

TEST_F(PictureShow, OneFileIsLoadedOncePerDivisionsAndShared) {
    Picture one, two, split;
    show(one, "a.png", 0, 0, 0);
    show(two, "a.png", 10, 10, 0);
    EXPECT_EQ(g_pictureImageNames.size(), 1u);
    EXPECT_EQ(one.drawHandle, two.drawHandle);
    show(split, "a.png", 0, 0, 0, 255, 0, 2, 2);
    EXPECT_EQ(g_pictureImageNames.size(), 2u);
    EXPECT_NE(split.drawHandle, one.drawHandle);
    EXPECT_EQ(split.cellHandles.size(), 4u);
    EXPECT_EQ(split.widthTarget, 32);
    EXPECT_EQ(split.heightTarget, 16);

    // 100 x 50 in 3 x 2 cells: 33 x 25; a 30 x 30 image in 40 x 1 cells is reported and used whole.
    Picture third, tooMany;
    show(third, "grid.png", 0, 0, 0, 255, 0, 3, 2);
    EXPECT_EQ(third.widthTarget, 33);
    EXPECT_EQ(third.heightTarget, 25);
    show(tooMany, "small.png", 0, 0, 0, 255, 0, 40, 1);
    EXPECT_EQ(tooMany.widthTarget, 30);
    EXPECT_EQ(tooMany.cellHandles.size(), 1u);
    EXPECT_EQ(ReportCapture::reports().size(), 1u);

    // A missing file is reported and erases the picture; "<<ERROR>>" is not reported.
    Picture missing;
    show(missing, "nothere.png", 0, 0, 0);
    EXPECT_TRUE(missing.erased);
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
    show(missing, "<<ERROR>>", 0, 0, 0);
    EXPECT_EQ(ReportCapture::reports().size(), 2u);
}

TEST_F(PictureShow, ShowsFadeInMoveAndKeepTheirPlaceWhenTheAnchorChanges) {
    Picture p;
    p.number = 1;
    show(p, "a.png", 40, 20, 30, 200);
    EXPECT_DOUBLE_EQ(p.xOrigin, 40);
    EXPECT_EQ(p.opacityOrigin, 0);  // fades in from 0
    EXPECT_EQ(p.opacityTarget, 200);
    EXPECT_EQ(p.remainingFrames, 30);

    // A second show on a shown picture moves it from where it stands.
    show(p, "a.png", 100, 100, 10);
    EXPECT_DOUBLE_EQ(p.xTarget, 100);
    EXPECT_EQ(p.opacityOrigin, 0);
    EXPECT_EQ(p.remainingFrames, 10);

    // Relative: the position adds to the current one.
    Picture r;
    show(r, "a.png", 50, 60, 0);
    r.show(1, 1, 100, 100, Keep, Keep, 15, 0, Keep, Keep, Keep, 0, KeepPictureTone, 0, true, 0, "a.png");
    EXPECT_DOUBLE_EQ(r.xTarget, 150);
    EXPECT_DOUBLE_EQ(r.yTarget, 160);
    EXPECT_EQ(r.opacityTarget, 255);  // kept

    // Changing the anchor from 0 to 1 on a 64 x 32 picture moves the origin by half its size.
    Picture a;
    show(a, "a.png", 0, 0, 0);
    show(a, "a.png", 0, 0, 10, 255, 1);
    EXPECT_DOUBLE_EQ(a.xOrigin, 32);  // the box starts where it stood: its centre is at (32, 16)
    EXPECT_DOUBLE_EQ(a.yOrigin, 16);

    // A map-anchored show stores map coordinates.
    Picture m;
    g_mapState.scrollX = 40 * 4;
    m.show(1, 1, 100, 0, 1, 255, 0x100, 0, 100, 100, 0, 0, NeutralTone, 0, false, 0, "a.png");
    EXPECT_TRUE(m.mapAnchored);
    EXPECT_DOUBLE_EQ(m.xTarget, 140);
    g_mapState.scrollX = 0;
}

TEST_F(PictureShow, DivisionsCutRegionsAndDelays) {
    Picture refused, accepted, raised;
    show(refused, "grid.png", 0, 0, 0, 255, 0, 100, 100);
    EXPECT_TRUE(refused.erased);
    show(accepted, "a.png", 0, 0, 0, 255, 0, 1, 9);
    EXPECT_FALSE(accepted.erased);
    show(raised, "a.png", 0, 0, 0, 255, 0, 0, 2);
    EXPECT_EQ(raised.divisionsX, 1);
    EXPECT_EQ(raised.divisionsY, 2);

    Picture cut, clamped;
    show(cut, "<CUT/X10-50/Y20-60>grid.png", 0, 0, 0);
    EXPECT_EQ(cut.fileName, "grid.png");
    EXPECT_EQ(cut.cutX, 10);
    EXPECT_EQ(cut.cutY, 20);
    EXPECT_EQ(cut.cutWidth, 40);
    EXPECT_EQ(cut.cutHeight, 30);  // 50 - 20: the region stays inside the image
    show(clamped, "<CUT/X10-50/Y20-60>small.png", 0, 0, 0);
    EXPECT_EQ(clamped.cutWidth, 20);
    EXPECT_EQ(clamped.cutHeight, 10);
    EXPECT_EQ(clamped.widthTarget, 20);

    // A delayed show is only filed.
    Picture later;
    later.show(1, 1, 5, 6, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 3, true, 0, "a.png");
    ASSERT_EQ(later.delayEntries.size(), 1u);
    EXPECT_EQ(later.delayEntries[0][0], 3);
    EXPECT_EQ(later.delayEntries[0][1], 0);
    EXPECT_EQ(later.delayEntries[0].size(), 16u);
    EXPECT_EQ(later.delayTexts[0][0], "a.png");
    EXPECT_EQ(later.drawHandle, 0);
}

TEST_F(PictureShow, ShapeNamesOfWindowPictures) {
    struct Case {
        const char* name;
        int type;
        int param;
        int filled;
        bool erased;
    };
    const Case cases[] = {
        {"<SQUARE>FRAME", 0, -1, 0, false}, {"<CIRCLE>", 2, -1, 1, false},  {"<TRI-LEFT>", 3, 2, 1, false},
        {"<GRADX-999-000>", 4, 999000, 1, false}, {"<GRADX-99-000>", -1, -1, 1, true}, {"<NOPE>", -1, -1, 1, true},
        // The digits are digits only: a sign or a space ends the number, whatever follows.
        {"<GRADX--99-000>", 4, 0, 1, false}, {"<GRADY-+12-345>", 5, 0, 1, false}, {"<GRADY-012x345>", 5, 12345, 1, false},
        {"<GRADX-12 -345>", 4, 12, 1, false},
    };
    for (const Case& c : cases) {
        Picture p;
        show(p, c.name, 0, 0, 0, 255, 0, 50, 40, 4);
        EXPECT_EQ(p.erased, c.erased) << c.name;
        if (c.erased) continue;
        EXPECT_EQ(p.shapeType, c.type) << c.name;
        EXPECT_EQ(p.shapeParam, c.param) << c.name;
        EXPECT_EQ(p.shapeFilled, c.filled) << c.name;
        EXPECT_TRUE(p.isWindow);
    }
    // "<SQUARE>" shown as an image is no shape but a file name, which is not there.
    Picture image;
    show(image, "<SQUARE>", 0, 0, 0);
    EXPECT_EQ(image.shapeType, -1);
    EXPECT_TRUE(image.erased);
}

TEST_F(PictureShow, DrawPlacesByAnchorZoomOpacityAndTone) {
    Picture p;
    show(p, "a.png", 0, 0, 0, 255, 1);  // centred on (0, 0)
    p.draw(false);
    EXPECT_EQ(p.displayRect, (std::array<double, 4>{-32, 32, -16, 16}));

    Picture q;
    q.show(1, 1, 100, 100, 1, 255, 0, 0, 200, 200, 0, 4, NeutralTone, 0, false, 0, "small.png");
    q.draw(false);
    EXPECT_EQ(q.displayRect, (std::array<double, 4>{40, 100, 40, 100}));

    // Opacity 0 to 255 over 10 frames with 9 remaining draws with 25.
    Picture fading;
    show(fading, "a.png", 10, 10, 10, 255);
    fading.remainingFrames = 9;
    fading.draw(true);
    EXPECT_EQ(fading.lastDrawnOpacity, 25);

    // A plain red picture at (10, 20) draws red there; a positive tone adds its colour in a second pass.
    clear();
    Picture red;
    show(red, "a.png", 10, 20, 0);
    red.draw(true);
    EXPECT_EQ(pixel(10, 20), 0xFF0000u);
    EXPECT_EQ(pixel(9, 20), 0u);
    EXPECT_EQ(pixel(73, 51), 0xFF0000u);
    EXPECT_EQ(pixel(74, 52), 0u);
    clear();
    Picture toned;
    toned.show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, 140 * 65536 + 100 * 256 + 100, 0, false, 0, "grey.png");
    toned.draw(true);
    // (140 - 100) x 2.55 = 102: grey 128 gains 128 x 102 / 255 = 51 of red.
    EXPECT_NEAR(static_cast<int>(pixel(5, 5) >> 16), 179, 1);
    EXPECT_EQ(pixel(5, 5) & 0xFFFF, 0x8080u);

    // Angle 3600 draws unrotated; the box is the same as at 0.
    Picture turned;
    turned.show(1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 3600, 0, NeutralTone, 0, false, 0, "small.png");
    turned.draw(false);
    EXPECT_EQ(turned.displayRect, (std::array<double, 4>{0, 30, 0, 30}));
}

TEST_F(PictureShow, GradientAndWindowPicturesDraw) {
    Picture gradient;
    gradient.show(100, 10, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, 4, "<GRADX-900-009>");
    gradient.draw(true);
    EXPECT_EQ(pixel(0, 5), 0xFF0000u);
    EXPECT_EQ(pixel(50, 5), 0x80007Fu);
    EXPECT_EQ(pixel(100, 5), 0u);

    // A window from a 30 x 30 image: nine 10 x 10 cells, corners at their size, the centre stretched.
    clear();
    Picture window;
    show(window, "small.png", 0, 0, 0, 255, 0, 80, 60, 4);
    EXPECT_EQ(window.cellHandles.size(), 9u);
    EXPECT_EQ(window.divisionsX, 80);
    window.draw(true);
    EXPECT_EQ(pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(pixel(79, 59), 0x0000FFu);
    EXPECT_EQ(pixel(40, 30), 0x0000FFu);
    EXPECT_EQ(pixel(81, 30), 0u);
}

TEST_F(PictureShow, StringPicturesMeasureTheirText) {
    ASSERT_TRUE(platform::startFonts());
    g_fontCache = FontCache();
    selectDefaultFonts();
    g_gameSystemState.defaultFontSize = 20;
    Picture p;
    show(p, "a.png", 0, 0, 0);
    p.heldImageName = "a.png";
    p.showString(10, 0, 1, 255, 0, 20, 100, 100, 0, 0, NeutralTone, 0, false, "AB\nC");
    EXPECT_TRUE(p.isString);
    EXPECT_TRUE(p.fileName.empty());
    EXPECT_EQ(g_releasedImageNames.count("a.png"), 1u);
    EXPECT_EQ(p.opacityOrigin, 0);
    EXPECT_GT(p.widthTarget, 0);
    EXPECT_GT(p.heightTarget, 20);  // two lines
    // Relative: x 10 on a string picture at x 50 gives a target of 60 and an origin of 10.
    Picture r;
    r.showString(50, 0, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, "x");
    r.showString(10, 0, 1, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, true, "y");
    EXPECT_DOUBLE_EQ(r.xTarget, 60);
    EXPECT_DOUBLE_EQ(r.xOrigin, 10);
    g_fontCache = FontCache();
    platform::stopFonts();
    g_releasedImageNames.clear();
}

}  // namespace
