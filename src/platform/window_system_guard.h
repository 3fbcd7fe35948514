#pragma once
// What the window system takes from the program, and what happens when it refuses something. On X a
// request larger than the server takes is refused with an error, and the X library's own handler of
// errors ends the process: the program installs a handler that reports the error and goes on, and
// bounds what it hands over (clipboard texts, captions) by the server's largest request. A window that
// another program destroys ends the game as a close request does.
// Platform-internal.
#include <SDL.h>

#include <cstddef>

namespace platform::detail {

// Replaces the X library's handler of protocol errors, which ends the process, by one that writes the
// first few to the standard error stream and goes on, and has the X events delivered as SDL events
// (SDL_SYSWMEVENT) for destroysWindow. Called after SDL's video start-up (SDL installs its own handler
// there, which ends the process too); nothing when the video driver is not X11.
void guardWindowSystemErrors();

// The game's main window (null: none), whose requests refused because another program destroyed it
// are expected and not written.
void noteMainWindow(SDL_Window* window);

// Whether the event tells that the window was destroyed by another program (on X any client may
// destroy any window, as `xdotool windowclose` does; SDL tells only that it was hidden). From then on
// the server's refusals of requests that still name the window are expected, and not written.
bool destroysWindow(const SDL_Event& event, SDL_Window* window);

// Destroys the window and, on X, waits for the server's answers to the requests sent so far, so that a
// refusal (the window already destroyed by another program) comes to the handler above rather than
// to the X library's own, which SDL puts back at its shutdown and which ends the process.
void destroyWindowSettled(SDL_Window* window);

// The largest request, in bytes, that the X server of the window takes (with BIG-REQUESTS typically
// 16 MiB, without it 256 KiB); 0 when the window is not on X or there is none.
size_t largestWindowSystemRequest(SDL_Window* window);

}  // namespace platform::detail
