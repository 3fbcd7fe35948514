/*
 * Checks the global save cursor and the save header writer built on it, byte by byte. The same
 * write calls run in two modes: a measuring pass that only advances the position, then a storing
 * pass into a buffer of that size. Reading starts with beginRead, whose last argument says whether
 * the stored texts are already UTF-8. The cursor is one shared global, so each pass must open with
 * its begin call, and the fixture puts a fresh cursor in place around each test.
 */
#include "base/save_cursor.h"
#include "save/save_header.h"

#include "data/game_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs a writer through a measuring pass and a storing pass, as every save does, and returns the
// stored bytes. Fails the test when the passes disagree.
std::vector<uint8_t> writeTwice(const std::function<void()>& writer) {
    g_saveCursor.beginMeasure();
    writer();
    const int32_t measured = g_saveCursor.position;
    // The buffer is exactly as long as the first pass measured, so a writer that stores more the
    // second time sets overrun, and one that stores less stops short of the measured position.
    std::vector<uint8_t> bytes(static_cast<size_t>(measured));
    g_saveCursor.beginWrite(bytes.data(), measured);
    writer();
    EXPECT_EQ(g_saveCursor.position, measured);
    EXPECT_EQ(g_saveCursor.overrun, 0);
    return bytes;
}

class SaveCursorTest : public ::testing::Test {
  protected:
    void SetUp() override { g_saveCursor = SaveBufferCursor{}; }
    void TearDown() override {
        g_saveCursor = SaveBufferCursor{};
        // The converter is global too and would outlive the test that sets it. With null in place,
        // legacy texts go through the code page 932 conversion that a later test relies on.
        setSaveLegacyTextConverter(nullptr);
    }
};

// No padding goes between fields: 1 + 2 + 4 + 4 + 1 gives 12 bytes. -2 is stored as FE FF, and
// 1.0f as its IEEE bits 0x3F800000, low byte first.
TEST_F(SaveCursorTest, FieldsArePackedLittleEndianWithTheirWidths) {
    const auto bytes = writeTwice([] {
        g_saveCursor.writeU8(0xAB);
        g_saveCursor.writeI16(-2);
        g_saveCursor.writeI32(0x01020304);
        g_saveCursor.writeF32(1.0f);
        g_saveCursor.writeI8(-1);
    });
    const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02,
                                           0x01, 0x00, 0x00, 0x80, 0x3F, 0xFF};
    EXPECT_EQ(bytes, expected);
    // lastFieldSize holds the width of the latest field only, here the one byte of writeI8.
    EXPECT_EQ(g_saveCursor.lastFieldSize, 1);

    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    uint8_t u8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    float f32 = 0;
    int8_t i8 = 0;
    ASSERT_TRUE(g_saveCursor.readU8(u8));
    ASSERT_TRUE(g_saveCursor.readI16(i16));
    EXPECT_EQ(g_saveCursor.lastFieldSize, 2);
    ASSERT_TRUE(g_saveCursor.readI32(i32));
    EXPECT_EQ(g_saveCursor.lastFieldSize, 4);
    ASSERT_TRUE(g_saveCursor.readF32(f32));
    ASSERT_TRUE(g_saveCursor.readI8(i8));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(f32, 1.0f);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(g_saveCursor.remaining(), 0);
    EXPECT_EQ(g_saveCursor.overrun, 0);
}

TEST_F(SaveCursorTest, TextLengthsCountTheTerminatingZero) {
    const auto bytes = writeTwice([] {
        g_saveCursor.writeText16("");
        g_saveCursor.writeText16("abc");
        g_saveCursor.writeText32("日本");
    });
    const std::vector<uint8_t> expected = {1,    0,    0,                    // "" as L = 1
                                           4,    0,    'a',  'b',  'c',  0,  // "abc" as L = 4
                                           7,    0,    0,    0,              // 6 bytes + zero
                                           0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0};
    EXPECT_EQ(bytes, expected);
    // For a text it is the stored length with the zero, 6 + 1, without the four-byte length in
    // front.
    EXPECT_EQ(g_saveCursor.lastFieldSize, 7);

    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    // The first target starts as "x" so that reading an empty text is seen to replace the old
    // content.
    std::string a = "x", b, c;
    ASSERT_TRUE(g_saveCursor.readText16(a));
    ASSERT_TRUE(g_saveCursor.readText16(b));
    ASSERT_TRUE(g_saveCursor.readText32(c));
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "abc");
    EXPECT_EQ(c, "日本");
    EXPECT_EQ(g_saveCursor.remaining(), 0);
}

// The stored length, not the first zero, moves the cursor: length 5 covers 'a', 'b', 0, 'z', 0, so
// the text is "ab" but the position is 2 + 5 = 7. The next length is 0, without even a terminator;
// that read succeeds and clears the target.
TEST_F(SaveCursorTest, StoredTextEndsAtItsFirstZeroAndLengthZeroIsEmpty) {
    const std::vector<uint8_t> bytes = {5, 0, 'a', 'b', 0, 'z', 0, 0, 0};
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    std::string first, second = "keep";
    ASSERT_TRUE(g_saveCursor.readText16(first));
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(g_saveCursor.position, 7);
    ASSERT_TRUE(g_saveCursor.readText16(second));
    EXPECT_EQ(second, "");
}

TEST_F(SaveCursorTest, LegacyTextsAreConvertedOnlyWithoutTheUtf8Mark) {
    // The brackets show that the converter ran once, on the text without its terminating zero.
    setSaveLegacyTextConverter([](std::string_view text) { return "<" + std::string(text) + ">"; });
    const std::vector<uint8_t> bytes = {3, 0, 'h', 'i', 0};
    std::string text;
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), false);
    ASSERT_TRUE(g_saveCursor.readText16(text));
    EXPECT_EQ(text, "<hi>");
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    ASSERT_TRUE(g_saveCursor.readText16(text));
    EXPECT_EQ(text, "hi");
}

// 0x81 is a lead byte in code page 932, so converting the block's content like ordinary text would
// change it. The block has to be copied byte for byte, while the text on both sides of it is
// handled as characters.
TEST_F(SaveCursorTest, LegacyTextsComeFromTheGamesCodePageWithEscapesKept) {
    // "日本" in code page 932, an escape block (0x01, length 3, two bytes), then "A".
    const std::vector<uint8_t> bytes = {10, 0, 0x93, 0xFA, 0x96, 0x7B, 0x01, 0x03, 0x81, 0x82, 'A', 0};
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), false);
    std::string text;
    ASSERT_TRUE(g_saveCursor.readText16(text));
    // The literal is split before "A" because a hex escape takes every hex digit that follows, and
    // A is one.
    EXPECT_EQ(text, std::string("日本\x01\x03\x81\x82"
                                "A"));
}

TEST_F(SaveCursorTest, OverlongText16IsCutAtACharacterAndStillReadsBack) {
    // 10922 three-byte characters (32766 bytes) fit exactly; one more must be dropped whole.
    std::string text;
    for (int i = 0; i < 10923; ++i) text += "あ";
    const auto bytes = writeTwice([&] { g_saveCursor.writeText16(text); });
    // With its zero the text takes 32767 bytes, the largest signed 16-bit value. The uncut text
    // would have needed 32769 + 1.
    ASSERT_EQ(bytes.size(), 2u + 32766u + 1u);
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    std::string back;
    ASSERT_TRUE(g_saveCursor.readText16(back));
    EXPECT_EQ(back, text.substr(0, 32766));
}

// Every reader fails on a buffer one byte short of its field, sets overrun and leaves the target alone.
TEST_F(SaveCursorTest, ReadersFailOnOverrunAndKeepTheirTarget) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool()> read;
    };
    // The cases share these targets, and their values are compared once after the loop, so a write
    // by any failing read would show there.
    int32_t i32 = 77;
    int16_t i16 = 77;
    uint8_t u8 = 77;
    float f32 = 7.0f;
    std::string text = "keep";
    const Case cases[] = {
        {"i32", {1, 2, 3}, [&] { return g_saveCursor.readI32(i32); }},
        {"i16", {1}, [&] { return g_saveCursor.readI16(i16); }},
        {"u8", {}, [&] { return g_saveCursor.readU8(u8); }},
        {"f32", {0, 0}, [&] { return g_saveCursor.readF32(f32); }},
        {"text16 length", {4}, [&] { return g_saveCursor.readText16(text); }},
        {"text16 body", {4, 0, 'a', 'b', 'c'}, [&] { return g_saveCursor.readText16(text); }},
        {"text16 huge length", {0xFF, 0xFF, 'a', 0}, [&] { return g_saveCursor.readText16(text); }},
        {"text32 body", {9, 0, 0, 0, 'a', 0}, [&] { return g_saveCursor.readText32(text); }},
        {"text32 negative length",
         {0xFF, 0xFF, 0xFF, 0xFF, 0},
         [&] { return g_saveCursor.readText32(text); }},
        {"skip", {1, 2}, [&] { return g_saveCursor.skip(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_saveCursor.beginRead(c.bytes.data(), int32_t(c.bytes.size()), true);
        EXPECT_FALSE(c.read());
        EXPECT_EQ(g_saveCursor.overrun, 1);
    }
    EXPECT_EQ(i32, 77);
    EXPECT_EQ(i16, 77);
    EXPECT_EQ(u8, 77);
    EXPECT_EQ(f32, 7.0f);
    EXPECT_EQ(text, "keep");
}

TEST_F(SaveCursorTest, CountsAreCheckedAgainstTheRemainingBytes) {
    // Count 3 of 4-byte elements needs 12 bytes after the count.
    std::vector<uint8_t> bytes = {3, 0, 0, 0};
    bytes.resize(4 + 12);
    int32_t count = -5;
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    // The second argument is the smallest size of an element. The check lets a caller size its
    // storage from the count before reading the elements.
    ASSERT_TRUE(g_saveCursor.readCount(count, 4));
    EXPECT_EQ(count, 3);

    // With one byte gone, 11 remain for the 12 needed, so the count is refused and the target
    // keeps -5.
    bytes.pop_back();
    count = -5;
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    EXPECT_FALSE(g_saveCursor.readCount(count, 4));
    EXPECT_EQ(g_saveCursor.overrun, 1);
    EXPECT_EQ(count, -5);

    const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF};
    g_saveCursor.beginRead(negative.data(), 4, true);
    EXPECT_FALSE(g_saveCursor.readCount(count, 1));
    EXPECT_EQ(g_saveCursor.overrun, 1);

    // 0x7FFFFFFF elements of 4 bytes exceed 32 bits: a wrapped product would be -4 and look as if
    // it fitted into the one byte left.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 0};
    g_saveCursor.beginRead(huge.data(), 5, true);
    EXPECT_FALSE(g_saveCursor.readCount(count, 4));
}

// A field that does not fit is dropped whole: two bytes are free, yet none of the four 0xFF bytes
// arrives. The position still advances to 1 + 4 = 5, as it would when measuring.
TEST_F(SaveCursorTest, StoresPastTheBufferAreDroppedAndFlagged) {
    uint8_t small[3] = {9, 9, 9};
    g_saveCursor.beginWrite(small, 3);
    g_saveCursor.writeU8(1);
    g_saveCursor.writeI32(-1);
    EXPECT_EQ(g_saveCursor.overrun, 1);
    EXPECT_EQ(g_saveCursor.position, 5);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 9);
    EXPECT_EQ(small[2], 9);
}

// The header is the title as a 16-bit-length text followed by a two-byte version, so an empty
// title gives 3 + 2 = 5 bytes.
TEST_F(SaveCursorTest, HeaderHoldsTheTitleAndTheVersion) {
    struct Case {
        std::string title;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"", {1, 0, 0, 140, 0}},
        {"0123456789", {11, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 140, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        g_saveCursor.version = 0;
        g_saveCursor.beginMeasure();
        EXPECT_TRUE(writeSaveHeader(c.title));
        EXPECT_EQ(g_saveCursor.position, int32_t(c.expected.size()));
        EXPECT_EQ(g_saveCursor.version, kSaveFormatVersion);
        std::vector<uint8_t> bytes(c.expected.size());
        // Cleared again so that the storing pass has to set the cursor's version itself, not
        // inherit it from the measuring pass.
        g_saveCursor.version = 0;
        g_saveCursor.beginWrite(bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(writeSaveHeader(c.title));
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(g_saveCursor.version, kSaveFormatVersion);
        EXPECT_EQ(g_saveCursor.lastFieldSize, 2);
    }
}

// Without an argument the title is texts[0] of the global settings. "Quest" takes 2 + 5 + 1 bytes
// and the version 2, which fills the ten-byte buffer exactly.
TEST_F(SaveCursorTest, HeaderTakesTheGameTitleFromTheSettings) {
    setDefaultGameSettings(g_gameSettings);
    g_gameSettings.texts[0] = "Quest";
    std::vector<uint8_t> bytes(10);
    g_saveCursor.beginWrite(bytes.data(), 10);
    EXPECT_TRUE(writeSaveHeader());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{6, 0, 'Q', 'u', 'e', 's', 't', 0, 140, 0}));
    // The fixture resets only the cursor and the converter, so the test puts the settings back
    // itself.
    setDefaultGameSettings(g_gameSettings);
}

}  // namespace
