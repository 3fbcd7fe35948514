#pragma once
// The test-play debug window: a second window beside the game window that shows the end of the debug
// log (g_debugLogText) and has a button that saves the whole log to "DebugLog.txt". Without a display
// (headless) no window appears, but the window counts as open and the log is collected and kept all the
// same.
#include <functional>
#include <string>

#include "platform/side_window.h"

// Opens the window (placed to the right of the game window), empties the log (giving its memory back)
// and marks it open.
void createDebugWindow();
// Marks the window closed and removes it; the log is kept.
void destroyDebugWindow();
// Shows the last 2000 bytes of the log again; only while the window is open. Clears g_debugLogChanged
// in every case.
void refreshDebugWindow();
// The window's own events: the close box closes it, a click on the save button saves the log, clicks
// on the scroll bar and the wheel scroll the lines.
void debugWindowProc(const platform::SideWindowEvent& event);
// Writes the whole log to "DebugLog.txt" in the game folder (CR LF lines, text escapes of a backslash
// written as a plain backslash), opens it with the desktop's program and confirms it with a report. A
// quit request (SIGTERM, the game window's close box) that comes while a long log is converted ends the
// save unwritten, and one that comes before the confirmation skips it: the game then quits.
void saveDebugLog();

// What the window shows: the tail of the log as of the last refresh, in the game's code page, its
// backslash escapes resolved.
const std::string& debugWindowShownText();
// The last `limit` bytes of the log, backslash escapes resolved.
std::string debugLogTail(const std::string& log, size_t limit);
// The log as "DebugLog.txt" holds it before the line ends are written as CR LF: every run of carriage
// returns before a line feed removed and the backslash escapes resolved, in one pass over the log.
std::string debugLogFileText(const std::string& log);
// The same into `out`, asking `stop` before each mebibyte of the log: false, with `out` unfinished, as
// soon as it says to stop.
bool debugLogFileText(const std::string& log, std::string& out, const std::function<bool()>& stop);

// The window's picture as it is shown: the log's tail as of the last refresh (its last lines, scrolled
// back by the wheel, and scrolled sideways by the horizontal scroll bar or a sideways wheel so that a
// line wider than the window can be read to its end), the key note and the save button. A new image that the
// caller deletes; -1 before the graphics started. The game's draw target and draw state are left as they
// were.
int drawDebugWindowImage();

// The save button's place in the window, in window pixels (for clicks).
struct DebugWindowRect {
    int x, y, width, height;
};
DebugWindowRect debugWindowSaveButton();
// The horizontal scroll bar along the bottom of the log area (arrows at its ends), and the log area.
DebugWindowRect debugWindowScrollBar();
DebugWindowRect debugWindowLogArea();
