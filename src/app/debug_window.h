#pragma once
// The test-play debug window: a second window beside the game window that shows the end of the debug
// log (g_debugLogText) and has a button that saves the whole log to "DebugLog.txt". Without a display
// (headless) no window appears, but the window counts as open and the log is collected and kept all the
// same.
#include <functional>
#include <string>

#include "base/debug_log.h"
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
// Starts saving the whole log to "DebugLog.txt" in the game folder (CR LF lines, text escapes of a
// backslash written as a plain backslash). The log as it stands is converted and written on a thread
// of its own, so the frames go on meanwhile; finishDebugLogSave then opens the file with the desktop's
// program and confirms it with a report. One save at a time: a call while a save is being written or
// confirmed starts none. A quit request (SIGTERM, the game window's close box) that waits when the
// save would start, or comes before it is confirmed, skips the confirmation: the game then quits.
void saveDebugLog();
// Called once a frame: a save that has been written is confirmed (the report waits for the player,
// also while the game window is inactive); one that could not be written says so in a message box.
// With wait, a save still being written is waited for first (tests).
void finishDebugLogSave(bool wait = false);
// At shutdown: a save still converting stops unwritten, one writing is waited for; nothing is shown.
void abandonDebugLogSave();

// What the window shows: the tail of the log as of the last refresh, in the game's code page, its
// backslash escapes resolved.
const std::string& debugWindowShownText();
// The log as "DebugLog.txt" holds it before the line ends are written as CR LF: every run of carriage
// returns before a line feed removed and the backslash escapes resolved, in one pass over the log.
std::string debugLogFileText(const std::string& log);
// The same into `out`, asking `stop` before each mebibyte of the log: false, with `out` unfinished, as
// soon as it says to stop.
bool debugLogFileText(const std::string& log, std::string& out, const std::function<bool()>& stop);
// The bytes of "DebugLog.txt" for the log: its text as above with each line feed written as CR LF,
// asking `stop` before each mebibyte.
bool debugLogFileBytes(const DebugLog::Snapshot& log, std::string& out, const std::function<bool()>& stop);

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
