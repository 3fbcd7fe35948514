#pragma once
// Hand-offs between the event pump and the state that the events feed. Platform-internal.
#include <SDL.h>

namespace platform::detail {

// Window messages: focus, size, maximise and close, and the window system's own events. Returns true
// when the main window was closed, or destroyed by another program.
bool onWindowEvent(const SDL_Event& event);
// Whether the event (a window system's event) tells that the main window was destroyed by another
// program.
bool destroysMainWindow(const SDL_Event& event);
// Window and mouse messages of the second window (side_window.h); true when the event was its own.
bool onSideWindowEvent(const SDL_Event& event);
// Keyboard, mouse and touch messages.
void onInputEvent(const SDL_Event& event);
// Game controller messages (added, removed, buttons, axes).
void onGamepadEvent(const SDL_Event& event);
// Typed text and input-method composition.
void onTextInputEvent(const SDL_Event& event);
// A key went down (also auto-repeat): the active text field reacts to editing keys. scan is the
// keyboard scan index.
void onTextInputKey(int scan);

// Start-up and shutdown of the parts' own state.
void resetInputState();
void openGamepads();
void closeGamepads();
void resetTextInput();
void resetEventState();

// The main window's SDL id, 0 when there is none (headless).
unsigned mainWindowId();
// Window client size in window points, for mapping touch positions.
void windowClientPoints(int& width, int& height);
// Frame pixels to window points (the inverse of windowToScreen, at the pixel's top-left corner).
void screenToWindow(int screenX, int screenY, int& windowX, int& windowY);

}  // namespace platform::detail
