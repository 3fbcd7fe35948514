/*
 * Writes numbered system values and strings through a store and checks what comes back on reading,
 * and which globals the write reached. A store pairs a pointer to a state block with a flag for
 * the live game. Writes through the live one can also act on sound, map scroll, fonts and the
 * window, while a snapshot mostly keeps its changes to itself. The state is process-wide, so the
 * fixture resets a fixed set of globals around each test, and several tests save and put back
 * others they touch, such as the map header, the time zone, the seam or the runners.
 */
#include "map/back_layer.h"
#include "map/map_state.h"
#include "sound/sound_manager.h"
#include "state/system_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "app/error_report.h"
#include "app/error_report_links.h"
#include "app/frame_pacing.h"
#include "app/game_ini.h"
#include "base/key_codes.h"
#include "base/main_globals.h"
#include "data/game_settings.h"
#include "platform/clock.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "state/character_property_seam.h"
#include "state/game_system_state.h"
#include "state/key_configuration.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "state/system_value_links.h"
#include "text/font_cache.h"
#include "uitext/ui_text.h"

namespace {

// Resets the shared globals both before and after a test, so a test starts from known defaults
// even if earlier code left them changed, and hands the same defaults on.
class SystemValuesTest : public ::testing::Test {
  protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    // The table below relies on these numbers: values 116, 117 and 118 read back 640, 480 and 32.
    // Globals not listed here, such as the map state, the sound manager and the font cache, keep
    // what a test leaves in them, so a test that changes those has to clean up itself.
    static void restore() {
        g_tileSize = 32;
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_screenScale = 1;
        g_frameSkipSetting = 0;
        g_isTestPlay = 0;
        g_resetCause = 0;
        g_drawAreaWidth = 0;
        g_drawAreaHeight = 0;
        g_softModeFlag = 0;
        g_proxyHost.clear();
        g_proxyPort.clear();
        g_lastErrorText.clear();
        setDefaultGameSettings(g_gameSettings);
        g_gameSystemState = GameSystemState();
        g_sceneControl = SceneControl();
    }
    // The store points at the global block instead of copying it, so a store made after restore()
    // sees the fresh block. The true flag is what sets it apart from the snapshot stores below,
    // which pass false.
    static SystemValueStore live() { return SystemValueStore{&g_gameSystemState, true}; }
};

// A row carrying this number skips the write and reads the default twice. It equals INT_MAX, so
// the table cannot test a write of that number.
constexpr int kNoWrite = 0x7fffffff;

// Defaults and limits: each row starts from a fresh live block, reads the default, writes one value and
// reads again.
TEST_F(SystemValuesTest, DefaultsAndLimitsTable) {
    // readBack differs from written where a value is limited, converted or cut to a narrower type,
    // and equals the default where the write is ignored.
    struct Row {
        int n, defaultValue, written, readBack;
    };
    // Value 5 keeps 16 bits, so 70000 returns as 70000 - 65536 = 4464. Value 14 keeps a signed
    // byte, so 255 returns as -1 and 256 as 0. Values 1 to 4 start at -1, but a written -1 reads
    // back as a computed number such as 16 or 304. Limits show as pairs: 125 turns 0 into 1 and 11
    // into 10. Numbers without a value, such as 1000 and -5, read -1 and ignore the write.
    const Row rows[] = {
        {0, 0, 7, 7},
        {1, -1, -1, 16},
        {2, -1, -1, 304},
        {3, -1, -1, 320},
        {4, -1, -1, 170},
        {4, -1, 9, 9},
        {5, 320, 70000, 4464},
        {6, 137, -2, -2},
        {7, 0, 2, 2},
        {8, 22, 30, 30},
        {9, 120, 60, 60},
        {10, 1, 0, 0},
        {11, 1000000, 5, 5},
        {12, 0, 1, 0},
        {13, 0, 1, 0},
        {14, 1, 255, -1},
        {14, 1, 256, 0},
        {15, 16, 0, 1},
        {16, 5, -4, 1},
        {17, -1, 3, 3},
        {19, -1, 4, 4},
        {20, -1, 1, -1},
        {21, 0, 5, 5},
        {22, 0, 9, 3},
        {22, 0, -1, 0},
        {23, 10, -5, 0},
        {24, 0, 5, 0},
        {25, -1, 3, 3},
        {26, 14, 5, 5},
        {28, 0, 77, 77},
        {29, 0, 3600, 3600},
        {31, 0, 5, 0},
        {32, 0, 5, 0},
        {34, -1, 5, -1},
        {36, 0, 65537, 1},
        {37, 2, -3, -3},
        {38, -1, 0, -1},
        {39, 0, 1, 0},
        {40, 150, 12, 12},
        {41, 400, 13, 13},
        {42, 1, 7, 3},
        {42, 1, -7, 0},
        {49, 0, 1, 0},
        {50, 0, 1, 0},
        {52, 144, 130, 130},
        {53, 145, kNoWrite, 145},
        {54, 146, 99, 146},
        {55, 301, 304, 304},
        {56, 302, kNoWrite, 302},
        {57, 303, 300, 303},
        {58, -1, 1, -1},
        {59, 0, 1, 1},
        {60, 0, 1, 1},
        {61, -1, 2, 2},
        {62, 0, 3, 3},
        {64, 0, 2, 2},
        {65, 255, 100, 100},
        {66, -1, 4, 4},
        {68, 0, -2, -2},
        {69, 0, 1, 0},
        {70, 0, 1, 0},
        {73, 0, 1, 1},
        {74, 1, 5, 1},
        {74, 1, 0, 0},
        {84, 1, 0, 1},
        {85, 0, 1, 0},
        {86, -1, 1, -1},
        {87, -1, 4, 4},
        {91, -1, 6, 6},
        {92, -1, 1, -1},
        {94, -1, 1, -1},
        {99, -1, 1, -1},
        {100, 100, -5, 0},
        {101, 100, 80, 80},
        {102, 100, -5, -5},
        {103, -1, 1, -1},
        {106, -1, 1, -1},
        {107, -1, 1, -1},
        {109, -1, 1, -1},
        {112, 0, 1, 0},
        {113, 0, 1, 0},
        {114, 0, 1, 0},
        {115, 314, 1, 314},
        {116, 640, 1, 640},
        {117, 480, 1, 480},
        {118, 32, 1, 32},
        {119, 1, 2, 1},
        {120, 0, 7, 2},
        {120, 0, -1, 0},
        {121, 0, 1, 0},
        {122, 0, 5, 1},
        {123, 0, -2, 0},
        {124, -1, 1, -1},
        {125, 5, 0, 1},
        {125, 5, 11, 10},
        {126, -1, 1, -1},
        {127, 0, 2, 1},
        {128, -1, 1, -1},
        {129, 100, 20000, 10000},
        {130, 100, -1, 0},
        {131, 0, 100000, 99999},
        {132, 0, -100000, -99999},
        {133, -1, 1, -1},
        {134, 1, 0, 0},
        {135, 1, 2, 1},
        {136, -1, 1, -1},
        {139, -1, 1, -1},
        {142, -1, 1, -1},
        {143, 0, 1, 0},
        {144, -1, 1, -1},
        {1000, -1, 1, -1},
        {-5, -1, 1, -1},
    };
    for (const Row& row : rows) {
        // The expectations do not stop the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(testing::Message() << "system value " << row.n << " <- " << row.written);
        // SetUp runs once per test, not per row. Without this reset the second row of value 14
        // would find the -1 left by the first instead of the default 1.
        restore();
        EXPECT_EQ(getSystemValue(live(), row.n), row.defaultValue);
        if (row.written != kNoWrite) setSystemValue(live(), row.n, row.written);
        EXPECT_EQ(getSystemValue(live(), row.n), row.readBack);
    }
}

// Covers the three kinds of store: one without a state, a snapshot and the live block, and the
// values that reach the live game whichever store is used.
TEST_F(SystemValuesTest, StoreWithoutStateReadsZeroAndSnapshotsKeepTheirOwnFields) {
    // Without a state block the read gives 0, even for 115, which reads 314 through the live
    // store.
    EXPECT_EQ(getSystemValue(SystemValueStore{}, 9), 0);
    EXPECT_EQ(getSystemValue(SystemValueStore{}, 115), 0);

    GameSystemState snapshot;
    // The false flag marks the block as a snapshot, so value 9 changes here while the live block
    // stays at its default of 120.
    const SystemValueStore store{&snapshot, false};
    setSystemValue(store, 9, 45);
    EXPECT_EQ(snapshot.sysValue9, 45);
    EXPECT_EQ(g_gameSystemState.sysValue9, 120);
    // 21 to 23 always act on the live block.
    setSystemValue(store, 22, 2);
    EXPECT_EQ(g_gameSystemState.sysValue22, 2);
    EXPECT_EQ(snapshot.sysValue22, 0);
    // The volume correction of a snapshot does not reach the sound manager; the live one sets the
    // playing BGM's target from its row volume at once.
    g_bgmRowVolume = 80;
    // The target starts at the full row volume of 80. Had the snapshot's 50 percent been applied,
    // it would have dropped to 40.
    g_soundManager.bgmVolume = 80;
    setSystemValue(store, 100, 50);
    EXPECT_EQ(snapshot.volumePercents[0], 50);
    EXPECT_EQ(g_soundManager.bgmVolume, 80);
    setSystemValue(live(), 100, 60);
    // The target is the row volume scaled by the percentage: 80 * 60 / 100 = 48.
    EXPECT_EQ(g_soundManager.bgmVolume, 48);
    // restore() does not cover the sound manager, so the changed volume is dropped here.
    g_soundManager = SoundManager();
    // A store without a state still moves the live frame-skip level.
    setSystemValue(SystemValueStore{}, 33, 1);
    EXPECT_EQ(g_frameSkipSetting, 1);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 0.5f);
}

// The level is limited to 0 to 2 and each level halves the factor: 1.0 at 0, 0.5 at 1 and 0.25 at
// 2. The live store reads back the limited level, while a snapshot keeps the raw number and passes
// the limited one on to the live block.
TEST_F(SystemValuesTest, FrameSkipLevelIsClampedIntoTheLiveBlockAndTheSetting) {
    setSystemValue(live(), 33, 5);
    EXPECT_EQ(getSystemValue(live(), 33), 2);
    EXPECT_EQ(g_frameSkipSetting, 2);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 0.25f);

    GameSystemState snapshot;
    // The live level is 2 at this point, so finding 0 afterwards proves that the snapshot's write
    // moved it.
    setSystemValue(SystemValueStore{&snapshot, false}, 33, -4);
    EXPECT_EQ(snapshot.frameSkipMode, -4);  // the store's own field keeps the written value
    EXPECT_EQ(g_gameSystemState.frameSkipMode, 0);
    EXPECT_EQ(g_gameSystemState.frameSkipFactor, 1.0f);
}

// No two keyboard slots end up with the same key: when a new key already belongs to another slot,
// that slot receives the key being replaced. The slots start as 144, 145 and 146.
TEST_F(SystemValuesTest, KeyAssignmentSwapsWithTheSlotThatHeldTheKey) {
    setSystemValue(live(), 53, 120);
    ASSERT_EQ(getSystemValue(live(), 53), 120);
    // Slot 53 holds 120 and slot 52 holds 144, so this write trades them and leaves 120, 144, 146.
    setSystemValue(live(), 52, 120);
    EXPECT_EQ(getSystemValue(live(), 52), 120);
    EXPECT_EQ(getSystemValue(live(), 53), 144);
    // 99 lies below the lowest accepted key, 100, so the write is refused and the slot keeps 120.
    setSystemValue(live(), 52, 99);
    EXPECT_EQ(getSystemValue(live(), 52), 120);
    EXPECT_EQ(getSystemString(1), keyDisplayName(0, true));
    EXPECT_EQ(getSystemString(4), keyDisplayName(0, false));
}

TEST_F(SystemValuesTest, ChoiceMarginsAreWritableFromDataVersion230) {
    struct Case {
        int dataVersion, scale, defaultMargin, afterWrite;
    };
    // Below data version 230 the margin reads -999 and a write is dropped. From 230 on the default
    // of 14 is divided by the screen scale, giving 7 at scale 2, while a written 3 reads back as 3
    // at either scale.
    const Case cases[] = {{229, 1, -999, -999}, {230, 1, 14, 3}, {230, 2, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataVersion);
        g_gameSettings.settingWords[15] = static_cast<int16_t>(c.dataVersion);
        g_screenScale = c.scale;
        // The block is rebuilt once version and scale are set, so a default worked out during
        // construction would see them too.
        g_gameSystemState = GameSystemState();
        EXPECT_EQ(getSystemValue(live(), 27), c.defaultMargin);
        setSystemValue(live(), 27, 3);
        EXPECT_EQ(getSystemValue(live(), 27), c.afterWrite);
    }
}

TEST_F(SystemValuesTest, FontWeightChangeEmptiesTheFontCache) {
    struct Step {
        int written, stored;
        bool clears;
    };
    // The steps build on each other, without a reset between them, starting from the default
    // weight 5. The comparison uses the number as written, before limiting: 12 empties the cache
    // although the stored weight is 10 before and after, whereas writing 10 over 10 leaves it
    // alone.
    const Step steps[] = {{5, 5, false}, {11, 10, true}, {10, 10, false}, {12, 10, true}, {0, 1, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.written);
        // 7 is a marker: clearing the cache sets the counter back to 0, so a surviving 7 means the
        // fonts were kept.
        g_fontCache.creations = 7;
        setSystemValue(live(), 125, step.written);
        EXPECT_EQ(getSystemValue(live(), 125), step.stored);
        EXPECT_EQ(g_fontCache.creations, step.clears ? 0 : 7);
    }
    g_fontCache.clear();
}

// The scroll is stored in quarter pixels but written and read in whole pixels, so the stored
// number in each case is four times the pixel position.
TEST_F(SystemValuesTest, ScrollIsLimitedToTheMapAndWrappedOnLoopingMaps) {
    const MapHeader keptHeader = g_mapState.map.header;
    // With 32-pixel tiles the map measures 960 by 640 pixels against a 640 by 480 screen.
    g_mapState.map.header.width = 30;
    g_mapState.map.header.height = 20;
    struct Case {
        bool loops;
        int n, written, scroll, readBack;
    };
    // Without looping the horizontal limit is 960 - 640 = 320 pixels, stored as 1280. The vertical
    // one is one pixel beyond 640 - 480, so 161, stored as 644. Looping maps accept negative
    // positions but are limited as well. In the last case 1000 is limited to 401 pixels, stored as
    // 1604, and reads back as 401 - 640 = -239.
    const Case cases[] = {
        {false, 104, 1000, 1280, 320}, {false, 104, -5, 0, 0},       {true, 104, -1000, -1276, -319},
        {true, 104, 950, 2560, 640},   {false, 105, 1000, 644, 161}, {true, 105, -1000, -964, -241},
        {true, 105, 1000, 1604, -239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " <- " << c.written << (c.loops ? " looping" : ""));
        g_mapState.loopX = c.loops;
        g_mapState.loopY = c.loops;
        setSystemValue(live(), c.n, c.written);
        EXPECT_EQ(c.n == 104 ? g_mapState.scrollX : g_mapState.scrollY, c.scroll);
        EXPECT_EQ(getSystemValue(live(), c.n), c.readBack);
    }
    // On a looping map a scroll past the last screen reads as negative: 950 px of 960 is -10.
    g_mapState.scrollX = 950 * 4;
    // The scroll is set directly because a write cannot get there: the looping case above limits
    // 950 to 640.
    EXPECT_EQ(getSystemValue(live(), 104), -10);
    // Only the live store moves the map.
    GameSystemState snapshot;
    setSystemValue(SystemValueStore{&snapshot, false}, 104, 0);
    EXPECT_EQ(g_mapState.scrollX, 950 * 4);
    // The fixture does not reset the map state, so the header, the loop flags and the scroll are
    // put back by hand.
    g_mapState.map.header = keptHeader;
    g_mapState.loopX = g_mapState.loopY = 0;
    g_mapState.scrollX = g_mapState.scrollY = 0;
}

// Value 75 switches the date values to UTC and 83 shifts the clock by a number of seconds, which
// lets the test pin a moving clock to a known moment.
TEST_F(SystemValuesTest, DateAndTimeFollowTheUtcSwitchAndTheOffset) {
    setSystemValue(live(), 75, 1);
    // An offset of minus the current time lands on second 0 of the epoch, so the date values
    // should read 1 January 1970, 00:00.
    setSystemValue(live(), 83, -static_cast<int>(std::time(nullptr)));
    EXPECT_EQ(getSystemValue(live(), 75), 1);
    EXPECT_EQ(getSystemValue(live(), 77), 1970);
    EXPECT_EQ(getSystemValue(live(), 78), 1);
    EXPECT_EQ(getSystemValue(live(), 79), 1);
    EXPECT_EQ(getSystemValue(live(), 80), 0);
    EXPECT_EQ(getSystemValue(live(), 81), 0);
    // Real seconds may pass between setting the offset and reading the clock, so the seconds get a
    // margin instead of an exact match.
    EXPECT_LT(getSystemValue(live(), 82), 5);
    // The clock values never touch follower 1's shadow.
    EXPECT_EQ(getSystemValue(live(), 87), -1);

    // The daylight-saving flag is local time's, also while the date values are taken in UTC.
    const char* previousTz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards the pointer serves solely to tell whether the variable existed.
    const std::string savedTz = previousTz ? previousTz : "";
    // This rule gives UTC+1 in winter and UTC+2 from the last Sunday in March to the last Sunday
    // in October, without depending on the machine's own zone.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    setSystemValue(live(), 83, 1593604800 - static_cast<int>(std::time(nullptr)));  // 2020-07-01 12:00 UTC
    EXPECT_EQ(getSystemValue(live(), 76), 1);
    EXPECT_EQ(getSystemValue(live(), 80), 12);
    setSystemValue(live(), 75, 0);
    // July falls in summer time, so 12:00 UTC becomes 14:00 local.
    EXPECT_EQ(getSystemValue(live(), 80), 14);
    EXPECT_EQ(getSystemValue(live(), 76), 1);
    // A variable that was not set has to be removed again, since an empty TZ is not the same as a
    // missing one. The checks above are non-fatal, so this runs even when one of them fails.
    if (previousTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(SystemValuesTest, SideEffectsReachTheirOwners) {
    // A fog layer loads the new number at once; without a panorama layer the number is only stored.
    BackLayer fog;
    // A number other than -1 has to be there first, or the load could not be told from doing
    // nothing.
    fog.loadedNumber = 7;
    g_sceneControl.fogLayer = &fog;
    setSystemValue(live(), 61, -1);
    EXPECT_EQ(fog.loadedNumber, -1);
    // The layer is a local object, so the global pointer must be dropped before it goes out of
    // scope.
    g_sceneControl.fogLayer = nullptr;
    setSystemValue(live(), 66, 3);
    EXPECT_EQ(g_gameSystemState.panoramaSettings[0], 3);

    // At scale 2 the sizes still read back exactly as written, neither doubled nor halved.
    g_screenScale = 2;
    setSystemValue(live(), 71, 300);
    setSystemValue(live(), 72, 200);
    EXPECT_EQ(getSystemValue(live(), 71), 300);
    EXPECT_EQ(getSystemValue(live(), 72), 200);
    // Sizes too large for the window stay within int on the way there.
    setSystemValue(live(), 71, INT_MAX);
    setSystemValue(live(), 72, INT_MIN);
    EXPECT_EQ(getSystemValue(live(), 71), INT_MAX);
    EXPECT_EQ(getSystemValue(live(), 72), INT_MIN);
}

// The window values act on the headless window.
TEST_F(SystemValuesTest, WindowPointerMagnificationAndScreenMode) {
    // Everything below needs the graphics, hence a fatal check.
    ASSERT_TRUE(platform::startGraphics(640, 480));
    // Before the window opens it is not active, and the pointer stays visible whatever the game asks.
    setSystemValue(live(), 74, 0);
    EXPECT_EQ(getSystemValue(live(), 74), 0);
    EXPECT_TRUE(platform::isCursorVisible());

    // The last argument of 0 keeps a video driver the environment has already chosen and falls
    // back to the dummy one otherwise.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(platform::startUp(), 0);
    EXPECT_EQ(getSystemValue(live(), 111), 1);
    // Value 74 is already 0, but the earlier write could not hide the pointer without an active
    // window, so it is written again.
    setSystemValue(live(), 74, 0);
    EXPECT_FALSE(platform::isCursorVisible());
    setSystemValue(live(), 74, 1);
    EXPECT_TRUE(platform::isCursorVisible());

    setSystemValue(live(), 137, 150);
    EXPECT_EQ(getSystemValue(live(), 137), 150);
    setSystemValue(live(), 137, 10);
    // Magnification has a lower limit of 25 percent.
    EXPECT_EQ(getSystemValue(live(), 137), 25);

    // Switching into and out of full screen rebuilds the graphics (new screen buffers); drawing goes
    // to the back screen afterwards.
    const int image = platform::makeImage(8, 8, false);
    // Drawing is pointed away from the back screen on purpose, so that the check after the mode
    // switch can see it being moved back.
    platform::setDrawTarget(image);
    // The snapshot buffer's handle stands in for a rebuild: a new handle means the graphics were
    // rebuilt, an unchanged one that they were kept.
    const int buffersBefore = g_sceneControl.screenSnapshot;
    setSystemValue(live(), 138, 2);
    EXPECT_EQ(getSystemValue(live(), 138), 2);
    EXPECT_EQ(g_isWindowed, 0);
    EXPECT_EQ(platform::drawTarget(), platform::backScreen());
    const int buffersInFullScreen = g_sceneControl.screenSnapshot;
    EXPECT_GT(buffersInFullScreen, 0);
    EXPECT_NE(buffersInFullScreen, buffersBefore);
    setSystemValue(live(), 138, 3);  // not a mode: ignored
    EXPECT_EQ(getSystemValue(live(), 138), 2);
    setSystemValue(live(), 138, 0);
    EXPECT_EQ(getSystemValue(live(), 138), 0);
    EXPECT_EQ(g_isWindowed, 1);
    EXPECT_EQ(getSystemValue(live(), 137), 100);  // back from full screen at the plain size
    const int buffersInWindow = g_sceneControl.screenSnapshot;
    EXPECT_NE(buffersInWindow, buffersInFullScreen);

    // Virtual full screen: a maximised borderless window, no rebuild from a window. A magnification
    // brings the normal window back.
    setSystemValue(live(), 138, 1);
    EXPECT_EQ(getSystemValue(live(), 138), 1);
    EXPECT_TRUE(platform::isWindowBorderless());
    EXPECT_EQ(g_sceneControl.screenSnapshot, buffersInWindow);
    setSystemValue(live(), 137, 150);
    EXPECT_EQ(getSystemValue(live(), 138), 0);
    EXPECT_FALSE(platform::isWindowBorderless());
    EXPECT_EQ(getSystemValue(live(), 137), 150);
    // The fixture does not cover graphics and window, so they are closed here for the tests that
    // follow.
    platform::stopGraphics();
    platform::shutDown();
}

TEST_F(SystemValuesTest, PartyGraphicNamesTurnEscapedSlashesIntoOneSeparator) {
    // Static storage lets the lambda below write to it without a capture.
    static std::string given;
    CharacterPropertySeam seam = characterPropertySeam();
    // The current seam is copied and one function replaced, so the other character accessors keep
    // working during the test.
    const CharacterPropertySeam previous = seam;
    seam.setGraphic = [](CharacterSelector, const std::string& name) { given = name; };
    setCharacterPropertySeam(seam);
    const std::string slash("\x01\x02\x01", 3);
    // Two escaped separators stand in the middle and two plain ones near the end, and each run has
    // to shrink to a single slash.
    setSystemString(10, "Chara" + slash + slash + "hero//a.png");
    EXPECT_EQ(given, "Chara/hero/a.png");
    // A long text costs its length: a million separators become one.
    setSystemString(11, "x" + std::string(1000000, '/') + "y");
    EXPECT_EQ(given, "x/y");
    setCharacterPropertySeam(previous);
}

TEST_F(SystemValuesTest, SystemStrings) {
    setSystemString(26, "<");
    setSystemString(27, ">");
    EXPECT_EQ(getSystemString(26), "<");
    EXPECT_EQ(getSystemString(27), ">");

    setSystemString(30, "sky.png");
    EXPECT_EQ(getSystemString(30), "sky.png");
    // A new panorama name raises its own reload mark and leaves the fog's alone.
    EXPECT_EQ(g_sceneControl.panoramaReload, 1);
    EXPECT_EQ(g_sceneControl.fogReload, 0);
    setSystemString(31, "fog.png");
    EXPECT_EQ(g_sceneControl.fogReload, 1);

    g_gameSystemState.bgmName = "Field.ogg";
    // String 33 follows the name of the playing music, and a write to it is ignored.
    setSystemString(33, "other");
    EXPECT_EQ(getSystemString(33), "Field.ogg");

    g_sceneControl.choiceItems[9] = "tenth";
    // The choice texts are numbered so that string 49 reads index 9.
    EXPECT_EQ(getSystemString(49), "tenth");
    EXPECT_EQ(getSystemString(52), "Data/");

    setSystemString(99, "x");
    EXPECT_EQ(getSystemString(99), "");

    // The proxy strings are the download's settings that "Game.ini" keeps.
    setSystemString(20, "proxy.example");
    setSystemString(21, "8080");
    EXPECT_EQ(g_proxyHost, "proxy.example");
    EXPECT_EQ(g_proxyPort, "8080");
    // Changing the global directly shows that string 20 reads it on demand and holds no copy of
    // its own.
    g_proxyHost = "other";
    EXPECT_EQ(getSystemString(20), "other");
    EXPECT_EQ(getSystemString(21), "8080");
}

// The party's graphics as the characters of the map scene keep them.
std::map<int, std::string> s_partyGraphics;

// Strings 10 to 15 belong to party slots 0 to 5, the slot being the number minus 10: 13 reads slot
// 3 and 15 writes slot 5.
TEST_F(SystemValuesTest, GraphicNamesGoToThePartyCharacters) {
    CharacterPropertySeam seam;
    seam.graphic = [](CharacterSelector who) { return who.isPartySlot ? s_partyGraphics[who.number] : "?"; };
    seam.setGraphic = [](CharacterSelector who, const std::string& name) {
        if (who.isPartySlot) s_partyGraphics[who.number] = name;
    };
    // The previous seam comes back from the call and must be reinstalled at the end, or later
    // tests would go on using this map.
    const CharacterPropertySeam previous = setCharacterPropertySeam(seam);
    s_partyGraphics.clear();
    // 0x01 0x02 0x01 stands for "/", doubled separators collapse.
    setSystemString(10, std::string("Chara\x01\x02\x01\x01\x02\x01hero.png", 19));
    setSystemString(15, "a///b.png");
    EXPECT_EQ(s_partyGraphics[0], "Chara/hero.png");
    EXPECT_EQ(s_partyGraphics[5], "a/b.png");
    // The name is placed behind the accessor's back, so reading it through string 13 proves that
    // the read goes through the seam.
    s_partyGraphics[3] = "third.png";
    EXPECT_EQ(getSystemString(13), "third.png");
    EXPECT_EQ(getSystemString(10), "Chara/hero.png");
    setCharacterPropertySeam(previous);
}

// A refused key is reported in test play with the message alone; system string 54 reads the last report.
TEST_F(SystemValuesTest, RefusedKeysAreReportedInTestPlayAndTheReportIsSystemString54) {
    const std::string previousFolder = platform::gameFolder();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvel_sysvalues_report";
    std::filesystem::create_directories(folder);
    // The game folder points to a temporary directory for the length of the test, so files written
    // to it meanwhile are removed with that directory at the end.
    platform::setGameFolder(folder.string() + "/");
    g_sceneControl.g_sceneState = 1;

    setSystemValue(live(), 52, 99);  // outside test play: silent
    EXPECT_EQ(getSystemString(54), "");
    g_isTestPlay = 1;
    // 0 is outside the keyboard range of 100 to 355, and 321 further down is outside the pad range
    // of 301 to 308.
    setSystemValue(live(), 52, 0);
    EXPECT_EQ(getSystemString(54),
              std::string(translateUiText(u"ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました")) + "\n\n");
    setSystemValue(live(), 55, 321);
    EXPECT_EQ(getSystemString(54),
              std::string(translateUiText(u"ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました")) + "\n\n");
    // Refused writes leave the bindings at their defaults. The pad slots hold button masks, which
    // the values 55 to 57 present as 301 to 303. to_array turns the plain arrays into objects that
    // compare element by element instead of by address.
    EXPECT_EQ(std::to_array(g_gameSystemState.keyboardKeys), (std::array<int32_t, 3>{144, 145, 146}));
    EXPECT_EQ(std::to_array(g_gameSystemState.padButtons), (std::array<int32_t, 3>{0x10, 0x20, 0x40}));

    platform::setGameFolder(previousFolder);
    std::filesystem::remove_all(folder);
}

// 13, 108 and string 55 read the event runners.
TEST_F(SystemValuesTest, RunnerValuesReadTheRunners) {
    const EventRunner savedMain = g_mainEventRunner;
    // A fresh runner makes sure that no event is running, whatever earlier tests left, and the
    // saved copy is put back afterwards.
    g_mainEventRunner = EventRunner();
    EXPECT_EQ(getSystemValue(live(), 13), 0);
    EventCommand end;
    end.args = {-1};
    // Value 13 is 1 from here until finish() and then returns to 0.
    g_mainEventRunner.beginOwnRun({end}, 4, -1);
    EXPECT_EQ(getSystemValue(live(), 13), 1);
    g_mainEventRunner.finish();
    EXPECT_EQ(getSystemValue(live(), 13), 0);
    g_mainEventRunner = savedMain;

    const int previousCount = g_commandsThisFrame;
    g_commandsThisFrame = 1234;
    EXPECT_EQ(getSystemValue(live(), 108), 1234);
    g_commandsThisFrame = previousCount;

    // With no runner running (an earlier test's runner may still be the last one that ran).
    g_currentRunner = nullptr;
    EXPECT_EQ(getSystemString(55), "");
    EventRunner caller, called;
    caller.mapEventId = 5;
    caller.commandIndex = 7;
    called.commonEventId = 30;
    called.commandIndex = 2;
    // The parent link makes the map event the caller of the common event, and the location text
    // has to name both.
    called.parent = &caller;
    g_currentRunner = &called;
    EXPECT_EQ(getSystemString(55), describeEventLocation(&called, true));
    EXPECT_NE(getSystemString(55).find("Common30"), std::string::npos);
    EXPECT_NE(getSystemString(55).find("Ev5"), std::string::npos);
    // The runners are local, so the global pointer must not outlive them.
    g_currentRunner = nullptr;
}

// 30 counts from the frame loop's whole-second mark; a write goes to the block's field only.
TEST_F(SystemValuesTest, MillisecondsOfThePlaySecond) {
    const int64_t previousMark = g_currentSecondStartMs;
    // The value lies between the clock readings taken around it, however long the read took.
    const int64_t before = platform::nowMilliseconds();
    // The mark lies 250 ms before a reading already taken, so the value cannot be below 250 if the
    // clock does not run backwards.
    g_currentSecondStartMs = before - 250;
    const int ms = getSystemValue(live(), 30);
    EXPECT_GE(ms, 250);
    // The upper bound is taken after the read and capped like the value itself, which stops at
    // 1999.
    EXPECT_LE(ms, std::min<int64_t>(platform::nowMilliseconds() - before + 250, 1999));
    setSystemValue(live(), 30, 5);
    EXPECT_EQ(g_gameSystemState.msSinceSecond, 5);
    EXPECT_GE(getSystemValue(live(), 30), 250);
    // A mark one minute old would give about 60000, so the result shows the cap.
    g_currentSecondStartMs = platform::nowMilliseconds() - 60000;
    EXPECT_EQ(getSystemValue(live(), 30), 1999);
    g_currentSecondStartMs = previousMark;
}

// 84 reads the screen size settings of "Game.dat"; 85 the drawing mode chosen from "SoftModeFlag".
TEST_F(SystemValuesTest, ScreenSizeCodeAndDrawingMode) {
    struct Case {
        int width, height, code;
    };
    // Both sides have to match a known size: 330 by 240 gives -1 although its height fits. The
    // screen globals stay at 640 by 480 throughout, so the changing codes come from the settings.
    const Case cases[] = {{320, 240, 0}, {640, 480, 1}, {800, 600, 2}, {1280, 720, -1}, {330, 240, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        g_gameSettings.settingWords[16] = static_cast<int16_t>(c.width);
        g_gameSettings.settingWords[17] = static_cast<int16_t>(c.height);
        EXPECT_EQ(getSystemValue(live(), 84), c.code);
    }
    g_softModeFlag = 1;
    EXPECT_EQ(getSystemValue(live(), 85), 1);
}

}  // namespace
