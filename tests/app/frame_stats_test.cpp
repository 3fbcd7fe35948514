// The frame statistics: the caption kept by the information display mode, with frame rates measured
// from an injected clock, the scale notice, the replay time, and the test-play overlay drawn while F8
// is held.
#include "app/frame_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "app/frame_pacing.h"
#include "app/map_scene.h"
#include "app/test_play_overlay.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "base/shared_globals.h"
#include "data/database.h"
#include "data/database_cells.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "data/scratch_folder.h"
#include "map/map_state.h"
#include "picture/picture_image_cache.h"
#include "picture/picture_list.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/input.h"
#include "platform/key_scan_codes.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/database_writer.h"
#include "support/runtime_harness.h"
#include "support/screen_globals.h"
#include "text/golden_image.h"
#include "uitext/ui_text.h"

namespace {

// A clock that moves only when the test says so.
class ManualClock final : public FrameClock {
  public:
    int64_t ms = 1'000'000;
    int64_t milliseconds() override { return ms; }
    int64_t microseconds() override { return ms * 1000; }
    int wait(int) override { return 0; }
    int processMessages() override { return 0; }
};

// Pixels of the back screen that are not black in the rectangle (x1, y1)-(x2, y2).
int litPixels(int x1, int y1, int x2, int y2) {
    int pitch = 0, lit = 0;
    const uint32_t* p = platform::imagePixels(platform::backScreen(), &pitch);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if ((p[y * pitch + x] & 0xFFFFFF) != 0) ++lit;
    return lit;
}

const std::string PlainCaption = "Title+ 　　 F4:画面変更 / F8:情報変更";

class FrameStatsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetFrameStats();
        resetFrameCounter();
        resetInputState(g_inputState);
        setDefaultGameSettings(g_gameSettings);
        g_gameSettings.texts[0] = "Title";
        g_gameSettings.texts[8] = "+";
        setUiLanguage(0);
        g_sceneControl = SceneControl();
        g_isTestPlay = 0;
        g_softModeFlag = 0;
        g_frameSkipSetting = 0;
        g_screenScale = 1;
        g_replayPlaying = false;
        platform::setWindowSizeRate(1.0);
        platform::setWindowCaption("");
    }
    void TearDown() override {
        g_isTestPlay = 0;
        platform::setWindowSizeRate(1.0);
    }
    // Frames as the frame loop runs them: the statistics of the drawn frame, then the frame counter.
    void runFrames(int frames, int periodMs) {
        for (int i = 0; i < frames; ++i) {
            clock.ms += periodMs;
            updateFrameStats(clock);
            countFrame(true, clock);
        }
    }
    std::string caption() const { return platform::windowCaption(); }

    ManualClock clock;
    SavedScreenGlobals screenGlobals;
};

TEST_F(FrameStatsTest, PlainCaptionNamesTheGameAndTheKeys) {
    const struct {
        int softMode, clipSwitch, clipSetting;
        std::string expected;
    } cases[] = {
        {0, 0, 1, PlainCaption},
        {1, 0, 1, "Title+ 　【ソフトウェアモード】　 F4:画面変更 / F8:情報変更"},
        {0, 1, 1, "Title+ 　　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[ON]"},
        {0, 1, 0, "Title+ 　　 F4:画面変更 / F8:情報変更 / F9:カーソルロック[OFF]"},
    };
    for (const auto& c : cases) {
        g_softModeFlag = c.softMode;
        g_sceneControl.mouseClipEnabled = c.clipSwitch;
        g_sceneControl.mouseClipSetting = c.clipSetting;
        EXPECT_EQ(plainCaption(), c.expected) << c.softMode << c.clipSwitch << c.clipSetting;
    }
}

// Mode -10 writes the plain caption at the next drawn frame and becomes 0; mode 0 then leaves the
// caption alone until the mode changes again.
TEST_F(FrameStatsTest, PlainCaptionIsWrittenOnceForMinusTen) {
    g_sceneControl.g_infoDisplayMode = -10;
    runFrames(1, 16);
    EXPECT_EQ(caption(), PlainCaption);
    EXPECT_EQ(g_sceneControl.g_infoDisplayMode, 0);
    platform::setWindowCaption("set elsewhere");
    runFrames(3, 16);
    EXPECT_EQ(caption(), "set elsewhere");
    // F8 from 0 to 1 and back to 0 writes it again.
    g_sceneControl.g_infoDisplayMode = 1;
    runFrames(1, 16);
    g_sceneControl.g_infoDisplayMode = 0;
    runFrames(1, 16);
    EXPECT_EQ(caption(), PlainCaption);
}

// Outside test play mode 1 shows the drawn and the internal rate, both measured by the clock, with the
// frame-skip level.
TEST_F(FrameStatsTest, ShortLineShowsTheMeasuredRates) {
    const struct {
        int periodMs, skipIndex, f5Allowed, clipSwitch;
        std::string expected;
    } cases[] = {
        {20, 0, 0, 0, "[描画FPS50/内部FPS50] [高スペック用/なめらか]　 F8:情報変更"},
        {25, 1, 1, 0, "[描画FPS40/内部FPS40] [中スペック用/ノーマル(F5で変更)]　 F8:情報変更"},
        {50, 2, 0, 1, "[描画FPS20/内部FPS20] [低スペック用/ガクガク]　 F8:情報変更 / F9:カーソルロック[ON]"},
    };
    for (const auto& c : cases) {
        SetUp();
        g_sceneControl.g_infoDisplayMode = 1;
        g_frameSkipSetting = c.skipIndex;
        g_gameSettings.settingBytes[23] = static_cast<int8_t>(c.f5Allowed);
        g_sceneControl.mouseClipEnabled = c.clipSwitch;
        runFrames(3000 / c.periodMs, c.periodMs);
        EXPECT_EQ(caption(), c.expected) << c.periodMs;
        EXPECT_EQ(drawnFramesPerSecond(), 1000 / c.periodMs);
        EXPECT_EQ(g_gameSystemState.sysValue32, 1000 / c.periodMs);  // read back as a system value
        // The line is written only when a value changes.
        platform::setWindowCaption("kept");
        runFrames(2, c.periodMs);
        EXPECT_EQ(caption(), "kept") << c.periodMs;
        g_frameSkipSetting = (c.skipIndex + 1) % 3;
        runFrames(1, c.periodMs);
        EXPECT_NE(caption(), "kept") << c.periodMs;
    }
}

TEST_F(FrameStatsTest, UpdateTimeBarThinsOutAndStopsAtTwentyOneSymbols) {
    const struct {
        int64_t micros;
        std::string expected;
    } cases[] = {
        {0, "0.0ms"},
        {999, "0.9ms"},
        {2'500, "2.5ms||"},
        {40'000, "40.0ms||||||||||■■■■■★★"},
        {100'000, "100.0ms||||||||||■■■■■★★★★★★"},
        {5'000'000'000, "5000000.0ms||||||||||■■■■■★★★★★★"},
    };
    for (const auto& c : cases) EXPECT_EQ(updateTimeBar(c.micros), c.expected) << c.micros;
}

TEST_F(FrameStatsTest, ReplayTimeCountsHoursMinutesAndSeconds) {
    const struct {
        int32_t frames;
        std::string expected;
    } cases[] = {{0, "00:00:00"}, {3725, "00:01:02"}, {2 * 216000 + 3 * 3600 + 4 * 60 + 59, "02:03:04"}};
    for (const auto& c : cases) EXPECT_EQ(replayTimeText(c.frames), c.expected) << c.frames;
}

// In test play mode 1 shows the detailed line, rebuilt every fifth drawn frame: the slowest update
// time of the last five frames, the last draw time, the rates, the mouse in game pixels, the images
// in use and the most commands of the last five frames.
TEST_F(FrameStatsTest, DetailedLineInTestPlayEveryFifthFrame) {
    g_isTestPlay = 1;
    g_sceneControl.g_infoDisplayMode = 1;
    g_screenScale = 2;
    g_frameSkipSetting = 1;
    const int64_t history[5] = {-5, 40'000, 2'000, 39'999, 0};
    std::copy(std::begin(history), std::end(history), std::begin(g_frameStartHistory));
    g_frameDrawMicroseconds = 3'456;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(platform::startUp(), 0);
    platform::injectMousePosition(201, 120);
    g_commandsThisFrame = 12'345;
    runFrames(4, 20);
    EXPECT_EQ(caption(), "");
    runFrames(1, 20);
    const std::string images = std::to_string(platform::imageCount());
    EXPECT_EQ(caption(), "FPS[描画0=3.4ms<Skipx2>/内部0]ﾏｳｽX100 Y60/ｽﾌﾟﾗｲﾄ" + images +
                             "枚 [(12.3k)Ev処理]=40.0ms||||||||||■■■■■★★");
    // The command figure is the most of the last five frames.
    g_commandsThisFrame = 7;
    runFrames(5, 20);
    EXPECT_NE(caption().find("[(12.3k)"), std::string::npos);
    runFrames(100, 20);
    EXPECT_NE(caption().find("[(0.0k)"), std::string::npos);
    EXPECT_EQ(caption().rfind("FPS[描画50=3.4ms<Skipx2>/内部50]", 0), 0u) << caption();
    platform::shutDown();
}

// A scale change shows the notice counting down 3, 2, 1; below one second the mode's caption returns
// in the same frame. A return to scale 1.0 or a mode change ends the notice at once.
TEST_F(FrameStatsTest, ScaleNoticeCountsDownAndGivesWay) {
    const std::string notice =
        "画面が停止した場合は「F4:元サイズ」か「F11：全画面化」を押してプレイを続けてください。[消去まで ";
    g_sceneControl.g_infoDisplayMode = -10;
    runFrames(1, 100);
    ASSERT_EQ(caption(), PlainCaption);

    platform::setWindowSizeRate(2.0);
    const int64_t change = clock.ms + 100;
    const struct {
        int atMs;  // after the change
        std::string expected;
    } steps[] = {{0, notice + "3 秒]"},    {500, notice + "3 秒]"}, {600, notice + "2 秒]"},
                 {1600, notice + "1 秒]"}, {2600, PlainCaption},    {3600, PlainCaption}};
    for (const auto& step : steps) {
        clock.ms = change + step.atMs;
        updateFrameStats(clock);
        EXPECT_EQ(caption(), step.expected) << step.atMs;
    }

    // Back to 1.0 during the notice: the mode's caption at once.
    platform::setWindowSizeRate(3.0);
    runFrames(1, 16);
    ASSERT_EQ(caption(), notice + "3 秒]");
    platform::setWindowSizeRate(1.0);
    runFrames(1, 16);
    EXPECT_EQ(caption(), PlainCaption);

    // A mode change during the notice: the new mode's caption.
    platform::setWindowSizeRate(2.0);
    runFrames(1, 16);
    ASSERT_EQ(caption(), notice + "3 秒]");
    g_sceneControl.g_infoDisplayMode = 1;
    runFrames(1, 16);
    EXPECT_EQ(caption().rfind("[描画FPS", 0), 0u) << caption();
    runFrames(3, 16);
    EXPECT_EQ(caption().rfind("[描画FPS", 0), 0u) << caption();
}

// The replay time is drawn while a replay plays; the overlay only in test play while F8 is held.
TEST_F(FrameStatsTest, ReplayTimeAndOverlayDrawOnlyWhenDue) {
    g_screenWidth = 640;
    g_screenHeight = 480;
    ASSERT_TRUE(platform::startGraphics(640, 480));
    ASSERT_TRUE(platform::startFonts());
    const struct {
        bool replay;
        int testPlay;
        bool f8Held;
        bool replayTime, overlay;
    } cases[] = {
        {false, 0, false, false, false}, {true, 0, false, true, false}, {false, 0, true, false, false},
        {false, 1, false, false, false}, {false, 1, true, false, true},
    };
    for (const auto& c : cases) {
        platform::setDrawTarget(platform::backScreen());
        platform::drawBox(0, 0, 640, 480, 0x000000, true);
        g_replayPlaying = c.replay;
        g_replayRecorder.playedFrames = 3725;
        g_isTestPlay = c.testPlay;
        g_inputState.fKeyHeld[8] = c.f8Held;
        runFrames(1, 16);
        EXPECT_EQ(litPixels(530, 460, 640, 480) > 0, c.replayTime) << c.replay << c.testPlay << c.f8Held;
        EXPECT_EQ(litPixels(0, 0, 300, 12) > 0, c.overlay) << c.replay << c.testPlay << c.f8Held;
    }
    g_replayPlaying = false;
    platform::stopFonts();
    platform::stopGraphics();
}

// The overlay's font face goes through the interface text like its lines: the English interface draws
// it with the face that stands for "Meiryo" there. The face stays the default after the overlay.
TEST_F(FrameStatsTest, TheOverlayFontFaceFollowsTheInterfaceLanguage) {
    g_screenWidth = 640;
    g_screenHeight = 480;
    ASSERT_TRUE(platform::startGraphics(640, 480));
    ASSERT_TRUE(platform::startFonts());
    platform::setDrawTarget(platform::backScreen());
    const struct {
        int language;
        const char* face;
    } cases[] = {{0, "Meiryo"}, {1, "MS Gothic"}};
    for (const auto& c : cases) {
        setUiLanguage(c.language);
        platform::setDefaultFontFace("Arial");
        drawTestPlayOverlay();
        EXPECT_EQ(platform::defaultFontFace(), c.face) << c.language;
    }
    setUiLanguage(0);
    platform::stopFonts();
    platform::stopGraphics();
}

// The overlay over a coloured frame, compared with the stored picture: 25 pictures in rows of 11, 10
// and 4, the loaded picture images, sprites and sounds, a parallel common event and a chain of called
// events.
TEST_F(FrameStatsTest, OverlayMatchesTheGoldenImage) {
    g_screenWidth = 640;
    g_screenHeight = 480;
    ASSERT_TRUE(platform::startGraphics(640, 480));
    ASSERT_TRUE(platform::startFonts());
    platform::setDrawTarget(platform::backScreen());
    for (int y = 0; y < 480; y += 40)
        platform::drawBox(0, y, 640, y + 40, (static_cast<uint32_t>(y / 2) << 16) | 0x3070, true);

    g_pictureList.pictures.clear();
    for (int n = 0; n < 25; ++n) {
        Picture picture;
        picture.number = n < 3 ? -100 + n : n * 7;
        g_pictureList.pictures.push_back(picture);
    }
    g_pictureImageNames = {"Picture/title.png", "Picture/face.png"};
    g_imageCache = ImageCache{};
    g_imageCache.names = {{"CharaChip/hero.png", 0}, {"MapChip/world.png", 1}};

    g_systemDatabase = Database{};
    g_systemDatabase.kind = kDbKindSystem;
    addDbType(g_systemDatabase, "maps", {1000}, {"x"}, 1);
    for (const char* list : {"BGM", "BGS", "SE"}) addDbType(g_systemDatabase, list, {2000}, {"file"}, 12);
    setDbString(g_systemDatabase, 1, 1, 0, "BGM/field.ogg");
    setDbString(g_systemDatabase, 3, 4, 0, "SE/step.ogg");
    g_soundManager.rowHandles[0] = {{1, 5}, {2, 0}};
    g_soundManager.rowHandles[2] = {{4, 9}};
    for (int kind = 0; kind < 3; ++kind) g_soundScratchBase[kind] = 2 + kind;  // SE row 4 is a scratch row
    g_bgmFileCache = {{"Data/BGM/boss.ogg", 11}};
    g_seFileCache.clear();

    g_mapState.parallelCommons.assign(3, CommonEventSlot{});
    g_mapState.parallelCommons[0].commonEventIndex = 4;
    g_mapState.parallelCommons[2].commonEventIndex = 9;
    g_mapState.parallelCommons[2].runners.resize(1);
    g_mapState.parallelCommons[2].runners[0].commandIndex = 17;

    // The main runner of map event 3 has called common event 12, which has called common event 20.
    g_mainEventRunner = EventRunner();
    g_mainEventRunner.beginOwnRun({EventCommand{}}, 3, -1);
    g_mainEventRunner.commandIndex = 6;
    EventRunner* caller = &g_mainEventRunner;
    for (int32_t common : {12, 20}) {
        caller->children.push_back(std::make_unique<EventRunner>());
        EventRunner& child = *caller->children.back();
        child.beginOwnRun({EventCommand{}}, -1, common);
        child.commandIndex = common / 4;
        caller = &child;
    }

    drawTestPlayOverlay();
    EXPECT_EQ(goldenImageDifferences("test_play_overlay.png", platform::backScreen()), 0);

    g_mainEventRunner = EventRunner();
    g_mapState.parallelCommons.clear();
    g_pictureList.pictures.clear();
    g_pictureImageNames.clear();
    g_imageCache = ImageCache{};
    g_bgmFileCache.clear();
    platform::stopFonts();
    platform::stopGraphics();
}

// Through the running game: F8 held in test play draws the overlay into the frame and its press turns
// the frame-rate line into the plain caption; outside test play F8 draws nothing.
TEST(FrameStatsRuntime, F8TogglesTheCaptionAndHoldsTheOverlay) {
    for (const bool testPlay : {true, false}) {
        ScratchFolder folder;
        GameFolderPlan plan;
        plan.settingBytes = {{24, 1}};
        ASSERT_TRUE(writeGameFolder(folder.path(), plan));
        RuntimeHarness harness;
        ASSERT_EQ(harness.start(folder.path(), testPlay ? "Test_Of_Main" : ""), 0);
        harness.stepFrames(1);
        EXPECT_EQ(g_sceneControl.g_infoDisplayMode, testPlay ? 1 : 0);
        EXPECT_EQ(litPixels(0, 0, 300, 12), 0);

        harness.setKey(platform::ScanF8, true);
        harness.stepFrames(1);
        EXPECT_EQ(litPixels(0, 0, 300, 12) > 0, testPlay) << testPlay;
        EXPECT_EQ(g_sceneControl.g_infoDisplayMode, testPlay ? 0 : 1);  // F8 pressed: the next mode
        harness.stepFrames(1);
        if (testPlay) {
            EXPECT_EQ(platform::windowCaption(), "quorvel demo 　　 F4:画面変更 / F8:情報変更");
        }
        harness.setKey(platform::ScanF8, false);
        harness.stepFrames(1);
        EXPECT_EQ(litPixels(0, 0, 300, 12), 0);
        harness.stop();
    }
}

}  // namespace
