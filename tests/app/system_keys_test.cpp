#include "app/system_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/error_report.h"
#include "app/error_report_links.h"
#include "app/frame_step_services.h"
#include "app/game_ini.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "platform/events.h"
#include "platform/events_internal.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/graphics/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "support/named_pipe_trap.h"
#include "support/outside_folder.h"
#include "support/report_test_support.h"
#include "support/screen_globals.h"

namespace {

class SystemKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetInputState(g_inputState);
        g_gameSettings.settingBytes.assign(35, 0);
        g_sceneControl.g_sceneState = 1;
        g_resetRequested = false;
        g_isTestPlay = 0;
    }
    void TearDown() override {
        g_gameSettings.settingBytes.assign(35, 0);
        g_resetRequested = false;
    }
    SavedScreenGlobals screenGlobals;
    void press(int fKey) {
        g_inputState.fKeyPressed[fKey] = true;
        updateSystemKeys(false);
        g_inputState.fKeyPressed[fKey] = false;
    }
    // A 64 x 48 screen with screenshots allowed (by "Game.ini" and by the game's settings).
    void startScreenshots() {
        ASSERT_EQ(platform::startUp(), 0);
        platform::injectWindowActive(true);
        ASSERT_TRUE(platform::startGraphics(64, 48));
        g_screenWidth = 64;
        g_screenHeight = 48;
        g_screenScale = 1;
        g_screenShotFlag = 1;
        g_gameSettings.settingBytes[27] = 1;
    }
    // Ends a case of the held-key tests: the notice wait put back, no reset left pending, the screen gone.
    void stopHeldKeyScreenshots(ScreenshotNoticeWait noticeWait) {
        setScreenshotNoticeWait(noticeWait);
        g_f12ResetFlag = 0;
        g_resetRequested = false;
        g_sceneControl.g_sceneState = 1;
        platform::stopGraphics();
        platform::shutDown();
    }
};

TEST_F(SystemKeysTest, FrameSkipCyclesOnlyWhenTheGameAllowsIt) {
    g_frameSkipSetting = 0;
    press(5);
    EXPECT_EQ(g_frameSkipSetting, 0);  // setting byte 23 off: nothing

    g_gameSettings.settingBytes[23] = 1;
    const struct {
        int index;
        float factor;
    } expected[] = {{1, 0.5f}, {2, 0.25f}, {0, 1.0f}};
    for (const auto& step : expected) {
        press(5);
        EXPECT_EQ(g_frameSkipSetting, step.index);
        EXPECT_EQ(g_gameSystemState.frameSkipMode, step.index);
        EXPECT_EQ(g_gameSystemState.frameSkipFactor, step.factor);
    }
}

TEST_F(SystemKeysTest, InformationDisplaySteps) {
    g_gameSettings.settingBytes[24] = 1;
    const struct {
        int start;
        std::vector<int> after;
    } cases[] = {{1, {0, 1, 0}}, {-10, {-1, 0, 1}}};
    for (const auto& c : cases) {
        g_sceneControl.g_infoDisplayMode = c.start;
        for (int value : c.after) {
            press(8);
            EXPECT_EQ(g_sceneControl.g_infoDisplayMode, value) << "from " << c.start;
        }
    }
}

TEST_F(SystemKeysTest, F12ResetsWhenBothSwitchesAllowIt) {
    TempGameFolder folder;
    ReportCapture capture;
    ASSERT_TRUE(platform::startGraphics(32, 32));
    folder.writeImage("a.png", 8, 8);
    ASSERT_TRUE(loadCachedGraphic(1, 1, 0, "a.png"));

    g_f12ResetFlag = 1;
    press(12);  // setting byte 26 off
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);
    g_gameSettings.settingBytes[26] = 1;
    g_f12ResetFlag = 0;
    press(12);  // "F12_Reset" off
    EXPECT_EQ(g_sceneControl.g_sceneState, 1);

    g_f12ResetFlag = 1;
    g_resetCause = 0;
    press(12);
    EXPECT_EQ(g_sceneControl.g_sceneState, 0);
    EXPECT_TRUE(g_resetRequested);
    EXPECT_EQ(g_resetCause, 1);
    EXPECT_TRUE(g_imageCache.entries.empty());
    platform::stopGraphics();
}

TEST_F(SystemKeysTest, KeysReachTheServicesOfTheOtherSubsystems) {
    std::vector<std::string> calls;
    FrameStepServices& s = frameStepServices();
    s.copyHoveredText = [&] { calls.push_back("copy"); };
    s.reloadGameData = [&] { calls.push_back("reloadData"); };
    s.clearPictures = [&] { calls.push_back("pictures"); };
    g_selectedTextToClipboardF2 = 0;
    g_f12ResetFlag = 1;
    g_gameSettings.settingBytes[26] = 1;
    const struct {
        int fKey;
        int testPlay;
        bool shift;
        int clipboardF2;
        std::vector<std::string> calls;
        bool reset;
    } cases[] = {
        {2, 0, false, 0, {}, false},
        {2, 0, false, 1, {"copy"}, false},
        {11, 1, false, 0, {"reloadData"}, true},  // test play: F11 alone reloads the data
        {11, 1, true, 0, {}, false},              // Shift+F11 switches the window mode instead
        {11, 0, false, 0, {}, false},             // outside test play, setting byte 25 off
        {12, 0, false, 0, {"pictures"}, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        g_resetRequested = false;
        g_testPlayRefreshRequested = 0;
        g_sceneControl.g_sceneState = 1;
        g_isTestPlay = c.testPlay;
        g_selectedTextToClipboardF2 = c.clipboardF2;
        g_inputState.shiftHeld = c.shift;
        press(c.fKey);
        EXPECT_EQ(calls, c.calls) << "F" << c.fKey << " test play " << c.testPlay << " shift " << c.shift;
        EXPECT_EQ(g_resetRequested, c.reset) << "F" << c.fKey;
        if (c.fKey == 11) {
            EXPECT_EQ(g_testPlayRefreshRequested, c.reset ? 1 : 0);
        }
    }
    g_inputState.shiftHeld = false;
    g_selectedTextToClipboardF2 = 0;
    resetFrameStepServices();
}

TEST_F(SystemKeysTest, GraphicsRestoreReloadsEveryOwnersImages) {
    std::vector<std::string> calls;
    FrameStepServices& s = frameStepServices();
    s.reloadWindowImages = [&] { calls.push_back("windows"); };
    s.reloadPictureImages = [&](int mode) { calls.push_back("pictures" + std::to_string(mode)); };
    g_sceneControl.reloadRequest = 0;
    onGraphicsRestored();
    EXPECT_EQ(calls, (std::vector<std::string>{"windows", "pictures0"}));
    EXPECT_EQ(g_sceneControl.reloadRequest, 1);  // the frame step reloads the map view

    calls.clear();
    g_sceneControl.reloadRequest = 0;
    reloadGraphicsAfterModeSwitch();
    EXPECT_EQ(calls, (std::vector<std::string>{"windows", "pictures1"}));
    EXPECT_EQ(g_sceneControl.reloadRequest, 1);
    resetFrameStepServices();
}

// A graphics restore leaves the game folder's place alone: the path and the descriptor that other
// threads (the download worker, the debug log's writer) use stay as they are, nothing is opened again,
// and the current folder is left where it was (never made the game folder).
TEST_F(SystemKeysTest, GraphicsRestoresKeepTheGameFoldersPlace) {
    const std::string* const folder = &platform::gameFolder();
    const std::string kept = *folder;
    const int descriptor = platform::gameFolderDescriptor();
    const std::string startedIn = platform::currentFolder();
    for (int restore = 0; restore < 24; ++restore) {
        if (restore % 2 == 0) {
            onGraphicsRestored();
        } else {
            reloadGraphicsAfterModeSwitch();
        }
        EXPECT_EQ(platform::currentFolder(), startedIn);
    }
    EXPECT_EQ(&platform::gameFolder(), folder);
    EXPECT_EQ(platform::gameFolder(), kept);
    EXPECT_EQ(platform::gameFolderDescriptor(), descriptor);
    resetFrameStepServices();
}

TEST(WindowSizeStep, StepsThroughWholeSizesThenMaximisesThenBack) {
    // A 640 x 480 game on a 1920 x 1080 desktop: 1x, 2x, maximised (3.01 x 480 > 1080), 1x.
    double rate = 1.0;
    bool maximized = false;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        WindowSizeDecision d = decideWindowSizeStep(rate, maximized, 1920, 1080, 640, 480);
        if (d.step == WindowSizeStep::Maximize) {
            maximized = true;
            seen.push_back("max");
        } else {
            maximized = false;
            rate = d.rate;
            seen.push_back(std::to_string(static_cast<int>(rate)));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "max", "1", "2"}));
}

TEST(Screenshot, FileName) {
    platform::CalendarTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = 7;
    t.minute = 8;
    t.second = 9;
    EXPECT_EQ(screenshotFileName(t), "ScreenShot_2024_0305_07_08_09.png");
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    EXPECT_EQ(screenshotFileName(t), "ScreenShot_2024_1231_23_08_09.png");
    // A name taken gives the next, numbered before ".png".
    EXPECT_EQ(numberedScreenshotName(screenshotFileName(t), 1), "ScreenShot_2024_1231_23_08_09.png");
    EXPECT_EQ(numberedScreenshotName(screenshotFileName(t), 2), "ScreenShot_2024_1231_23_08_09_2.png");
    EXPECT_EQ(numberedScreenshotName(screenshotFileName(t), 13), "ScreenShot_2024_1231_23_08_09_13.png");
}

int s_noticeWaits = 0;
bool endNotice() {
    ++s_noticeWaits;
    return true;
}

TEST_F(SystemKeysTest, ScreenshotGoesIntoTheGameFolder) {
    TempGameFolder folder;
    ASSERT_NO_FATAL_FAILURE(startScreenshots());
    ScreenshotNoticeWait before = setScreenshotNoticeWait(endNotice);
    s_noticeWaits = 0;

    g_inputState.screenshotKeysHeld = true;
    updateSystemKeys(false);
    g_inputState.screenshotKeysHeld = false;
    updateSystemKeys(false);  // the key let go: the next press takes the next screenshot
    setScreenshotNoticeWait(before);

    EXPECT_EQ(s_noticeWaits, 1);
    int shots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("ScreenShot_", 0) == 0 &&
            name.size() == std::string("ScreenShot_2024_0305_07_08_09.png").size()) {
            ++shots;
        }
    }
    EXPECT_EQ(shots, 1);

    // A game folder that is gone: the screenshot fails, and says so, without stopping anything.
    setScreenshotNoticeWait(endNotice);
    std::filesystem::remove_all(folder.path());
    EXPECT_FALSE(takeScreenshot());
    EXPECT_EQ(s_noticeWaits, 2);
    setScreenshotNoticeWait(before);
    platform::stopGraphics();
    platform::shutDown();
}

// The names the screenshot may take from a second ago to two minutes on, as it forms them from the
// local time: a test can put something in the way at each of them.
std::vector<std::string> comingScreenshotNames() {
    std::vector<std::string> names;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 120; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        platform::CalendarTime time;
        time.year = local.tm_year + 1900;
        time.month = local.tm_mon + 1;
        time.day = local.tm_mday;
        time.hour = local.tm_hour;
        time.minute = local.tm_min;
        time.second = local.tm_sec;
        names.push_back(screenshotFileName(time));
    }
    return names;
}

// Two screenshots within one second, in a game folder that holds, at every name a screenshot may take
// for the next two minutes, a link to a file outside, and at every name numbered 2 a named pipe: each
// screenshot takes the next free name ("..._3.png", or "..._4.png" after the other in its second), so
// both are kept; nothing outside is written, no pipe holds the game in open(), and nothing is replaced.
TEST_F(SystemKeysTest, ScreenshotsTakeTheNextFreeNameAndReplaceNothing) {
    TempGameFolder folder;
    OutsideFolder outsideFolder;
    ASSERT_TRUE(outsideFolder.made());
    const std::string outside = outsideFolder.untouchedFile("target.png");
    const std::vector<std::string> names = comingScreenshotNames();
    std::vector<std::string> pipes;
    for (const std::string& name : names) {
        std::filesystem::create_symlink(outside, folder.path() + name);
        pipes.push_back(folder.path() + numberedScreenshotName(name, 2));
    }
    NamedPipeTrap trap(pipes);
    ASSERT_TRUE(trap.made());
    ASSERT_NO_FATAL_FAILURE(startScreenshots());
    ScreenshotNoticeWait before = setScreenshotNoticeWait(endNotice);
    s_noticeWaits = 0;

    trap.arm(60000);
    for (int press = 0; press < 2; ++press) {
        g_inputState.screenshotKeysHeld = true;
        updateSystemKeys(false);
        g_inputState.screenshotKeysHeld = false;
        updateSystemKeys(false);  // the key let go: the next press takes the next screenshot
    }
    trap.disarm();
    EXPECT_FALSE(trap.hadToStepIn()) << "a screenshot blocked opening a named pipe";
    EXPECT_EQ(s_noticeWaits, 2);
    std::vector<std::string> shots;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.is_regular_file() && !entry.is_symlink()) shots.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(shots.size(), 2u);
    for (const std::string& shot : shots) {
        const bool numbered = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return shot == numberedScreenshotName(name, 3) || shot == numberedScreenshotName(name, 4);
        });
        EXPECT_TRUE(numbered) << shot;
    }
    EXPECT_TRUE(outsideFolder.stillUntouched("target.png"));
    EXPECT_TRUE(trap.stillPipes());

    setScreenshotNoticeWait(before);
    platform::stopGraphics();
    platform::shutDown();
}

// Print Screen held with F12 or F11, with the real notice and the keys as the keyboard reports them.
// The notice sees F12 or F11 held and runs the system keys once more; that run, and the frames after it
// while the keys stay down, take no second screenshot: one notice in all, none inside another. Let go
// and pressed again, Print Screen takes the next one. A runaway is cut off after a few notices (the
// keys let go) so that the test fails instead of filling the stack.
int s_notices = 0;
ScreenshotNoticeWait s_realNoticeWait = nullptr;
bool countedRealNotice() {
    if (++s_notices > 3) {
        platform::injectKey(platform::ScanPrintScreen, false);
        return true;
    }
    return s_realNoticeWait();
}

TEST_F(SystemKeysTest, PrintScreenHeldWithF12OrF11TakesOneScreenshotPerPress) {
    const struct {
        int scan;
        int resetAllowed;
    } cases[] = {{platform::ScanF12, 1}, {platform::ScanF11, 0}};
    for (const auto& c : cases) {
        TempGameFolder folder;
        ReportCapture capture;
        ASSERT_NO_FATAL_FAILURE(startScreenshots());
        g_f12ResetFlag = c.resetAllowed;
        g_gameSettings.settingBytes[26] = static_cast<uint8_t>(c.resetAllowed);
        s_realNoticeWait = setScreenshotNoticeWait(countedRealNotice);
        s_notices = 0;
        auto frame = [] {
            updateInput(g_inputState);
            updateSystemKeys(false);
        };
        platform::injectKey(c.scan, true);
        platform::injectKey(platform::ScanPrintScreen, true);
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(s_notices, 1) << "scan " << c.scan;
        if (c.resetAllowed) {
            EXPECT_TRUE(g_resetRequested);  // F12's own press resets
        }

        platform::injectKey(platform::ScanPrintScreen, false);
        frame();
        platform::injectKey(platform::ScanPrintScreen, true);
        frame();
        frame();
        EXPECT_EQ(s_notices, 2) << "scan " << c.scan;

        platform::injectKey(platform::ScanPrintScreen, false);
        platform::injectKey(c.scan, false);
        frame();
        stopHeldKeyScreenshots(s_realNoticeWait);
    }
}

// F12 pressed while the notice shows resets the game through the notice's run of the system keys; a
// quit request (SIGTERM, SIGINT, the window's close box) ends the notice at once instead, F12 held or
// not, without that run, and stays for the frame loop.
TEST_F(SystemKeysTest, AQuitRequestEndsTheScreenshotNotice) {
    const struct {
        bool quit, f12, reset;
    } cases[] = {{false, true, true}, {true, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        TempGameFolder folder;
        ReportCapture capture;
        ASSERT_NO_FATAL_FAILURE(startScreenshots());
        g_f12ResetFlag = 1;
        g_gameSettings.settingBytes[26] = 1;
        s_realNoticeWait = setScreenshotNoticeWait(countedRealNotice);
        s_notices = 0;
        platform::injectKey(platform::ScanPrintScreen, true);
        updateInput(g_inputState);
        // Down after the frame's input was read: the notice's own poll sees F12's press.
        if (c.f12) platform::injectKey(platform::ScanF12, true);
        if (c.quit) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            ASSERT_EQ(SDL_PushEvent(&quit), 1);
        }
        updateSystemKeys(false);
        EXPECT_EQ(s_notices, 1) << "quit " << c.quit << " F12 " << c.f12;
        EXPECT_EQ(g_resetRequested, c.reset) << "quit " << c.quit << " F12 " << c.f12;
        EXPECT_EQ(platform::processMessages(), c.quit ? -1 : 0);

        platform::injectKey(platform::ScanPrintScreen, false);
        platform::injectKey(platform::ScanF12, false);
        updateInput(g_inputState);
        updateSystemKeys(false);
        stopHeldKeyScreenshots(s_realNoticeWait);
        // The quit this test asked for is not left for the tests after it.
        platform::detail::resetEventState();
    }
}

TEST_F(SystemKeysTest, ResetSystemRequestsKeepsThePointer) {
    g_inputState.mouseX = 17;
    g_inputState.mouseY = 23;
    g_inputState.keyEnabled[5] = 0;
    g_inputState.forcedKeys[9] = 1;
    g_inputState.wheel = 3;
    g_inputState.povLastCardinal = 4;
    resetSystemRequests();
    EXPECT_EQ(g_inputState.mouseX, 17);
    EXPECT_EQ(g_inputState.mouseY, 23);
    EXPECT_EQ(g_inputState.keyEnabled[5], 1);
    EXPECT_EQ(g_inputState.forcedKeys[9], 0);
    EXPECT_EQ(g_inputState.wheel, 0);
    EXPECT_EQ(g_inputState.povLastCardinal, -1);
    EXPECT_EQ(g_inputState.forcedMouseX, ForcedNone);
}

}  // namespace

namespace {

ReportInput f12Held() {
    ReportInput input;
    input.f12Held = true;
    return input;
}

TEST_F(SystemKeysTest, F12DuringAnErrorReportResetsTheGame) {
    TempGameFolder folder;
    ReportCapture capture;
    g_gameSettings.settingBytes[26] = 1;
    g_f12ResetFlag = 1;
    errorReportLinks().pollInput = f12Held;
    g_inputState.fKeyPressed[12] = true;
    showErrorReport(false, "a", "b", "c");
    g_inputState.fKeyPressed[12] = false;
    EXPECT_EQ(g_sceneControl.g_sceneState, 0);
    EXPECT_TRUE(g_resetRequested);
}

}  // namespace
