#pragma once
// The one game window: start-up and shutdown of the window and event layer, window settings, the
// displays, and presenting a finished frame.
//
// Headless mode: when SDL_VIDEODRIVER is "dummy", or when no display can be opened, nothing is shown.
// Every setting is still kept and read back, events, clocks and injected input work the same, and
// presentFrame does nothing. Tests always run headless.
//
// Every operation is a safe no-op before start-up and after shutdown; settings made before start-up
// (screen size, window mode, caption, scale, ...) are kept and applied when the window opens.
#include <cstdint>
#include <string>

namespace platform {

// Opens SDL (video and events, game controllers when available) and the window, or falls back to
// headless when no display can be opened. Returns 0 on success, -1 on failure. A second call while
// started does nothing and returns 0.
int startUp();

// Closes the window and SDL. Safe to call at any time, also twice.
void shutDown();

bool isStarted();

// True when running without a visible window. Before start-up it tells whether start-up would run
// headless as far as the environment shows (SDL_VIDEODRIVER=dummy, or no DISPLAY / WAYLAND_DISPLAY).
bool isHeadless();

// The size in pixels of the frames the game draws (the drawn screen). The window's client area is this
// size times the window size rate; mouse positions are reported in these pixels. Default 640 x 480.
void setScreenSize(int width, int height);
int screenWidth();
int screenHeight();

// Window caption, UTF-8.
void setWindowCaption(const std::string& utf8);
const std::string& windowCaption();

// Window mode (true) or desktop full screen (false). Returns 0, or -1 when the switch failed (the
// previous mode then stays).
int setWindowMode(bool windowed);
bool isWindowed();

// The window's client size as a multiple of the screen size (1.0 = one window pixel per frame pixel).
// Values at or below 0.01 are refused. Applies in window mode.
void setWindowSizeRate(double rate);
double windowSizeRate();

// Requests a client area size in window pixels directly (the size rate is left as it is).
void setWindowClientSize(int width, int height);
// The current client area size in window pixels (the screen size times the rate when headless).
void getWindowClientSize(int& width, int& height);

// Borderless window (covers what it is sized to) or a normal window with title bar and frame.
void setWindowBorderless(bool borderless);
bool isWindowBorderless();
// Whether the user may resize the window with its frame.
void setWindowResizable(bool resizable);

void maximizeWindow();
void restoreWindow();
bool isWindowMaximized();

// Window position of the top-left corner of the client area, in desktop pixels.
void setWindowPosition(int x, int y);
void getWindowPosition(int& x, int& y);

// Smooth (bilinear) or nearest-neighbour scaling of presented frames.
void setSmoothScaling(bool smooth);
bool isSmoothScaling();

// Mouse cursor shown over the window.
void setCursorVisible(bool visible);
bool isCursorVisible();

// Keeps the mouse pointer inside the window while it has focus.
void setMouseClip(bool clip);
bool isMouseClipped();

// The window has input focus. Headless it is active unless a test says otherwise.
bool isWindowActive();
// Test hook: sets the focus flag as a focus event would (works headless).
void injectWindowActive(bool active);

// Displays as the video driver reports them (headless: the dummy driver's one display). Before start-up
// there are none. Returns false for an index out of range.
int displayCount();
bool displaySize(int index, int& width, int& height);
bool displayBounds(int index, int& x, int& y, int& width, int& height);
// The display the window opens on: -1 lets the window open where the mouse pointer is (or the first
// display), 0 and up name a display. Takes effect at start-up and at the next switch to full screen.
void setTargetDisplay(int index);
// The display the window is on (0 when headless or unknown).
int windowDisplayIndex();
// The display under the mouse pointer (0 when headless, unknown or before start-up).
int pointerDisplayIndex();
// Bits per pixel of the desktop (32 for the usual 8-bit-per-channel desktops, 16 for 16-bit ones);
// 32 when headless or unknown.
int desktopColorDepth();

// Raises the window and gives it input focus.
void focusWindow();

// Uploads a finished frame (premultiplied ARGB32, one uint32 per pixel, rows pitchBytes apart) to the
// window's streaming texture and shows it scaled to the client area, keeping the aspect ratio with
// black bars, nearest-neighbour or smooth. Does nothing when headless, before start-up, after shutdown
// or for a null or empty frame.
void presentFrame(const uint32_t* argbPremultiplied, int width, int height, int pitchBytes, bool smooth);
// Number of frames handed to presentFrame since start-up (counted headless too; 0 while down).
int64_t presentedFrameCount();

// Maps a position in window client pixels to frame pixels, as presentFrame places the frame. Results
// may lie outside the frame when the pointer is over a black bar.
void windowToScreen(double windowX, double windowY, int& screenX, int& screenY);

// Restart: remembers the program's arguments (argv[firstToken] on are the tokens; those between the
// program's name and them named the game folder), and later re-executes the program as the same game.
// restartProgram shuts the window down and replaces the process with the program started again with
// "/" as its current folder, handed the game folder's place kept for the run (its descriptor, never its
// path; gameFolderHandOverArgument names it in place of the game folder's path) and the same tokens;
// it returns -1 only when that failed.
void rememberProgramArguments(int argc, char** argv, int firstToken);
int restartProgram();

}  // namespace platform
