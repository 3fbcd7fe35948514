/*
 * Checks how a GameSystemState is saved, loaded and reset, using byte blocks held in memory. A
 * state writes to and reads from the one global g_saveCursor, so writeBlock and readBlock aim that
 * cursor at a buffer before they call it. Blocks in the current format come from the state's own
 * writer, blocks in older formats from writeOldSystemBlock, and both are read by the same
 * readFromSave, which finds the format version on the cursor. Loading or constructing a state can
 * also change globals such as the interface language, the mouse cursor's visibility and the live
 * frame-skip values, so the fixture restores those after a test.
 */
#include "state/game_system_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/main_globals.h"
#include "base/save_cursor.h"
#include "data/game_settings.h"
#include "picture/system_database_fixture.h"
#include "platform/window.h"
#include "state/game_state_links.h"
#include "support/old_save_writer.h"
#include "uitext/ui_text.h"

namespace {

class GameSystemStateTest : public ::testing::Test {
  protected:
    // The screen, tile and frame-skip globals feed a new state's defaults, so they are fixed here
    // before a test constructs one.
    void SetUp() override {
        g_saveCursor = SaveBufferCursor{};
        setDefaultGameSettings(g_gameSettings);
        makeSystemDatabase(0, 0);
        g_tileSize = 32;
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
        g_frameSkipSetting = 0;
        savedLanguage = g_uiLanguage;
    }
    void TearDown() override {
        g_saveCursor = SaveBufferCursor{};
        setDefaultGameSettings(g_gameSettings);
        makeSystemDatabase(0, 0);
        // Must come before the new GameSystemState below, whose construction reads this setting
        // and copies it into the block.
        g_frameSkipSetting = 0;
        g_uiLanguage = savedLanguage;
        g_gameSystemState = GameSystemState();
        platform::setCursorVisible(true);
    }
    // SetUp only remembers the language and does not choose one, so a test that depends on
    // g_uiLanguage has to set it itself.
    int savedLanguage = 0;
};

// Runs the writer twice: a measuring pass gives the size, then a second pass fills a buffer of
// exactly that size. Both passes must take the same path through the writer, or the position and
// overrun checks fail.
std::vector<uint8_t> writeBlock(const GameSystemState& state) {
    g_saveCursor.beginMeasure();
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // that returns void.
    EXPECT_TRUE(state.writeToSave());
    const int32_t measured = g_saveCursor.position;
    std::vector<uint8_t> bytes(size_t(measured), 0xEE);
    g_saveCursor.beginWrite(bytes.data(), measured);
    EXPECT_TRUE(state.writeToSave());
    EXPECT_EQ(g_saveCursor.position, measured);
    EXPECT_EQ(g_saveCursor.overrun, 0);
    return bytes;
}

bool readBlock(GameSystemState& state, const std::vector<uint8_t>& bytes, int16_t version) {
    g_saveCursor.beginRead(bytes.data(), int32_t(bytes.size()), true);
    // readFromSave has no version parameter; the cursor carries it, and it decides which fields
    // are expected in the bytes.
    g_saveCursor.version = version;
    return state.readFromSave();
}

// A block whose saved fields all differ from the defaults.
GameSystemState distinctState() {
    GameSystemState s;
    s.reservedFlags[0] = 3;
    s.reservedFlags[1] = 4;
    s.playTimeSeconds = 3600;
    s.spareCounter = 9;
    s.bgmId = 2;
    s.bgsId = 1;
    s.sysValue0 = 5;
    s.sysValue1 = 11;
    s.sysValue4 = 44;
    s.choiceSounds[2] = 7;
    s.sysValue7 = 2;
    s.toneCurrent[0] = -255;
    s.toneTarget[2] = 128;
    s.toneOrigin[1] = 3;
    s.toneRemaining = 30;
    s.toneDuration = 60;
    s.flashColor[1] = 510;
    s.flashRemaining = 4;
    s.flashDuration = 8;
    s.defaultFontSize = 18;
    s.panoramaSettings[0] = 3;
    s.fogSettings[4] = 128;
    s.movementDuringEvents = 1;
    s.sysValue36 = -2;
    s.inputTiming[1] = 9;
    s.sysValue5 = 300;
    s.sysValue41 = 222;
    s.sysValue9 = 60;
    s.sysValue11 = 77;
    s.sysValue10 = 3;
    s.sysValue14 = 0;
    s.scrollSwitch = 1;
    s.sysValue21 = 1;
    s.sysValue73 = 1;
    s.transitionId = 4;
    s.transitionFrames = 45;
    s.transitionFlag = 1;
    s.partyGraphics = {"a.png", "日本.png"};
    // Six numbers, one more than the five a fresh state holds, so loading has to lengthen the list
    // and not just overwrite it.
    s.partyNumbers = {1, 2, 3, 4, 5, 6};
    s.sysValue22 = 2;
    s.fogParallax = 7;
    s.inputWaitValues[1] = 1;
    s.keyboardKeys[0] = 120;
    s.padButtons[2] = 0x80;
    s.sysValue37 = 4;
    s.sysString26 = "before";
    s.sysString27 = "after";
    s.sysValue28 = 123456;
    s.volumePercents[2] = 50;
    s.bgmName = "Field.ogg";
    s.bgmValues[1] = 90;
    s.bgsName = "Rain.ogg";
    s.bgsValues[0] = 80;
    s.panoramaFile = "sky.png";
    s.fogFile = "mist.png";
    s.mouseCursorVisible = 0;
    s.followerSwitch = 0;
    s.spareTexts[0] = "one";
    s.spareTexts[1] = "two";
    s.spareTexts[2] = "three";
    s.sysValue49 = 8;
    s.sysValue42 = 3;
    s.sysValue50 = 1;
    s.sysValue23 = 16;
    s.sysValue121 = 1;
    s.sysValue123 = 1;
    s.sysValue125 = 9;
    s.sysValue122 = 1;
    s.sysValue127 = 1;
    s.sysValue129 = 150;
    s.sysValue130 = 50;
    s.cameraOffset[0] = -20;
    s.cameraOffset[1] = 30;
    s.inputSwitches[0] = 0;
    s.inputSwitches[1] = 0;
    s.mapFlag = 1;
    s.filterOn = 1;
    s.mapHueType = 1;
    s.screenHueType = 2;
    s.mapFilter.hsbTarget[1] = 40;
    s.mapFilter.blurRemaining = 6;
    s.screenFilter.hsbStart[2] = -30;
    s.screenFilter.blurDuration = 12;
    s.tileOverlaySwitch = 1;
    s.sysValue26 = 3;
    s.sysValue27 = 4;
    // -1 leaves the interface language alone when the block is loaded.
    s.uiLanguageOverride = -1;
    s.extraText = "extra";
    // The empty second entry shows that a blank name keeps its place in the list and does not
    // shift the later ones.
    s.fontFaceList = {"A", "", "C", "D", "E"};
    return s;
}

TEST_F(GameSystemStateTest, CurrentVersionRoundTripsEverySavedField) {
    // With 20 rows, bgmId 2 and bgsId 1 lie before the last ten, so the ids themselves are saved
    // and not -3.
    makeSystemDatabase(20, 20);
    GameSystemState original = distinctState();
    original.frameSkipMode = 2;
    original.frameSkipFactor = 0.25f;
    const std::vector<uint8_t> bytes = writeBlock(original);

    GameSystemState loaded;
    // Deliberately different from the 2 and 0.25 of the original, so a load that overwrote the
    // running values would show.
    loaded.frameSkipMode = 1;
    loaded.frameSkipFactor = 0.5f;
    loaded.measuredFps = 59;  // not saved: untouched
    ASSERT_TRUE(readBlock(loaded, bytes, kSaveFormatVersion));
    EXPECT_EQ(g_saveCursor.remaining(), 0);
    EXPECT_EQ(g_saveCursor.overrun, 0);
    // The running frame-skip values stay.
    EXPECT_EQ(loaded.frameSkipMode, 1);
    EXPECT_EQ(loaded.frameSkipFactor, 0.5f);
    EXPECT_EQ(loaded.measuredFps, 59);
    EXPECT_EQ(loaded.partyGraphics, original.partyGraphics);
    EXPECT_EQ(loaded.partyNumbers, original.partyNumbers);
    EXPECT_EQ(loaded.spareTexts[1], "two");
    EXPECT_EQ(loaded.spareTexts[2], "three");
    EXPECT_EQ(loaded.screenFilter.blurDuration, 12);
    // The original has mouseCursorVisible 0, and loading applies that to the platform at once, not
    // just to the field.
    EXPECT_FALSE(platform::isCursorVisible());

    // Everything the block saves reads back: written again it gives the same bytes.
    loaded.frameSkipMode = original.frameSkipMode;
    loaded.frameSkipFactor = original.frameSkipFactor;
    EXPECT_EQ(writeBlock(loaded), bytes);
}

TEST_F(GameSystemStateTest, SoundRowsAmongThePlayByNameRowsAreSavedAsMinusThree) {
    struct Case {
        int rows;
        int32_t row;
        int32_t saved;
    };
    // The expected values fit a rule that the last ten rows are the play-by-name ones. With 16
    // rows these are 6 to 15, so row 5 is kept; with 15 rows they are 5 to 14, so row 5 becomes
    // -3. Without rows, even -1 is saved as -3.
    const Case cases[] = {{20, 5, 5}, {12, 5, -3}, {0, -1, -3}, {16, 5, 5}, {15, 5, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.row);
        makeSystemDatabase(c.rows, c.rows);
        GameSystemState state;
        state.bgmId = c.row;
        state.bgsId = c.row;
        GameSystemState loaded;
        ASSERT_TRUE(readBlock(loaded, writeBlock(state), kSaveFormatVersion));
        EXPECT_EQ(loaded.bgmId, c.saved);
        EXPECT_EQ(loaded.bgsId, c.saved);
    }
}

// Builds a block of an older format version from the field table, independently of the writer.
std::vector<uint8_t> buildOldBlock(int version) {
    std::vector<uint8_t> bytes(4096);
    g_saveCursor.beginWrite(bytes.data(), int32_t(bytes.size()));
    writeOldSystemBlock(version);
    // The 4096 bytes are only room to write in. Cutting the block at the cursor's position lets
    // the tests check its exact size and that a load leaves nothing unread.
    bytes.resize(size_t(g_saveCursor.position));
    return bytes;
}

TEST_F(GameSystemStateTest, OlderVersionsReadOnlyTheFieldsTheyHold) {
    // The fields before the first version gate take 166 bytes (162 + the scroll switch).
    EXPECT_EQ(buildOldBlock(97).size(), 166u);
    // Version 96 is four bytes longer than 97, so a block does not simply grow with its version;
    // the reader has to consume those bytes too.
    EXPECT_EQ(buildOldBlock(96).size(), 170u);
    // Set once, before the loop: versions below 138 must leave the 1 in place, and 138 turns it
    // into 0. An older version listed after 138 would therefore start from 0 and fail.
    g_uiLanguage = 1;
    // Several neighbours sit on both sides of a gate, such as 97 and 98 or 100 and 101. Below its
    // gate a field must keep the fresh state's default, for example 20 transition frames before
    // version 100 and 33 from then on.
    for (int version : {96, 97, 98, 100, 101, 108, 109, 119, 124, 131, 135, 136, 137, 138}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = buildOldBlock(version);
        GameSystemState state;
        ASSERT_TRUE(readBlock(state, bytes, int16_t(version)));
        EXPECT_EQ(g_saveCursor.remaining(), 0);
        EXPECT_EQ(state.playTimeSeconds, 500);
        EXPECT_EQ(state.frameSkipMode, 0);
        EXPECT_EQ(state.sysValue7, 108);
        EXPECT_EQ(state.fogSettings[4], 208);
        EXPECT_EQ(state.sysValue10, 63);
        EXPECT_EQ(state.scrollSwitch, 1);
        EXPECT_EQ(state.sysValue73, version >= 98 ? 1 : 0);
        EXPECT_EQ(state.transitionFrames, version >= 100 ? 33 : 20);
        EXPECT_EQ(state.keyboardKeys[2], version >= 101 ? 504 : 146);
        EXPECT_EQ(state.bgsName, version >= 108 ? "bgs.ogg" : "");
        EXPECT_EQ(state.mouseCursorVisible, version >= 109 ? 0 : 1);
        // Texts of saves before version 125 have their escapes upgraded.
        const bool oldEscapes = version < 125;
        // The upgraded form is one byte longer: 11 bytes against 10 here, and 5 against 4 for the
        // spare text below.
        EXPECT_EQ(state.panoramaFile, version < 109    ? ""
                                      : oldEscapes ? std::string("pano\x01\x02\x01.png", 11)
                                                   : std::string("pano\x01\x1F.png", 10));
        EXPECT_EQ(state.spareTexts[1], version < 119    ? ""
                                       : oldEscapes ? std::string("s2\x01\x02\x05", 5)
                                                    : std::string("s2\x01\x05", 4));
        EXPECT_EQ(state.sysValue127, version >= 131 ? 131 : 0);
        EXPECT_EQ(state.inputSwitches[0], version >= 134 ? 0 : 1);
        EXPECT_EQ(state.inputSwitches[1], version >= 136 ? 0 : 1);
        EXPECT_EQ(state.screenFilter.blurDuration, version >= 137 ? 23 : 0);
        EXPECT_EQ(state.fontFaceList[1], version >= 138 ? "Face2" : "");
        EXPECT_EQ(g_uiLanguage, version >= 138 ? 0 : 1);
        if (version >= 100) {
            // Three stored party numbers replace the first three and keep the rest.
            EXPECT_EQ(state.partyNumbers, (std::vector<int32_t>{10, 11, 12, -1, -1}));
            EXPECT_EQ(state.partyGraphics, std::vector<std::string>{"hero.png"});
        }
    }
}

TEST_F(GameSystemStateTest, StoredLanguageOverrideSelectsTheUserInterface) {
    struct Case {
        int32_t stored;
        int before;
        int after;
    };
    // A stored -1 keeps the current language, a positive number selects 1, and 0 or another
    // negative number selects 0. So 7 gives 1 and -5 gives 0, while -1 is tried from both
    // languages.
    const Case cases[] = {{7, 0, 1}, {1, 0, 1}, {0, 1, 0}, {-5, 1, 0}, {-1, 1, 1}, {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        GameSystemState state;
        state.uiLanguageOverride = c.stored;
        const std::vector<uint8_t> bytes = writeBlock(state);
        // Set after writing and just before loading, so that the result depends on the stored
        // override.
        g_uiLanguage = c.before;
        GameSystemState loaded;
        ASSERT_TRUE(readBlock(loaded, bytes, kSaveFormatVersion));
        EXPECT_EQ(g_uiLanguage, c.after);
    }
}

TEST_F(GameSystemStateTest, CutBlocksFailWithOverrunAndKeepWhatWasRead) {
    const std::vector<uint8_t> full = writeBlock(distinctState());
    // The cuts run from an empty block to one that lacks only its last byte; all of them must
    // fail, however late the data ends.
    for (size_t cut : {size_t(0), size_t(5), size_t(7), size_t(165), full.size() / 2, full.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + long(cut));
        GameSystemState state;
        EXPECT_FALSE(readBlock(state, bytes, kSaveFormatVersion));
        EXPECT_EQ(g_saveCursor.overrun, 1);
        // The play time ends within the first six bytes, so a cut at 7 already delivers it
        // although the load as a whole fails.
        if (cut >= 6) {
            EXPECT_EQ(state.playTimeSeconds, 3600);
        }
        // The full block holds 1 here. A cut at 165 ends before this field, which therefore keeps
        // 0.
        if (cut < 170) {
            EXPECT_EQ(state.sysValue21, 0);
        }
    }
}

TEST_F(GameSystemStateTest, ListCountsLargerThanTheRestOfTheSaveFailBeforeAllocating) {
    std::vector<uint8_t> bytes = buildOldBlock(100);
    // The party-graphics count sits right after the transition settings (166 + 8 + 9 bytes).
    const size_t countOffset = 166 + 8 + 9;
    // Offsets 183 to 186 now hold the little-endian count 0x7FFFFFFF, or 2147483647. It is the
    // largest positive int32_t, so a test for negative counts would not catch it; it has to be
    // compared with the bytes that remain.
    bytes[countOffset + 0] = 0xFF;
    bytes[countOffset + 1] = 0xFF;
    bytes[countOffset + 2] = 0xFF;
    bytes[countOffset + 3] = 0x7F;
    GameSystemState state;
    EXPECT_FALSE(readBlock(state, bytes, 100));
    EXPECT_EQ(g_saveCursor.overrun, 1);
    EXPECT_TRUE(state.partyGraphics.empty());
    // The transition settings come before the bad count, so their values were already read and
    // stay in the state.
    EXPECT_EQ(state.transitionFrames, 33);
}

TEST_F(GameSystemStateTest, ResetDefaultsFollowTheScreenTileSizeAndDataVersion) {
    struct Case {
        int width, scale, tile, dataVersion;
        int32_t fontSize, sys23, sys5, sys6, sys40, sys41, sys26;
    };
    // Font size and sys23 follow width divided by scale: 640/2 and 639/1 give the small values,
    // 640/1 the larger ones. Sys5 is ten tiles (48 gives 480) and sys41 twelve and a half (48
    // gives 600). Sys26 is 14 divided by the scale, so 7 at scale 2, but -999 for data version
    // 229, just below 230.
    const Case cases[] = {
        {640, 2, 32, 230, 12, 5, 320, 137, 150, 400, 7},  // a 320 x 240 game at double size
        {640, 1, 32, 229, 22, 10, 320, 137, 150, 400, -999},
        {800, 1, 48, 300, 28, 10, 480, 206, 225, 600, 14},
        {639, 1, 16, 230, 12, 5, 160, 68, 75, 200, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "/" << c.scale << " tile " << c.tile);
        g_screenWidth = c.width;
        g_screenScale = c.scale;
        g_tileSize = c.tile;
        g_gameSettings.settingWords[15] = c.dataVersion;
        GameSystemState state;
        // Spoiled after construction, so the checks below show that reset itself restores these
        // fields; the font list must return to five empty names, not keep one entry.
        state.volumePercents[0] = 3;
        state.fontFaceList = {"x"};
        state.reset();
        EXPECT_EQ(state.defaultFontSize, c.fontSize);
        EXPECT_EQ(state.sysValue23, c.sys23);
        EXPECT_EQ(state.sysValue5, c.sys5);
        EXPECT_EQ(state.sysValue6, c.sys6);
        EXPECT_EQ(state.sysValue40, c.sys40);
        EXPECT_EQ(state.sysValue41, c.sys41);
        EXPECT_EQ(state.sysValue26, c.sys26);
        EXPECT_EQ(state.sysValue27, c.sys26);
        EXPECT_EQ(state.volumePercents[0], 100);
        EXPECT_EQ(state.fontFaceList, std::vector<std::string>(5));
    }
}

TEST_F(GameSystemStateTest, ResetClampsTheFrameSkipSettingIntoTheLiveBlock) {
    g_frameSkipSetting = 5;
    // Constructing even a local state has effects outside it: the global setting is clamped from 5
    // to 2, and the live block receives the clamped mode with its factor.
    GameSystemState copy;
    EXPECT_EQ(copy.frameSkipMode, 5);  // the block keeps the setting as given
    EXPECT_EQ(g_frameSkipSetting, 2);
    EXPECT_EQ(g_gameSystemState.frameSkipMode, 2);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 0.25f);
    // The lower end: -3 is clamped to 0, whose factor is 1.0. This time reset is called on an
    // existing state, which must update the same globals as construction.
    g_frameSkipSetting = -3;
    copy.reset();
    EXPECT_EQ(g_frameSkipSetting, 0);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 1.0f);
}

}  // namespace
