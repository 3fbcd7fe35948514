/*
 * Saves pictures and picture lists into memory and reads them back, then checks what survives,
 * what is dropped and which inputs are refused. Lookup by number, drawing layers and the source
 * text of a picture are checked as well. The save tests share g_saveCursor: a buffer is filled
 * through it, beginReading points it at the bytes and sets the format version, and the read then
 * takes its data from there. beginReading therefore has to come before each read. The source text
 * test works on the live g_pictureList, the other list tests on local lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/save_cursor.h"
#include "picture/picture.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "support/old_save_writer.h"
#include "text/picture_source_text.h"

namespace {

// Runs a writer through the measuring and the storing pass and returns the bytes.
template <typename Writer>
std::vector<uint8_t> saveBytes(Writer write) {
    // The first pass only moves the cursor, so its end position is the buffer size for the second.
    // The writer runs twice and must produce the same number of bytes both times.
    g_saveCursor.beginMeasure();
    write();
    std::vector<uint8_t> bytes(static_cast<size_t>(g_saveCursor.position));
    g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    write();
    g_saveCursor.version = kSaveFormatVersion;
    return bytes;
}

// The version is set apart from the bytes, so one buffer can be read as a save of whatever format
// version a test needs.
void beginReading(const std::vector<uint8_t>& bytes, int16_t version) {
    g_saveCursor.beginRead(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    g_saveCursor.version = version;
}

Picture numbered(int32_t number) {
    Picture p;
    p.number = number;
    return p;
}

TEST(PictureList, FindIndexAndLayers) {
    PictureList list;
    // findIndex gives the position where a number is or would be inserted, so an empty list
    // answers 0. Below, 6 gives 2, between 5 and 100, and 101 gives 3, the list size. A result is
    // no proof that the picture exists.
    EXPECT_EQ(list.findIndex(7), 0);
    for (int32_t n : {1, 5, 100}) list.pictures.push_back(numbered(n));
    list.rebuildIndex();
    EXPECT_EQ(list.findIndex(5), 1);
    EXPECT_EQ(list.findIndex(6), 2);
    EXPECT_EQ(list.findIndex(101), 3);
    // An insertion before every other picture, before any rebuild, is still found.
    list.pictures.insert(list.pictures.begin(), numbered(-3));
    EXPECT_EQ(list.findIndex(-3), 0);
    // The insertion moved picture 5 from index 1 to 2, so an answer taken straight from the index
    // built earlier would be one too low.
    EXPECT_EQ(list.findIndex(5), 2);

    // A long sparse list against a plain search.
    PictureList big;
    // This makes 1429 pictures numbered from -155000 to 154876 in steps of 217. The probes run
    // past both ends, so results of 0 and of the list size are covered along with the gaps between
    // numbers.
    for (int32_t n = -5000; n < 5000; n += 7) big.pictures.push_back(numbered(n * 31));
    big.rebuildIndex();
    for (int32_t probe = -200000; probe < 200000; probe += 997) {
        int32_t expected = 0;
        while (expected < static_cast<int32_t>(big.pictures.size()) && big.pictures[expected].number < probe) ++expected;
        ASSERT_EQ(big.findIndex(probe), expected) << probe;
    }

    struct Layer {
        int32_t number;
        int layer;
    };
    // The cases sit on both sides of each boundary. A plain division by 100000 would not do:
    // -99999 would give 0 instead of -1, and -100000 would give -1 instead of -2. The extreme
    // values stay in the outer layers -2 and 1.
    for (const Layer& c : {Layer{INT32_MIN, -2}, Layer{-100000, -2}, Layer{-99999, -1}, Layer{-1, -1}, Layer{0, 0},
                           Layer{99999, 0}, Layer{100000, 1}, Layer{INT32_MAX, 1}}) {
        EXPECT_EQ(pictureLayerOf(c.number), c.layer) << c.number;
    }
}

TEST(PictureSave, RoundTripKeepsEveryStoredField) {
    Picture p;
    p.number = 42;
    p.anchorTarget = 4;
    p.isWindow = true;
    p.fileName = "<SQUARE>";
    p.xTarget = 12.7;
    p.yTarget = -3.2;
    p.divisionsX = 80;
    p.divisionsY = 40;
    p.patternTarget = 3;
    p.opacityTarget = 200;
    p.blendTarget = 2;
    p.remainingFrames = 5;
    p.totalFrames = 9;
    p.zoomXTarget = 150;
    p.zoomYTarget = -50;
    p.angleTarget = 900;
    p.toneTarget = {10, -20, 30};
    p.toneOrigin = {1, 2, 3};
    p.fxToneTarget = 0x10203;
    p.fxShiftTotal = 6;
    p.fxFocusZoomStart = 70;
    p.mapAnchored = true;
    p.windowFlag = true;
    p.cornerYTarget = {1, 2, 3, 4};
    p.fxBlinkPeriod = 11;
    p.fxZoomPulseHold = 12;
    p.fxAnimCurrent = 13;
    p.shownAt = {9, 8, 7, 6};
    p.shapeType = 0;
    p.fxAngleRemaining = 14;
    p.nearestDraw = 1;
    p.fxOpacityTotal = 15;
    p.movieSpeed = 150;
    p.filters = {{3, 0, 0, 0, 0}, {0, 30}};
    p.cutHeight = 16;
    const std::vector<uint8_t> bytes = saveBytes([&] { p.writeToSave(); });

    beginReading(bytes, kSaveFormatVersion);
    Picture q;
    ASSERT_TRUE(q.readFromSave(false));
    // Nothing may be left over: a field written but not read, or read with another size, would
    // shift what follows and show up here.
    EXPECT_EQ(g_saveCursor.remaining(), 0);
    EXPECT_EQ(q.number, 42);
    EXPECT_EQ(q.anchorTarget, 4);
    EXPECT_TRUE(q.isWindow);
    EXPECT_EQ(q.fileName, "<SQUARE>");
    // Positions are stored as whole numbers with the fraction cut towards zero: 12.7 becomes 12
    // rather than 13, and -3.2 becomes -3 rather than -4.
    EXPECT_DOUBLE_EQ(q.xTarget, 12.0);
    EXPECT_DOUBLE_EQ(q.yTarget, -3.0);
    EXPECT_EQ(q.divisionsY, 40);
    EXPECT_EQ(q.blendTarget, 2);
    EXPECT_EQ(q.totalFrames, 9);
    EXPECT_DOUBLE_EQ(q.zoomYTarget, -50.0);
    EXPECT_EQ(q.toneTarget, (std::array<int32_t, 3>{10, -20, 30}));
    EXPECT_EQ(q.toneOrigin, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(q.fxToneTarget, 0x10203);
    EXPECT_EQ(q.fxShiftTotal, 6);
    EXPECT_EQ(q.fxFocusZoomStart, 70);
    EXPECT_TRUE(q.mapAnchored);
    EXPECT_TRUE(q.windowFlag);
    EXPECT_DOUBLE_EQ(q.cornerYTarget[3], 4.0);
    EXPECT_EQ(q.fxBlinkPeriod, 11);
    EXPECT_EQ(q.fxZoomPulseHold, 12);
    EXPECT_EQ(q.fxAnimCurrent, 13);
    EXPECT_EQ(q.shownAt, (std::array<int32_t, 4>{-1, 8, 7, 6}));  // the map ID is not saved
    EXPECT_EQ(q.fxAngleRemaining, 14);
    EXPECT_EQ(q.nearestDraw, 1);
    EXPECT_EQ(q.fxOpacityTotal, 15);
    EXPECT_EQ(q.movieSpeed, 150);
    EXPECT_EQ(q.movieRestorePending, 1);
    EXPECT_EQ(q.filters, p.filters);
    EXPECT_EQ(q.cutHeight, 16);
    // The test sets only anchorTarget, so this expects the origin to follow the target once a
    // picture has been read.
    EXPECT_EQ(q.anchorOrigin, 4);
    EXPECT_FALSE(q.erased);

    // An old save stops after the rows its version holds; the rest keeps its reset values.
    const std::vector<uint8_t> old = saveBytes([&] {
        Picture o = p;
        o.writeToSave();
    });
    // The sum is 93 bytes. It must match exactly what a version 104 read takes: fewer would
    // overrun, more would leave a remainder below.
    const size_t rowsOf104 = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 9 + 8 + 8 + 20 + 8 + 4 + 24;
    // The front of a current save can stand in for an old one because the later fields follow
    // after these rows.
    const std::vector<uint8_t> rows104(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(rowsOf104));
    beginReading(rows104, 104);
    Picture r;
    ASSERT_TRUE(r.readFromSave(false));
    EXPECT_EQ(g_saveCursor.remaining(), 0);
    // In p this flag is true, fxToneTarget is 0x10203 and fxFocusZoomStart is 70. All three lie
    // beyond the 93 bytes, so r shows its reset values, while toneTarget lies within them and is
    // read.
    EXPECT_FALSE(r.mapAnchored);
    EXPECT_EQ(r.fxToneTarget, 0x646464);
    EXPECT_EQ(r.fxFocusZoomStart, 100);
    EXPECT_EQ(r.toneTarget, p.toneTarget);

    // A cut buffer stops the read with the overrun flag.
    const std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + 30);
    beginReading(shortBytes, kSaveFormatVersion);
    Picture cut;
    EXPECT_FALSE(cut.readFromSave(false));
    EXPECT_TRUE(g_saveCursor.overrun);
}

TEST(PictureSave, ListDropsErasedPicturesAndRefusesANegativeCount) {
    PictureList list;
    for (int32_t n : {1, 2, 3}) {
        Picture p = numbered(n);
        p.fileName = "a.png";
        p.erased = n == 2;
        list.pictures.push_back(p);
    }
    const std::vector<uint8_t> bytes = saveBytes([&] { list.writeToSave(); });
    beginReading(bytes, kSaveFormatVersion);
    PictureList read;
    ASSERT_TRUE(read.readFromSave(false));
    ASSERT_EQ(read.pictures.size(), 2u);
    EXPECT_EQ(read.pictures[0].number, 1);
    EXPECT_EQ(read.pictures[1].number, 3);
    // No rebuildIndex call is made here, so the list must be ready for lookups as soon as the read
    // returns.
    EXPECT_EQ(read.findIndex(3), 1);

    // A picture without a file name that is no string picture is released and dropped.
    PictureList empty;
    empty.pictures.push_back(numbered(5));
    const std::vector<uint8_t> nameless = saveBytes([&] { empty.writeToSave(); });
    beginReading(nameless, kSaveFormatVersion);
    // The list still holds pictures 1 and 3 from the read above. Reading replaces them, and
    // dropping a picture does not count as a failed read.
    EXPECT_TRUE(read.readFromSave(false));
    EXPECT_TRUE(read.pictures.empty());

    // The count is a signed 16-bit value, so these bytes mean -1. It is refused without the
    // overrun flag because both bytes were there to be read.
    const std::vector<uint8_t> negative{0xFF, 0xFF};
    beginReading(negative, kSaveFormatVersion);
    EXPECT_FALSE(read.readFromSave(false));
    EXPECT_FALSE(g_saveCursor.overrun);

    // A count the rest of the save cannot hold fails before the list is sized: 32767 pictures in the
    // bytes of the three above, or more pictures of the smallest stored size (84 bytes) than fit.
    std::vector<uint8_t> tooMany = bytes;
    // The count is stored low byte first, so FF 7F is 0x7FFF.
    tooMany[0] = 0xFF;
    tooMany[1] = 0x7F;
    std::vector<uint8_t> justOver = nameless;
    // The two count bytes are left out, and one more picture is claimed than could fit at 84 bytes
    // each. With 200 bytes after the count, 200 / 84 is 2, so the count becomes 3, which needs
    // 252.
    const size_t over = (justOver.size() - 2) / 84 + 1;
    justOver[0] = static_cast<uint8_t>(over);
    justOver[1] = static_cast<uint8_t>(over >> 8);
    for (const std::vector<uint8_t>* forged : {&tooMany, &justOver}) {
        // The list gets a known picture before each read, so the checks below can tell that a
        // refused count leaves the old content in place.
        read.pictures.assign(1, numbered(9));
        beginReading(*forged, kSaveFormatVersion);
        EXPECT_FALSE(read.readFromSave(false));
        EXPECT_TRUE(g_saveCursor.overrun);
        ASSERT_EQ(read.pictures.size(), 1u);
        EXPECT_EQ(read.pictures[0].number, 9);
    }
}

TEST(PictureSave, StringTextsOfOldSavesAreUpgraded) {
    Picture p = numbered(1);
    p.isString = true;
    p.textObject.text = "ab";
    const std::vector<uint8_t> bytes = saveBytes([&] { p.writeToSave(); });
    beginReading(bytes, kSaveFormatVersion);
    Picture q;
    ASSERT_TRUE(q.readFromSave(false));
    EXPECT_TRUE(q.isString);
    EXPECT_EQ(q.textObject.text, "ab");
    // The text comes back in textObject and the file name stays empty, so isString is what tells
    // this picture from a nameless one that gets dropped.
    EXPECT_TRUE(q.fileName.empty());
}

// Screen captures are never restored from a save: saves that store the source kind tell them by it,
// older saves by the name their show took. The map capture and files stay, whatever the pictures read
// over held before.
TEST(PictureSave, ScreenCapturesOfEverySaveVersionAreDropped) {
    for (int version : {104, 124, 136, 137, 140}) {
        // The buffer is larger than the four pictures need and its tail stays zero. The read has
        // to stop by the count, not by the end of the bytes.
        std::vector<uint8_t> bytes(4096);
        g_saveCursor.beginWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
        g_saveCursor.writeI16(4);
        writeOldPicture(version, OldPicture{1, "a.png"});
        writeOldPicture(version, OldPicture{2, "<SCREENSHOT>", false, false, 0, 0, 1, 1, 255, 2});
        writeOldPicture(version, OldPicture{3, "<MAP_SCREENSHOT>"});
        writeOldPicture(version, OldPicture{4, "<SCREENSHOT>", true});  // a string picture's text
        beginReading(bytes, static_cast<int16_t>(version));
        PictureList list;
        // There are as many old pictures as the save holds. If their sourceKind survived a read of
        // a version that does not store it, files and the map capture would be dropped as screen
        // captures too.
        for (int32_t n = 0; n < 4; ++n) {
            list.pictures.push_back(numbered(n));
            list.pictures.back().sourceKind = 2;  // left from a capture read before
        }
        ASSERT_TRUE(list.readFromSave(false)) << version;
        EXPECT_FALSE(g_saveCursor.overrun) << version;
        std::vector<int32_t> numbers;
        for (const Picture& p : list.pictures) numbers.push_back(p.number);
        // Pictures 2 and 4 carry the same text, but only 2 is a capture, so the name alone must
        // not decide for a string picture.
        EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3, 4})) << version;
    }
}

TEST(PictureText, SourceTextOfStringAndImagePictures) {
    // The lookup works on the global list, so its content is copied here and put back at the end
    // for the tests that follow.
    const PictureList saved = g_pictureList;
    g_pictureList.clear(false);
    Picture text = numbered(3);
    text.isString = true;
    text.textObject.text = "hello";
    Picture image = numbered(7);
    image.fileName = "pic.png";
    g_pictureList.pictures = {text, image};
    g_pictureList.rebuildIndex();
    EXPECT_EQ(pictureSourceText(3), "hello");
    EXPECT_EQ(pictureSourceText(7), "pic.png");
    // Number 5 would be inserted at picture 7, and 8 past the end of the list. Both must be
    // reported as not found rather than yield a neighbour's text or read beyond the list.
    EXPECT_EQ(pictureSourceText(5), "<<NotFound>>");
    EXPECT_EQ(pictureSourceText(8), "<<NotFound>>");
    g_pictureList = saved;
}

}  // namespace
