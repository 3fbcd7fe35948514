/*
 * Presents finished frames in a window through an SDL renderer, scaled to fit. Opening a surface
 * makes its renderer; showFrame then creates the texture on first use and keeps it while the frame
 * size is unchanged. Closing nulls the handles, after which showFrame does nothing until the
 * surface is opened again.
 */
#include "platform/frame_surface.h"

#include <algorithm>
#include <cmath>

namespace platform::detail {

bool openFrameSurface(FrameSurface& surface, SDL_Window* window) {
    // SDL allows a window one renderer, so an old one must go before another is made.
    closeFrameSurface(surface);
    if (!window) return false;
    surface.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!surface.renderer) surface.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!surface.renderer) return false;
    SDL_SetRenderDrawColor(surface.renderer, 0, 0, 0, 255);
    SDL_RenderClear(surface.renderer);
    SDL_RenderPresent(surface.renderer);
    return true;
}

void closeFrameSurface(FrameSurface& surface) {
    // The texture goes first, because destroying the renderer frees its textures too.
    if (surface.texture) SDL_DestroyTexture(surface.texture);
    if (surface.renderer) SDL_DestroyRenderer(surface.renderer);
    surface = FrameSurface{};
}

SDL_Rect fitRect(int clientWidth, int clientHeight, int frameWidth, int frameHeight) {
    SDL_Rect rect{0, 0, clientWidth, clientHeight};
    if (frameWidth <= 0 || frameHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return rect;
    // The smaller ratio keeps both sides inside: 640x480 in 1000x600 gives min(1.5625, 1.25), so
    // 800x600 at (100, 0).
    double scale = std::min(static_cast<double>(clientWidth) / frameWidth,
                            static_cast<double>(clientHeight) / frameHeight);
    // A very thin frame could round to 0, so each side stays at least 1 pixel.
    rect.w = std::max(1, static_cast<int>(std::lround(frameWidth * scale)));
    rect.h = std::max(1, static_cast<int>(std::lround(frameHeight * scale)));
    rect.x = (clientWidth - rect.w) / 2;
    rect.y = (clientHeight - rect.h) / 2;
    return rect;
}

void showFrame(FrameSurface& surface, const uint32_t* argbPremultiplied, int width, int height,
               int pitchBytes, bool smooth) {
    if (!surface.renderer || !argbPremultiplied || width <= 0 || height <= 0 || pitchBytes < width * 4)
        return;
    if (!surface.texture || surface.textureWidth != width || surface.textureHeight != height) {
        if (surface.texture) SDL_DestroyTexture(surface.texture);
        surface.texture = SDL_CreateTexture(surface.renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height);
        // The null texture makes the next call try again.
        if (!surface.texture) {
            surface.textureWidth = 0;
            surface.textureHeight = 0;
            return;
        }
        // The frame is final: its alpha is not blended with anything behind it.
        SDL_SetTextureBlendMode(surface.texture, SDL_BLENDMODE_NONE);
        surface.textureWidth = width;
        surface.textureHeight = height;
    }
    SDL_UpdateTexture(surface.texture, nullptr, argbPremultiplied, pitchBytes);
    // Set on every call, since smooth can change while the texture is kept.
    SDL_SetTextureScaleMode(surface.texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    int outputWidth = 0;
    int outputHeight = 0;
    // Asked for each frame, so a resized window is followed.
    SDL_GetRendererOutputSize(surface.renderer, &outputWidth, &outputHeight);
    SDL_Rect target = fitRect(outputWidth, outputHeight, width, height);
    SDL_SetRenderDrawColor(surface.renderer, 0, 0, 0, 255);
    SDL_RenderClear(surface.renderer);
    SDL_RenderCopy(surface.renderer, surface.texture, nullptr, &target);
    SDL_RenderPresent(surface.renderer);
}

}  // namespace platform::detail
