#include "platform/graphics/present_hook.h"

namespace platform::gfx {

// The window layer shows frames once it exists; until then a frame goes nowhere, as when headless.
void presentPixels(const uint32_t*, int, int, int, bool) {}

}  // namespace platform::gfx
