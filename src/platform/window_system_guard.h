#pragma once
// What the window system takes from the program, and what happens when it refuses something. On X a
// request larger than the server takes is refused with an error, and the X library's own handler of
// errors ends the process: the program installs a handler that reports the error and goes on, and
// bounds what it hands over (clipboard texts, captions) by the server's largest request.
// Platform-internal.
#include <SDL.h>

#include <cstddef>

namespace platform::detail {

// Replaces the X library's handler of protocol errors, which ends the process, by one that writes the
// first few to the standard error stream and goes on. Called after SDL's video start-up (SDL installs
// its own handler there, which ends the process too); nothing when the video driver is not X11.
void guardWindowSystemErrors();

// The largest request, in bytes, that the X server of the window takes (with BIG-REQUESTS typically
// 16 MiB, without it 256 KiB); 0 when the window is not on X or there is none.
size_t largestWindowSystemRequest(SDL_Window* window);

}  // namespace platform::detail
