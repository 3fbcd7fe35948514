/*
 * Passes window size, magnification, screen mode and pointer visibility between the game and the
 * platform layer. Mode changes also update g_isWindowed, reload graphics when full screen is
 * entered or left, and finish by applying the pointer setting again.
 */
#include "interp/window_values.h"

#include <algorithm>

#include "app/main_globals.h"
#include "interp/system_value_links.h"
#include "platform/window.h"

void requestWindowClientSize(int width, int height) {
    platform::setWindowClientSize(width, height);
}

bool windowIsActive() {
    return platform::isWindowActive();
}

void applyMousePointerSetting(bool gameWantsPointer) {
    // An inactive window always shows the pointer, whatever the game wants.
    platform::setCursorVisible(windowIsActive() ? gameWantsPointer : true);
}

int windowMagnificationPercent() {
    // The small addition stops truncation from losing a percent: 0.29 * 100 can fall just below
    // 29.
    return static_cast<int>((platform::windowSizeRate() + 0.001) * 100);
}

void setWindowMagnificationPercent(int percent) {
    int m = std::max(25, percent);
    // Never larger than the display the window is on; that limit may lie below 25 on a small desktop.
    int displayWidth = 0, displayHeight = 0;
    if (platform::displaySize(platform::windowDisplayIndex(), displayWidth, displayHeight)) {
        // A display 1920 wide limits a 1280-wide game to 150 percent.
        if (g_screenWidth > 0) m = std::min(m, displayWidth * 100 / g_screenWidth);
        if (g_screenHeight > 0) m = std::min(m, displayHeight * 100 / g_screenHeight);
    }
    platform::restoreWindow();
    platform::setWindowSizeRate(m / 100.0);
}

int screenMode() {
    if (!platform::isWindowed()) return 2;
    return platform::isWindowMaximized() ? 1 : 0;
}

void setScreenMode(int mode, bool pointerSetting) {
    if (mode < 0 || mode > 2) return;
    // Must be read before the mode changes below.
    const bool wasFullScreen = !platform::isWindowed();
    if (mode == 2) {
        platform::setWindowMode(false);
        g_isWindowed = 0;
        reloadAllGraphics();
    } else if (mode == 1) {
        platform::setWindowMode(true);
        g_isWindowed = 1;
        platform::setWindowBorderless(true);
        platform::maximizeWindow();
        if (wasFullScreen) reloadAllGraphics();
    } else {
        double rate = platform::windowSizeRate();
        // After full screen or a maximized window the old rate is dropped for 1.0.
        if (rate <= 0.01 || wasFullScreen || platform::isWindowMaximized()) rate = 1.0;
        platform::setWindowMode(true);
        g_isWindowed = 1;
        platform::restoreWindow();
        platform::setWindowBorderless(false);
        if (wasFullScreen) reloadAllGraphics();
        platform::setWindowSizeRate(rate);
        int x = 0, y = 0;
        platform::getWindowPosition(x, y);
        // Keeps the window's top edge from lying above the screen.
        if (y < 0) platform::setWindowPosition(x, 0);
    }
    applyMousePointerSetting(pointerSetting);
}
