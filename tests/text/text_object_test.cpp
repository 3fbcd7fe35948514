/*
 * Checks the parts of TextObject that need no font or screen: size clamping, colour lookup, the
 * restart of a layout, line metrics and the typing progress. The fixture saves the screen scale,
 * frame step and platform id, which the tests overwrite, and puts them back afterwards. Several
 * results depend on these globals as well as on the object's own fields, so a test sets them
 * before the call it checks.
 */
#include "text/text_object.h"

#include <gtest/gtest.h>

#include <string>

#include "base/main_globals.h"
#include "data/game_settings.h"
#include "state/scene_control.h"

namespace {

class TextObjectRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        setDefaultGameSettings(g_gameSettings);
        savedScale_ = g_screenScale;
        savedStep_ = g_frameStep;
        savedPlatform_ = g_sceneControl.osVersion.platformId;
    }
    void TearDown() override {
        // The settings are reset rather than restored, since setDataVersion writes into them and
        // the next test would inherit that version.
        setDefaultGameSettings(g_gameSettings);
        g_screenScale = savedScale_;
        g_frameStep = savedStep_;
        g_sceneControl.osVersion.platformId = savedPlatform_;
    }
    static void setDataVersion(int version) { g_gameSettings.settingWords[15] = static_cast<int16_t>(version); }

  private:
    int savedScale_ = 1;
    int savedStep_ = 1;
    uint32_t savedPlatform_ = 2;
};

TEST_F(TextObjectRecord, FontSizeClampByScaleVersionAndFamily) {
    struct Case {
        int scale;
        int version;
        uint32_t platformId;
        int size;
        int expected;
    };
    // At scale 1 the lower limit depends on the version: size 3 becomes 7 at 219 but 4 at 220.
    // Scale 2 caps at 64 instead of 128. Platform id 1 also shifts some sizes within the range, so
    // 8 gives 7 and 11 gives 9 while 12 stays; at scale 2 the shift can go up, from 5 to 6.
    const Case cases[] = {
        {1, 219, 2, 3, 7},   {1, 220, 2, 3, 4},   {1, 220, 2, 8, 8},   {1, 220, 2, 26, 26},
        {1, 220, 2, 500, 128}, {1, 220, 1, 8, 7}, {1, 220, 1, 11, 9},  {1, 220, 1, 12, 12},
        {1, 220, 1, 26, 25}, {2, 220, 2, 1, 2},   {2, 220, 2, 4, 4},   {2, 220, 2, 100, 64},
        {2, 219, 2, 100, 64}, {2, 220, 1, 4, 3},  {2, 220, 1, 5, 6},
    };
    for (const Case& c : cases) {
        g_screenScale = c.scale;
        setDataVersion(c.version);
        g_sceneControl.osVersion.platformId = c.platformId;
        EXPECT_EQ(clampFontSize(c.size), c.expected)
            << "scale " << c.scale << " version " << c.version << " platform " << c.platformId << " size " << c.size;
    }
}

TEST_F(TextObjectRecord, NewObjectMeasuresNothingAndKeepsItsDefaults) {
    TextObject text;
    // Starting from -1 proves that measure writes both results even when there is no text.
    int width = -1, height = -1;
    text.measure(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(text.fontSize, 24);
    EXPECT_DOUBLE_EQ(text.typingSpeed, 240.0);
    EXPECT_TRUE(text.coloursDirty);
    EXPECT_EQ(text.edgeColourIndex, -1);
}

TEST_F(TextObjectRecord, ColourRowsOutsideTheTableAreBlack) {
    TextObject text;
    text.colourTable = {0x111111, 0x222222, 0x333333};
    EXPECT_EQ(text.colourOf(-1), 0);
    // Three rows make 3 the first index past the end.
    EXPECT_EQ(text.colourOf(3), 0);
    EXPECT_EQ(text.colourOf(2), 0x333333);
    EXPECT_EQ(text.colourOf(0), 0x111111);
}

TEST_F(TextObjectRecord, TheFirstSpeedCodeCapsTheTypingSpeed) {
    g_frameStep = 1;
    const std::string speedCode("\x01\x06\x0c\x0e\x0e\x0e\x01", 7);
    struct Case {
        size_t offset;
        double expected;
    };
    // The later the code stands, the higher the cap: offset 0 gives 30, offset 3 gives 120, and at
    // offset 9 the default of 240 remains. Each case needs a new object, because a lowered speed
    // would carry over.
    for (const Case& c : {Case{9, 240.0}, Case{3, 120.0}, Case{0, 30.0}}) {
        TextObject text;
        // The "b" stays a separate literal, since "\x01b" would be read as a single hex escape.
        text.text = std::string(c.offset, 'a') + speedCode + "b";
        text.restartLayout();
        EXPECT_DOUBLE_EQ(text.typingSpeed, c.expected) << "speed code at " << c.offset;
        EXPECT_EQ(text.previousText, text.text);
        EXPECT_EQ(text.layoutText, text.text);
    }
}

TEST_F(TextObjectRecord, ShowAtOnceStartsFullyRevealedAndKeepsThePreviousProgress) {
    TextObject text;
    text.previousRevealProgress = 7.0;
    text.revealProgress = 3.0;
    text.showAtOnce = true;
    text.text = "abc";
    text.restartLayout();
    EXPECT_DOUBLE_EQ(text.revealProgress, 1000000.0);
    EXPECT_DOUBLE_EQ(text.previousRevealProgress, 7.0);

    text.showAtOnce = false;
    text.restartLayout();
    EXPECT_DOUBLE_EQ(text.revealProgress, 0.0);
    EXPECT_DOUBLE_EQ(text.previousRevealProgress, 0.0);
}

TEST_F(TextObjectRecord, LineMetricsGrowTogetherAndKeepTheWidestLine) {
    TextObject text;
    text.unitScale = 4;  // a 320 x 240 game drawn at double size
    text.lineIndex = 2;
    text.penX = 40;
    text.penY = 24;
    text.recordLineMetrics(18);
    ASSERT_EQ(text.lineWidths.size(), 3u);
    ASSERT_EQ(text.lineDrawWidths.size(), 3u);
    EXPECT_EQ(text.lineWidths[2], 20);
    EXPECT_EQ(text.lineDrawWidths[2], 40);
    EXPECT_EQ(text.lineTops[2], 12);
    EXPECT_EQ(text.lineHeights[2], 18);
    EXPECT_EQ(text.lineWidths[0], 0);
    // A narrower pen later on the line keeps the width but updates the top and height.
    text.penX = 8;
    text.penY = 30;
    text.recordLineMetrics(10);
    EXPECT_EQ(text.lineWidths[2], 20);
    EXPECT_EQ(text.lineTops[2], 15);
    EXPECT_EQ(text.lineHeights[2], 10);
    EXPECT_EQ(text.maxLineWidth, 20);
    EXPECT_EQ(text.maxLineDrawWidth, 40);
}

TEST_F(TextObjectRecord, TypingAdvancesByTheFrameStepUnlessAWaitHolds) {
    g_frameStep = 2;
    TextObject text;
    text.typingSpeed = 45.0;
    text.advanceTyping();
    EXPECT_DOUBLE_EQ(text.revealProgress, 3.0);
    EXPECT_DOUBLE_EQ(text.previousRevealProgress, 0.0);
    text.waitCounter = 3;
    // A wait loses the frame step per call, so 3 goes to 1 and then to -1, and the text stands
    // still meanwhile.
    text.advanceTyping();
    EXPECT_DOUBLE_EQ(text.revealProgress, 3.0);
    EXPECT_EQ(text.waitCounter, 1);
    text.advanceTyping();
    EXPECT_EQ(text.waitCounter, -1);
    text.waitingForKey = true;
    text.advanceTyping();
    // Still 3 after both the call that ended the counter and the one held by the key wait.
    EXPECT_DOUBLE_EQ(text.revealProgress, 3.0);
    text.waitingForKey = false;
    // A huge speed reaches the upper limit of the progress in one step; the counter left at -1 no
    // longer holds the text.
    text.typingSpeed = 1e12;
    text.advanceTyping();
    EXPECT_DOUBLE_EQ(text.revealProgress, 50000000.0);
}

}  // namespace
