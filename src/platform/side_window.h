#pragma once
// A second window beside the game window, for tools such as the test-play debug window. It shows an
// image handed to it and reports its close box, clicks and wheel turns to one handler. Headless (or
// before start-up) no window opens and every call is a harmless no-op; whoever owns the window keeps
// its own state regardless.
#include <string>

namespace platform {

struct SideWindowEvent {
    enum class Kind { Close, Click, Wheel };
    Kind kind = Kind::Close;
    int x = 0;  // Click: left-button press position in window pixels
    int y = 0;
    int steps = 0;   // Wheel: steps away from the user positive
    int stepsX = 0;  // Wheel: sideways steps, to the right positive
};
using SideWindowHandler = void (*)(const SideWindowEvent& event);

// Opens the window with the caption and client size in pixels at the desktop position (x, y), or where
// the window system chooses when placed is false; not resizable, and the game window keeps the focus.
// True when a window is there; false headless or when it failed. Opening while one is open closes the
// old one first.
bool openSideWindow(const std::string& utf8Caption, int width, int height, bool placed, int x, int y);
void closeSideWindow();
bool isSideWindowOpen();

// Shows the image (any image or screen handle of the compositor) in the window, scaled to fit.
void presentImageInSideWindow(int image);
// The handler that receives the window's events while messages are processed; null removes it.
void setSideWindowHandler(SideWindowHandler handler);

// The game window's outer edges in desktop pixels (client area and frame); false when there is no
// window.
bool gameWindowFrame(int& left, int& top, int& right, int& bottom);

// Opens a file (its absolute path) with the desktop's program for its type (desktop_opener.h); false
// headless or when that failed.
bool openWithDefaultProgram(const std::string& path);
// Whether openWithDefaultProgram can hand a file on (not headless, or a test's opener is set).
bool canOpenWithDefaultProgram();
// Tests are handed each path that openWithDefaultProgram would open, headless too, instead of the
// desktop's program (null: the desktop's program again).
void setDefaultProgramOpenerForTests(bool (*opener)(const std::string& path));

}  // namespace platform
