#pragma once
// The window as system values see it: the drawing area's client size (71, 72), the mouse pointer
// (74), the active flag (111), the window magnification (137) and the screen mode (138).

// Asks for a client area of width x height window pixels.
void requestWindowClientSize(int width, int height);
bool windowIsActive();
// The pointer is shown as the game asks while the window is active, and always while it is not.
void applyMousePointerSetting(bool gameWantsPointer);
// The window's size as a percentage of the drawn screen.
int windowMagnificationPercent();
// Restores the window from maximised and sizes it to percent (at least 25, at most what fits the
// display).
void setWindowMagnificationPercent(int percent);
// 0 window, 1 virtual full screen (a maximised borderless window), 2 full screen.
int screenMode();
// Switches to mode 0, 1 or 2; other values are ignored. The pointer is shown as pointerSetting says.
void setScreenMode(int mode, bool pointerSetting);
