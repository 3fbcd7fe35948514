#pragma once
// The keys that belong to the runtime rather than to the game: the test-play debug window and debug
// screens, window size and mode, frame skip, the information display, the mouse clip, the test-play
// reload, the F12 reset and screenshots. Also the
// start state of the input requests at a restart and the rebuild of every graphic after the graphics
// were lost or the screen mode changed.
#include <string>

#include "platform/clock.h"

// 1 after the Windows key was pressed; a return to the active window in full screen then reloads.
extern int g_windowRestorePending;
// Set by the test-play reload: the frame step reloads the windows and data.
extern int g_testPlayRefreshRequested;

// Serves the system keys from the new-press and held flags of g_inputState. The argument changes
// nothing. Print Screen takes one screenshot per press: a press still held from the last screenshot, or
// made while its notice shows, takes none, and the run of the system keys that the notice makes for a
// held F11 or F12 starts no screenshot.
void updateSystemKeys(bool unused);

// Puts g_inputState into its start state at a restart, keeping the pointer position.
void resetSystemRequests();

// Rebuild of every graphic: after the graphics were lost (existing handles refilled) and after a
// screen-mode switch (new handles).
void onGraphicsRestored();
void reloadGraphicsAfterModeSwitch();

// Writes the draw screen as "ScreenShot_....png" into the game folder and shows a notice saying whether
// it was written, until the player confirms it, F11 or F12 is held (the system keys then run once more)
// or a quit is requested. A name already taken (two screenshots in one second) gives the next free
// numbered one; nothing is replaced. True when the file was written.
bool takeScreenshot();

// "ScreenShot_<year>_<MMDD>_<hh>_<mm>_<ss>.png".
std::string screenshotFileName(const platform::CalendarTime& time);
// The name with "_<number>" before its ".png" for a number of 2 or more ("..._ss_2.png"); the name
// itself for 1.
std::string numberedScreenshotName(const std::string& name, int number);

// The F4 step of a windowed game's size: what to do from the current size rate.
enum class WindowSizeStep { NextRate, Maximize, BackToOne };
struct WindowSizeDecision {
    WindowSizeStep step;
    double rate;  // the new size rate for NextRate and BackToOne
};
WindowSizeDecision decideWindowSizeStep(double currentRate, bool maximized, int desktopWidth,
                                        int desktopHeight, int drawnWidth, int drawnHeight);

// How the screenshot notice waits for the player: true when the notice ends by a key or click or by a
// quit request, false when F11 or F12 is held (the system keys then run once more, unless a quit is
// requested). Tests replace it.
using ScreenshotNoticeWait = bool (*)();
ScreenshotNoticeWait setScreenshotNoticeWait(ScreenshotNoticeWait wait);
