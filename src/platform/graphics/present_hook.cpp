/*
 * Forwards the frame's pointer, size, pitch and smoothing flag unchanged to presentFrame in the
 * window layer.
 */
#include "platform/graphics/present_hook.h"

#include "platform/window.h"

namespace platform::gfx {

void presentPixels(const uint32_t* argbPremultiplied, int width, int height, int pitchBytes, bool smooth) {
    presentFrame(argbPremultiplied, width, height, pitchBytes, smooth);
}

}  // namespace platform::gfx
