/*
 * Carries window requests to the platform layer and keeps g_isWindowed in step with the screen
 * mode. Magnification is a rate relative to the drawn screen, handled here as a whole percentage.
 * A mode switch sets the draw target again, and crossing between full screen and a window reloads
 * the graphics.
 */
#include "state/window_values.h"

#include <algorithm>

#include "base/main_globals.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"
#include "state/system_value_links.h"

namespace {

// Switches the window mode; drawing then goes to the back screen again.
void enterWindowMode(bool windowed) {
    platform::setWindowMode(windowed);
    platform::setDrawTarget(platform::backScreen());
}

// A normal window with title bar and frame, sized to rate times the drawn screen.
void sizeNormalWindow(double rate) {
    platform::setWindowBorderless(false);
    platform::setWindowSizeRate(rate);
}

}  // namespace

void requestWindowClientSize(int width, int height) {
    platform::setWindowClientSize(width, height);
}

bool windowIsActive() {
    return platform::isWindowActive();
}

void applyMousePointerSetting(bool gameWantsPointer) {
    platform::setCursorVisible(windowIsActive() ? gameWantsPointer : true);
}

int windowMagnificationPercent() {
    // The small addition keeps truncation from losing a percent: a rate of 0.29 times 100 can come
    // out just under 29 and would read as 28.
    return static_cast<int>((platform::windowSizeRate() + 0.001) * 100);
}

void setWindowMagnificationPercent(int percent) {
    int m = std::max(25, percent);
    // Never larger than the display the window is on; that limit may lie below 25 on a small desktop.
    int displayWidth = 0, displayHeight = 0;
    if (platform::displaySize(platform::windowDisplayIndex(), displayWidth, displayHeight)) {
        // With a 640 x 480 screen on a 1920 x 1080 display, a request for 300 passes the width
        // limit of 300 but is cut to 225 by the height.
        if (g_screenWidth > 0) m = std::min(m, displayWidth * 100 / g_screenWidth);
        if (g_screenHeight > 0) m = std::min(m, displayHeight * 100 / g_screenHeight);
    }
    platform::restoreWindow();
    sizeNormalWindow(m / 100.0);
}

int screenMode() {
    if (!platform::isWindowed()) return 2;
    return platform::isWindowMaximized() ? 1 : 0;
}

void setScreenMode(int mode, bool pointerSetting) {
    if (mode < 0 || mode > 2) return;
    // Read before enterWindowMode changes the answer.
    const bool wasFullScreen = !platform::isWindowed();
    if (mode == 2) {
        enterWindowMode(false);
        g_isWindowed = 0;
        reloadAllGraphics();
        platform::setCursorVisible(pointerSetting);
    } else if (mode == 1) {
        enterWindowMode(true);
        g_isWindowed = 1;
        platform::setWindowBorderless(true);
        platform::maximizeWindow();
        platform::setCursorVisible(pointerSetting);
        if (wasFullScreen) reloadAllGraphics();
    } else {
        double rate = platform::windowSizeRate();
        // The rate of a full-screen or maximised window is not a size to return to, so those cases
        // start again at 1.0.
        if (rate <= 0.01 || wasFullScreen || platform::isWindowMaximized()) rate = 1.0;
        enterWindowMode(true);
        g_isWindowed = 1;
        platform::restoreWindow();
        platform::setCursorVisible(pointerSetting);
        if (wasFullScreen) reloadAllGraphics();
        sizeNormalWindow(rate);
        int x = 0, y = 0;
        platform::getWindowPosition(x, y);
        // Moves a window whose top lies above the desktop origin back down, keeping its x.
        if (y < 0) platform::setWindowPosition(x, 0);
    }
}
