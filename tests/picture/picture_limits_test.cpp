// The limits of pictures: range shows of 10,000 numbers and more are reported and cut at 100,000 (a
// file that does not load is tried once per range command, a text is laid out once, an error met at
// every picture is reported once), a save holds at most 32,767 pictures, a
// window image too small for its nine cells draws nothing, and a pattern beyond the cells never reads
// past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/save_cursor.h"
#include "picture/picture_fixture.h"
#include "picture/picture_ranges.h"
#include "platform/fonts/fonts.h"
#include "support/image_files.h"
#include "text/font_cache.h"

namespace {

class PictureLimits : public PictureFixture {};

TEST_F(PictureLimits, LargeRangesAreReportedAndCutAtOneHundredThousandNumbers) {
    const PictureShowArguments a;
    struct Case {
        int32_t from, to;
        size_t pictures;
        std::string reported;  // the numbers part of the warning; empty for none
        int64_t limit = 0;     // the range limit set (0: the game's own)
    };
    const Case cases[] = {
        {5, 3, 0, ""},
        {1, 10000, 10000, ""},
        {1, 10001, 10001, "1 - 10001"},
        {10001, 1, 0, "10001 - 1"},  // a reversed range is reported and shows nothing
        {-50000, 2000000000, 100000, "-50000 - 2000000000"},
        // A smaller limit (the command fuzz game's) cuts the range after the report of its size.
        {-50000, 2000000000, 1000, "-50000 - 2000000000", 1000},
        {7, 2006, 1000, "", 1000},
    };
    for (const Case& c : cases) {
        g_pictureList.clear(true);
        ReportCapture::reports().clear();
        const int64_t limitBefore = setPictureRangeLimit(c.limit);
        // Delayed shows: each number gets its picture at once and only files the show.
        showPictureRange(c.from, c.to, "a.png", a, 1, false, false);
        EXPECT_EQ(setPictureRangeLimit(limitBefore), c.limit > 0 ? c.limit : 100000);
        ASSERT_EQ(g_pictureList.pictures.size(), c.pictures) << c.from << " - " << c.to;
        if (c.pictures > 0) {
            EXPECT_EQ(g_pictureList.pictures.front().number, c.from);
            EXPECT_EQ(g_pictureList.pictures.back().number, static_cast<int32_t>(c.from + c.pictures - 1));
            EXPECT_EQ(g_pictureList.pictures.back().delayEntries.size(), 1u);
        }
        if (c.reported.empty()) {
            EXPECT_TRUE(ReportCapture::reports().empty()) << c.from << " - " << c.to;
        } else {
            ASSERT_EQ(ReportCapture::reports().size(), 1u) << c.from << " - " << c.to;
            EXPECT_NE(ReportCapture::reports()[0].find(c.reported), std::string::npos) << ReportCapture::reports()[0];
        }
    }
    g_pictureList.clear(true);
}

TEST_F(PictureLimits, ARangeShowTriesAFileThatDoesNotLoadOncePerCommand) {
    folder_.writeFile("junk.png", "not an image");
    const PictureShowArguments a;
    const PictureQuadArguments q;
    struct Case {
        std::string name;
        bool quad;
        size_t reports;  // per command: one for a file that does not load, whatever the range's size
    };
    const Case cases[] = {
        {"missing.png", false, 1}, {"junk.png", false, 1}, {"missing.png", true, 1}, {"a.png", false, 0},
    };
    for (const Case& c : cases) {
        g_pictureList.clear(true);
        ReportCapture::reports().clear();
        // Twice: the second command looks for the file again, and reports it again.
        for (int command = 1; command <= 2; ++command) {
            if (c.quad) showPictureQuadRange(1, 3000, c.name, q, 0, false);
            else showPictureRange(1, 3000, c.name, a, 0, false, false);
            EXPECT_EQ(ReportCapture::reports().size(), c.reports * command) << c.name << " quad " << c.quad;
        }
        ASSERT_EQ(g_pictureList.pictures.size(), 3000u);
        for (const Picture& p : g_pictureList.pictures)
            ASSERT_EQ(p.erased, c.reports > 0) << c.name << " picture " << p.number;
    }
    // A single show after the commands tries the file again.
    ReportCapture::reports().clear();
    show(g_pictureList.pictures.front(), "missing.png", 0, 0, 0);
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
    g_pictureList.clear(true);
}

// A range show meets a division or pattern error at each of its pictures: within one command it is
// reported once, and every picture still takes the error's outcome.
TEST_F(PictureLimits, ARangeShowReportsADivisionOrPatternErrorOncePerCommand) {
    g_isTestPlay = 1;
    struct Case {
        const char* what;
        int32_t divX, divY, pattern;
        bool erased;
    };
    const Case cases[] = {
        {"divisions below 1", 0, -3, 1, false},
        {"10,000 cells", 100, 100, 1, true},
        {"pattern past the cells", 1, 1, 7, false},
    };
    for (const Case& c : cases) {
        g_pictureList.clear(true);
        ReportCapture::reports().clear();
        PictureShowArguments a;
        a.divX = c.divX;
        a.divY = c.divY;
        a.pattern = c.pattern;
        for (int command = 1; command <= 2; ++command) {
            const OneReportPerKind scope;
            showPictureRange(1, 3000, "a.png", a, 0, false, false);
            EXPECT_EQ(ReportCapture::reports().size(), static_cast<size_t>(command)) << c.what;
        }
        ASSERT_EQ(g_pictureList.pictures.size(), 3000u);
        for (const Picture& p : g_pictureList.pictures) {
            ASSERT_EQ(p.erased, c.erased) << c.what << " picture " << p.number;
            if (!c.erased) {
                ASSERT_EQ(p.divisionsX, 1) << c.what << " picture " << p.number;
            }
        }
    }
    g_pictureList.clear(true);
}

// Every picture of a string range show ends as a show of the text on that picture alone would leave it:
// new pictures, a picture that showed another text, one that showed an image, relative positions.
TEST_F(PictureLimits, AStringRangeShowLaysItsTextOutOnceAndEachPictureAsAlone) {
    ASSERT_TRUE(platform::startFonts());
    g_fontCache = FontCache();
    selectDefaultFonts();
    g_gameSystemState.defaultFontSize = 18;
    const std::string text = "Wide WW\nsecond line";
    for (const bool relative : {false, true}) {
        g_pictureList.clear(true);
        showPictureRange(3, 3, "a.png", PictureShowArguments{}, 0, false, false);
        showStringPictureRange(5, 5, "old text", PictureShowArguments{}, 0, false);
        PictureShowArguments a;
        a.x = 7;
        a.y = 9;
        // Each picture as a show of its own would leave it, made before the range changes them.
        std::vector<Picture> alone;
        for (int32_t n = 1; n <= 6; ++n) {
            const int32_t i = g_pictureList.findIndex(n);
            // The picture that showed an image never laid a text out, as a new one (a copy would release
            // its image twice).
            Picture p;
            if (n == 5) p = g_pictureList.pictures[static_cast<size_t>(i)];
            p.number = n;
            p.showString(a.x, a.y, a.pattern, a.opacity, a.option, a.frames, a.zoomX, a.zoomY, a.angle, a.anchor,
                         a.tone, 0, relative, text);
            alone.push_back(p);
        }
        showStringPictureRange(1, 6, text, a, 0, relative);
        ASSERT_EQ(g_pictureList.pictures.size(), 6u);
        for (size_t k = 0; k < alone.size(); ++k) {
            const Picture& got = g_pictureList.pictures[k];
            const Picture& want = alone[k];
            SCOPED_TRACE("picture " + std::to_string(got.number) + (relative ? " relative" : ""));
            EXPECT_EQ(got.widthTarget, want.widthTarget);
            EXPECT_EQ(got.heightTarget, want.heightTarget);
            EXPECT_GT(got.widthTarget, 0);
            EXPECT_DOUBLE_EQ(got.xTarget, want.xTarget);
            EXPECT_FLOAT_EQ(got.textObject.originX, want.textObject.originX);
            EXPECT_FLOAT_EQ(got.textObject.originY, want.textObject.originY);
            EXPECT_EQ(got.textObject.layoutText, want.textObject.layoutText);
            EXPECT_EQ(got.textObject.lineWidths, want.textObject.lineWidths);
            EXPECT_EQ(got.textObject.lineHeights, want.textObject.lineHeights);
            EXPECT_EQ(got.textObject.lineTops, want.textObject.lineTops);
            EXPECT_EQ(got.textObject.fontSize, want.textObject.fontSize);
            EXPECT_DOUBLE_EQ(got.textObject.revealProgress, want.textObject.revealProgress);
            EXPECT_DOUBLE_EQ(got.textObject.typingSpeed, want.textObject.typingSpeed);
            EXPECT_EQ(got.textObject.colourTable, want.textObject.colourTable);
        }
    }
    g_pictureList.clear(true);
    g_fontCache = FontCache();
    platform::stopFonts();
}

// A range show among pictures that exist takes those of its numbers and puts new ones in order
// between them; the pictures before and after the range stay as they were.
TEST_F(PictureLimits, ARangeShowPutsItsNewPicturesBetweenThePicturesThere) {
    struct Case {
        std::vector<int32_t> existing;
        int32_t from, to;
    };
    const Case cases[] = {
        {{2, 4, 5, 30}, 3, 6},
        {{}, 1, 3},
        {{1, 2, 3}, 1, 3},
        {{-5, 0, 7}, 1, 3},
    };
    for (const Case& c : cases) {
        g_pictureList.clear(true);
        PictureShowArguments a;
        for (int32_t n : c.existing) {
            a.x = n;
            showPictureRange(n, n, "a.png", a, 0, false, false);
        }
        // Delayed: each picture of the range only files the show, so every other field stays.
        showPictureRange(c.from, c.to, "a.png", PictureShowArguments{}, 1, false, false);
        std::vector<int32_t> want = c.existing;
        for (int32_t n = c.from; n <= c.to; ++n)
            if (std::find(want.begin(), want.end(), n) == want.end()) want.push_back(n);
        std::sort(want.begin(), want.end());
        std::vector<int32_t> got;
        for (const Picture& p : g_pictureList.pictures) {
            got.push_back(p.number);
            const bool inRange = p.number >= c.from && p.number <= c.to;
            const bool existed = std::find(c.existing.begin(), c.existing.end(), p.number) != c.existing.end();
            EXPECT_EQ(p.delayEntries.size(), inRange ? 1u : 0u) << p.number;
            EXPECT_DOUBLE_EQ(p.xTarget, existed ? p.number : 0.0) << p.number;
            EXPECT_EQ(p.fileName, existed ? "a.png" : "") << p.number;
        }
        EXPECT_EQ(got, want);
        for (int32_t n : want) EXPECT_EQ(g_pictureList.pictures[static_cast<size_t>(g_pictureList.findIndex(n))].number, n);
    }
    g_pictureList.clear(true);
}

TEST_F(PictureLimits, ASaveKeepsTheFirst32767PicturesOfALongerList) {
    PictureList list;
    for (int32_t n = 0; n < 40000; ++n) {
        Picture p;
        p.number = n;
        p.fileName = "a.png";
        list.pictures.push_back(p);
    }
    g_saveCursor.beginMeasure();
    list.writeToSave();
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    list.writeToSave();
    ASSERT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 32767);

    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    g_saveCursor.version = kSaveFormatVersion;
    PictureList read;
    ASSERT_TRUE(read.readFromSave(false));
    EXPECT_FALSE(g_saveCursor.overrun);
    EXPECT_EQ(g_saveCursor.position, static_cast<int32_t>(bytes.size()));  // every byte written was read
    ASSERT_EQ(read.pictures.size(), 32767u);
    EXPECT_EQ(read.pictures.back().number, 32766);
    EXPECT_EQ(read.findIndex(20000), 20000);
}

TEST_F(PictureLimits, AWindowImageTooSmallForNineCellsDrawsNothing) {
    writeImage("tiny.png", 2, 2, 0xFFFFFF);
    Picture window;
    show(window, "tiny.png", 0, 0, 0, 255, 0, 40, 30, 4);
    EXPECT_FALSE(window.erased);
    EXPECT_EQ(window.cellHandles.size(), 1u);  // reported and used as one cell
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
    EXPECT_EQ(window.divisionsX, 40);
    clear();
    window.draw(true);
    for (int y = 0; y < 32; y += 4)
        for (int x = 0; x < 42; x += 4) EXPECT_EQ(pixel(x, y), 0u) << x << "," << y;
}

TEST_F(PictureLimits, APatternBeyondTheCellsNeverReadsPastThem) {
    // 64 x 32 in two cells of 32 x 32; the second cell is green.
    const int image = platform::makeScreen(64, 32, false);
    platform::setDrawTarget(image);
    platform::drawBox(0, 0, 32, 32, 0xFF0000, true);
    platform::drawBox(32, 0, 64, 32, 0x00FF00, true);
    platform::setDrawTarget(platform::backScreen());
    ASSERT_TRUE(saveImagePngFile(image, folder_.path() + "Data/two.png"));
    platform::deleteImage(image);

    Picture p;
    show(p, "two.png", 0, 0, 0, 255, 0, 2, 1);
    p.show(2, 1, 0, 0, 5, 255, 0, 0, 100, 100, 0, 0, NeutralTone, 0, false, 0, "two.png");
    ASSERT_EQ(ReportCapture::reports().size(), 1u);  // the show reports the pattern and keeps it
    EXPECT_EQ(p.patternTarget, 5);
    clear();
    p.draw(true);
    EXPECT_EQ(pixel(5, 5), 0x00FF00u);  // the last cell stands in
    EXPECT_EQ(pixel(40, 5), 0u);

    // An image picture without cells (the map capture before any was taken) draws nothing.
    Picture capture;
    show(capture, "<MAP_SCREENSHOT>", 0, 0, 0);
    ASSERT_FALSE(capture.erased);
    EXPECT_TRUE(capture.cellHandles.empty());
    clear();
    capture.draw(true);
    EXPECT_EQ(capture.lastDrawnOpacity, -1);
    EXPECT_EQ(pixel(5, 5), 0u);
    int mode = -1, param = -1;
    platform::getBlendMode(&mode, &param);
    EXPECT_EQ(mode, platform::BlendNone);  // the kit's state is left as every draw leaves it
}

}  // namespace
