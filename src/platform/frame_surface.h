#pragma once
// A window's renderer and streaming texture, through which finished frames are shown. The game window
// and any second window (the debug window) present through this one piece of code. Platform-internal.
#include <SDL.h>

#include <cstdint>

namespace platform::detail {

struct FrameSurface {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

// Makes the window's renderer (accelerated, else software) and shows it cleared to black. False when
// no renderer could be made.
bool openFrameSurface(FrameSurface& surface, SDL_Window* window);
// Destroys the texture and the renderer; the surface is empty afterwards.
void closeFrameSurface(FrameSurface& surface);

// Where a frame of frameWidth x frameHeight goes inside a client area: as large as fits, aspect kept,
// centred.
SDL_Rect fitRect(int clientWidth, int clientHeight, int frameWidth, int frameHeight);

// Uploads a frame (premultiplied ARGB32, rows pitchBytes apart) to the surface's streaming texture,
// made anew when the frame size changed, and shows it fitted into the renderer's output with black
// bars, nearest-neighbour or smooth. Nothing happens without a renderer or for a bad frame.
void showFrame(FrameSurface& surface, const uint32_t* argbPremultiplied, int width, int height,
               int pitchBytes, bool smooth);

}  // namespace platform::detail
