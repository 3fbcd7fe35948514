#pragma once
// Hands a finished frame to the window layer.
#include <cstdint>

namespace platform::gfx {

void presentPixels(const uint32_t* argbPremultiplied, int width, int height, int pitchBytes, bool smooth);

}  // namespace platform::gfx
