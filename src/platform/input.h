#pragma once
// Keyboard, mouse and touch state, fed by the event pump, with hooks that let tests inject input
// (headless too). Keys are indexed by the keyboard scan-code numbers of key_scan_codes.h.
#include <cstdint>

#include "platform/key_scan_codes.h"

namespace platform {

// Mouse button bits.
constexpr int MouseLeft = 1;
constexpr int MouseRight = 2;
constexpr int MouseMiddle = 4;

// The scan index of an SDL scancode (an SDL_Scancode value), 0 for a key without one.
int scanIndexFromSdlScancode(int sdlScancode);

// One key held (scan index 0..255); false for indexes out of range.
bool isKeyDown(int scan);
// Copies the 256-entry keyboard state: 1 held, 0 not.
void readKeyboardState(uint8_t state[KeyStateCount]);

// Mouse pointer position in frame pixels (see window.h), as last seen; it may lie outside the frame.
void getMousePosition(int& x, int& y);
// Moves the mouse pointer to a position in frame pixels (headless: sets the position read back).
void setMousePosition(int x, int y);
// Buttons held, as MouseLeft | MouseRight | MouseMiddle bits.
int mouseButtons();
// Wheel steps (positive away from the user) since the previous call; the count is reset.
int takeMouseWheel();

// Touch points currently down, in frame pixels.
struct TouchPoint {
    int64_t id = 0;
    int x = 0;
    int y = 0;
};
int touchCount();
bool touchPoint(int index, TouchPoint& point);

// Test hooks: each sets the state as the matching event would. Ignored before start-up.
void injectKey(int scan, bool down);  // a key going down also reaches the active text field
void injectMousePosition(int x, int y);
void injectMouseButton(int buttonBit, bool down);
void injectMouseWheel(int steps);
void injectTouch(int64_t id, int x, int y, bool down);

}  // namespace platform
