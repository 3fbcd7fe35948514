/*
 * Acts on the function and screenshot keys for one frame: updateSystemKeys reads g_inputState,
 * which must be up to date, and changes settings, opens debug screens, resizes the window or
 * raises g_resetRequested for the main program. Screen mode switches and graphics restoration end
 * in rebuildGraphics, which leaves the map view to the next frame step. takeScreenshot polls input
 * in a loop of its own and can call updateSystemKeys again, so the two share flags that stop a
 * held key from taking another picture. Frame step services are optional hooks, tested before use.
 */
#include "app/system_keys.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/debug_screens.h"
#include "app/debug_window.h"
#include "app/error_report.h"
#include "app/frame_step_services.h"
#include "app/game_ini.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "data/game_settings.h"
#include "data/image_cache.h"
#include "net/download_job.h"
#include "picture/mask_history.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/input.h"
#include "platform/window.h"
#include "runner/runner_links.h"
#include "state/game_system_state.h"
#include "state/scene_control.h"
#include "text/font_cache.h"
#include "text/text_icons.h"
#include "uitext/ui_text.h"

// Becomes 1 when the Windows key is pressed and goes back to 0 once a full-screen window is active
// again and its graphics have been rebuilt.
int g_windowRestorePending = 0;
// Raised together with g_resetRequested, to tell a data refresh from an ordinary reset.
int g_testPlayRefreshRequested = 0;

namespace {

constexpr int WindowStyleNormal = 7;
constexpr int WindowStylePopup = 2;

// An index past the end of the setting bytes counts as off, so a short settings list disables the
// key.
bool settingOn(size_t index) {
    const auto& bytes = g_gameSettings.settingBytes;
    return index < bytes.size() && bytes[index] != 0;
}

bool pressed(int fKey) {
    return g_inputState.fKeyPressed[fKey];
}

void setWindowStyle(int style) {
    platform::setWindowBorderless(style == WindowStylePopup);
}

void showCursorBySwitch() {
    platform::setCursorVisible(g_gameSystemState.mouseCursorVisible != 0);
}

void clampWindowTop() {
    int x = 0, y = 0;
    platform::getWindowPosition(x, y);
    if (y < 0) platform::setWindowPosition(x, 0);
}

// Restores the window at the given whole size rate: the rate is set slightly above first so that the
// window is resized even when the rate is unchanged.
void restoreWindowAtRate(double rate) {
    platform::restoreWindow();
    setWindowStyle(WindowStyleNormal);
    platform::setWindowSizeRate(rate + 0.001);
    setWindowStyle(WindowStyleNormal);
    platform::setWindowSizeRate(rate);
    clampWindowTop();
}

void maximizeBorderless() {
    setWindowStyle(WindowStylePopup);
    platform::maximizeWindow();
}

// Steps through whole size rates, then borderless maximized, then back to rate 1. In full screen
// there is nothing to step, so the rate is simply set to 1.
void stepWindowSize() {
    if (g_isWindowed != 1) {
        platform::setWindowSizeRate(1.0);
        clampWindowTop();
        return;
    }
    int desktopWidth = 0, desktopHeight = 0;
    platform::displaySize(0, desktopWidth, desktopHeight);
    WindowSizeDecision decision =
        decideWindowSizeStep(platform::windowSizeRate(), platform::isWindowMaximized(), desktopWidth,
                             desktopHeight, g_screenWidth, g_screenHeight);
    if (decision.step == WindowSizeStep::Maximize) {
        maximizeBorderless();
    } else {
        restoreWindowAtRate(decision.rate);
    }
    showCursorBySwitch();
}

// Leaves real full screen for a window at rate 1. From then on it alternates between that window
// and a borderless maximized one, which still counts as windowed, so g_isWindowed stays 1.
void switchWindowMode() {
    if (g_isWindowed <= 0) {
        platform::setWindowMode(true);
        platform::setDrawTarget(platform::backScreen());
        reloadGraphicsAfterModeSwitch();
        showCursorBySwitch();
        restoreWindowAtRate(1.0);
        g_isWindowed = 1;
    } else if (platform::isWindowMaximized()) {
        restoreWindowAtRate(1.0);
        g_isWindowed = 1;
    } else {
        maximizeBorderless();
        g_isWindowed = 1;
    }
}

// Rounds down to a whole number of game pixels: 641 at scale 2 gives 640. A scale of 0 or less
// returns the full width.
int drawnWidth() {
    return g_screenScale > 0 ? g_screenWidth / g_screenScale * g_screenScale : g_screenWidth;
}
int drawnHeight() {
    return g_screenScale > 0 ? g_screenHeight / g_screenScale * g_screenScale : g_screenHeight;
}

// Puts the notice on screen first, because the reload that follows holds up the frame. The reset
// is requested after the new data is in, so the restarted game uses it.
void refreshTestPlayData() {
    platform::setBlendMode(1, 180);
    platform::setDefaultFontSize(10);
    platform::drawBox(0, 0, drawnWidth(), drawnHeight(), 0x000000, true);
    platform::setBlendMode(1, 255);
    const char16_t* lines[] = {
        (u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで"
         u"全画面化です！）"),
        u"・マップファイル",
        u"・タイルセット設定",
        u"・ユーザデータベース・システムデータベース",
        u"・コモンイベント",
        u"以上のファイルを最新版に更新しています。",
        u"※可変データベースは更新されませんのでご注意下さい。",
    };
    const int ys[] = {150, 168, 186, 204, 222, 249, 294};
    for (int i = 0; i < 7; ++i) platform::drawString(50, ys[i], translateUiText(lines[i]), 0xC8C8FF);
    platform::presentBackScreen(platform::isSmoothScaling());
    if (frameStepServices().reloadGameData) frameStepServices().reloadGameData();
    g_downloadJob.abort();
    g_resetRequested = true;
    g_testPlayRefreshRequested = 1;
    // The notice changed the default font size to 10, so the game's own size is put back when one
    // is set.
    if (g_gameSystemState.defaultFontSize > 0)
        platform::setDefaultFontSize(g_gameSystemState.defaultFontSize);
}

// Shows a black screen before the images and fonts behind the old picture are released. The text
// icons are loaded again after the cache is emptied. The reset itself is left to the code that
// reads g_resetRequested.
void resetGame() {
    g_resetCause = 1;
    platform::drawBox(0, 0, drawnWidth(), drawnHeight(), 0x000000, true);
    platform::presentBackScreen(platform::isSmoothScaling());
    g_downloadJob.abort();
    releaseCachedGraphics();
    g_fontCache.clear();
    if (frameStepServices().clearPictures) frameStepServices().clearPictures();
    loadTextIcons();
    g_sceneControl.g_sceneState = 0;
    g_resetRequested = true;
}

// A quit request (SIGTERM, SIGINT, the window's close box) ends the notice at once, held keys or not,
// and leaves the system keys alone: the frame loop then quits.
bool waitForNoticeByInput() {
    for (;;) {
        if (platform::quitRequested()) return true;
        // False tells takeScreenshot to run the system keys for the held F11 or F12. This is
        // tested before the ordinary buttons, so it wins when both are down.
        if (g_inputState.fKeyHeld[11] || g_inputState.fKeyHeld[12]) return false;
        if (g_inputState.buttonsPressed[ButtonDecide] || g_inputState.escPressed ||
            g_inputState.mouseClicked[MouseIndexLeft] || g_inputState.mouseClicked[MouseIndexRight]) {
            return true;
        }
        // A negative result means that waiting failed, which ends the notice instead of spinning
        // here.
        if (platform::waitMilliseconds(16) < 0) return true;
        // Messages are handled before the input is read, so the next round tests fresh key states
        // and sees a quit request.
        platform::processMessages();
        updateInput(g_inputState);
    }
}

ScreenshotNoticeWait s_noticeWait = waitForNoticeByInput;

// The numbered names a screenshot may take within one second, the first without a number.
constexpr int kMostScreenshotsASecond = 999;

// One screenshot per press of Print Screen (or Scroll Lock or Pause). The notice polls the input
// itself, and F11 or F12 held during it runs the system keys once more, with Print Screen likely still
// held: that run, and every frame after it while the key stays down, takes no second screenshot.
bool s_screenshotKeyDown = false;  // the keys were down at the last look of the system keys
bool s_noticeShowing = false;      // a screenshot's notice is showing

}  // namespace

// Copies the screen before the notice is drawn over it, so the notice is not in the picture. The
// result says whether the file was written, not how the notice ended.
bool takeScreenshot() {
    std::string caption = platform::windowCaption();
    platform::setWindowCaption(translateUiText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
    std::string name = screenshotFileName(platform::localCalendarTime());

    int width = g_screenWidth, height = g_screenHeight;
    int copy = platform::makeImage(width, height, false);
    // Written whole before it takes its name (a full disk leaves no empty picture), and never in place
    // of anything: a name taken (by the screenshot a moment before in the same second, a link, a named
    // pipe) gives the next, "..._2.png", "..._3.png" and so on, each tried once without looking at the
    // rest of the folder.
    std::string png, written;
    const auto numbered = [&](int attempt) {
        // Attempt 0 gives the plain name, attempt 1 the suffix _2 and attempt 998 the suffix _999.
        // After that the empty string says that no names are left.
        return attempt < kMostScreenshotsASecond ? numberedScreenshotName(name, attempt + 1) : std::string();
    };
    // A failed step skips the ones after it, so nothing is written from a missing or incomplete
    // copy.
    bool saved = copy != -1 && platform::copyScreenToImage(0, 0, width, height, copy) &&
                 platform::encodeImagePng(copy, png) &&
                 platform::writeNewFileInGameFolder("", numbered, png, written);
    platform::deleteImage(copy);
    // The name written may carry a number, and the notice must show the real one. After a failure
    // the planned name is shown.
    if (saved) name = written;

    int font = platform::createFont(platform::defaultFontFace(), 12, platform::defaultFontThickness(),
                                    platform::defaultFontType(), 0);
    // A screenshot that could not be written says so instead of claiming success.
    std::string first = saved ? translateUiText(u"スクリーンショットを撮影しました")
                              : translateUiText(u"【アクセスエラー】ファイルにアクセスできませんでした。 ");
    int scale = g_screenScale > 0 ? g_screenScale : 1;
    int h = height / scale;
    platform::setBlendMode(1, 180);
    // The band covers the middle fifth of the height. With 480 pixels at scale 2, h is 240 and the
    // band runs from 192 to 288.
    platform::drawBox(0, static_cast<int>(h * 0.4 * scale), width / scale * scale,
                      static_cast<int>(h * 0.6 * scale), 0x005A00, true);
    platform::setBlendMode(0, 255);
    int d = 0;
    // Lifts both lines by 10 game pixels for 16-pixel tiles. In the example above they land at 208
    // and 232, inside the band.
    if (g_tileSize == 16 && scale == 1) d = -10;
    if (g_tileSize == 16 && scale == 2) d = -20;
    int centre = width / scale / 2 * scale;
    platform::drawFontString(centre - platform::fontStringWidth(font, first) / 2,
                             d + static_cast<int>(h / 2.1) * scale, first, 0xFFFFFF, font);
    platform::drawFontString(centre - platform::fontStringWidth(font, name) / 2,
                             d + static_cast<int>(h / 1.9) * scale, name, 0xFFFFFF, font);
    platform::deleteFont(font);
    platform::presentBackScreen(platform::isSmoothScaling());
    platform::processMessages();
    // The wait tests the input before it polls for the first time, so the state is renewed here.
    updateInput(g_inputState);

    s_noticeShowing = true;
    bool ended = s_noticeWait();
    platform::setWindowCaption(caption);
    // Runs the system keys for the F11 or F12 that ended the wait, unless the game is quitting.
    // s_noticeShowing is still set, so this nested run cannot start another screenshot.
    if (!ended && !platform::quitRequested()) updateSystemKeys(false);
    s_noticeShowing = false;
    return saved;
}

// Month to second are padded to two digits, so names from different seconds of one year sort in
// time order.
std::string screenshotFileName(const platform::CalendarTime& t) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

// Puts the number before the last four characters, taken as the extension: "a.png" with 2 becomes
// "a_2.png". Numbers below 2 leave the name alone, and a name shorter than four characters gets
// the number at its end.
std::string numberedScreenshotName(const std::string& name, int number) {
    if (number < 2) return name;
    const size_t extension = name.size() >= 4 ? name.size() - 4 : name.size();
    return name.substr(0, extension) + "_" + std::to_string(number) + name.substr(extension);
}

WindowSizeDecision decideWindowSizeStep(double currentRate, bool maximized, int desktopWidth,
                                        int desktopHeight, int drawnWidthPixels, int drawnHeightPixels) {
    if (maximized) return {WindowSizeStep::BackToOne, 1.0};
    // The small addition keeps a rate such as 1.999 from being cut down to 1.
    int k = static_cast<int>(currentRate + 0.01);
    // The next rate must fit with a little to spare. A 640 by 480 screen on a 1920 by 1080 desktop
    // goes from 1 to 2, since 1286.4 by 964.8 fits. From 2 it maximizes, because 3.01 times 640 is
    // 1926.4.
    if (desktopWidth < drawnWidthPixels * (k + 1.01) || desktopHeight < drawnHeightPixels * (k + 1.01)) {
        return {WindowSizeStep::Maximize, currentRate};
    }
    return {WindowSizeStep::NextRate, static_cast<double>(k + 1)};
}

// Returns the wait in use before, so a caller can put it back later. Null selects the input loop
// again, so the pointer is never null when takeScreenshot calls it.
ScreenshotNoticeWait setScreenshotNoticeWait(ScreenshotNoticeWait wait) {
    ScreenshotNoticeWait before = s_noticeWait;
    s_noticeWait = wait != nullptr ? wait : waitForNoticeByInput;
    return before;
}

void updateSystemKeys(bool) {
    InputState& in = g_inputState;
    if (pressed(2) && g_selectedTextToClipboardF2 == 1 && frameStepServices().copyHoveredText)
        frameStepServices().copyHoveredText();
    if (pressed(3) && g_isTestPlay) {
        if (g_debugWindowOpen != 0) {
            g_debugWindowOpen = 0;
            destroyDebugWindow();
        } else {
            createDebugWindow();
        }
    }
    if (pressed(4) && settingOn(22)) {
        stepWindowSize();
        g_sceneControl.clipMouseToWindow(-1);
    }
    if (pressed(5) && settingOn(23)) {
        // Cycles through 0, 1 and 2. A negative stored setting can leave a negative remainder,
        // which is turned into 0. The mode and its factor in the game-system state are updated
        // along with it.
        int index = (g_frameSkipSetting + 1) % 3;
        if (index < 0) index = 0;
        g_frameSkipSetting = index;
        g_gameSystemState.frameSkipMode = index;
        g_gameSystemState.frameSkipFactor = frameSkipFactorForMode(index);
    }
    if (pressed(8) && settingOn(24)) {
        int32_t& mode = g_sceneControl.g_infoDisplayMode;
        mode = (mode + 1) % 2;
    }
    if (pressed(7) && g_isTestPlay) showDebugPictureScreen();
    // This test and the next are independent, so in test play one F9 press can switch the mouse
    // clip and also open the variable screen.
    if (pressed(9) && g_sceneControl.mouseClipEnabled != 0) {
        g_sceneControl.clipMouseToWindow(1 - g_sceneControl.mouseClipSetting);
        g_sceneControl.g_infoDisplayMode = -10;
    }
    if (pressed(9) && g_isTestPlay) showDebugVariableScreen(true);
    if (pressed(11)) {
        // In test play F11 needs Shift to switch the window mode and refreshes the data without
        // it. Otherwise setting 25 alone decides.
        if (g_isTestPlay ? in.shiftHeld : settingOn(25)) {
            switchWindowMode();
        } else if (g_isTestPlay) {
            refreshTestPlayData();
        }
    }
    if (pressed(12) && g_f12ResetFlag != 0 && settingOn(26)) resetGame();

    // Waits until the window is active again before rebuilding, and applies to full screen alone.
    if (g_windowRestorePending == 1 && platform::isWindowActive() && g_isWindowed == 0) {
        platform::setWindowSizeRate(1.0);
        reloadGraphicsAfterModeSwitch();
        showCursorBySwitch();
        g_windowRestorePending = 0;
    }
    // Set after the check above, so the rebuild starts on a later run at the earliest.
    if (in.winKeyPressed) g_windowRestorePending = 1;

    const bool printScreenDown =
        platform::isKeyDown(platform::ScanPrintScreen) && in.keyEnabled[platform::ScanPrintScreen];
    const bool screenshotKeyDown = in.screenshotKeysHeld || printScreenDown;
    const bool newPress = screenshotKeyDown && !s_screenshotKeyDown;
    // Stored before takeScreenshot runs, because that can enter this function again. It is also
    // stored when no picture is taken, so a key held since the window was inactive does not fire
    // once it becomes active.
    s_screenshotKeyDown = screenshotKeyDown;
    if (newPress && !s_noticeShowing && platform::isWindowActive() && g_screenShotFlag != 0 &&
        settingOn(27)) {
        takeScreenshot();
    }
}

// Returns held, forced and analogue input to rest and enables all keys, buttons and devices.
// s_screenshotKeyDown is left alone, so a screenshot key held across a reset is not a new press.
void resetSystemRequests() {
    InputState& s = g_inputState;
    s.wheel = s.mouseDX = s.mouseDY = s.prevMouseX = s.prevMouseY = 0;
    s.decideRepeat = s.cancelRepeat = s.decideHeldFrames = s.cancelHeldFrames = 0;
    s.padButtons = 0;
    s.axisUp = s.axisDown = s.axisLeft = s.axisRight = false;
    std::fill(std::begin(s.keys), std::end(s.keys), 0);
    std::fill(std::begin(s.prevKeys), std::end(s.prevKeys), 0);
    s.screenshotKeysHeld = s.screenshotKeysPressed = s.escHeld = s.escPressed = false;
    std::fill(std::begin(s.forcedButtons), std::end(s.forcedButtons), false);
    std::fill(std::begin(s.forcedKeys), std::end(s.forcedKeys), 0);
    std::fill(std::begin(s.forcedMouse), std::end(s.forcedMouse), false);
    s.forcedWheelSet = false;
    // Zero is a possible mouse position, so the absence of a forced value needs its own marker.
    s.forcedMouseX = s.forcedMouseY = s.forcedWheel = ForcedNone;
    std::fill(std::begin(s.keyEnabled), std::end(s.keyEnabled), 1);
    std::fill(std::begin(s.buttonEnabled), std::end(s.buttonEnabled), true);
    std::fill(std::begin(s.playerEnabled), std::end(s.playerEnabled), true);
    s.mouseEnabled = s.padEnabled = true;
    s.povTrusted = true;
    s.povRaw = s.povLastCardinal = s.povDirection = -1;
    s.stickX = s.stickY = s.stickRx = s.stickRy = s.stickZ = 0;
}

namespace {

// Renews window images and cached graphics before the pictures, then makes the screen buffers and
// the mask history again. The mode is passed on to the cache and the picture hook, 0 after a
// restore and 1 after a mode switch.
void rebuildGraphics(int mode) {
    FrameStepServices& s = frameStepServices();
    if (s.reloadWindowImages) s.reloadWindowImages();
    reloadCachedGraphics(mode);
    loadTextIcons();
    if (s.reloadPictureImages) s.reloadPictureImages(mode);
    g_sceneControl.makeScreenBuffers();
    g_sceneControl.setTransitionImage(-2, 0, false);
    g_maskHistory.rebuild();
    // The frame step reloads the map view's images at its next run.
    g_sceneControl.reloadRequest = 1;
}

}  // namespace

void onGraphicsRestored() {
    rebuildGraphics(0);
}

void reloadGraphicsAfterModeSwitch() {
    rebuildGraphics(1);
}
