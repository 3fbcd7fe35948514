#include "platform/clipboard.h"

#include <SDL.h>

#include <algorithm>

#include "platform/events_internal.h"
#include "platform/window_system_guard.h"

namespace platform {

namespace {

// 1 MiB holds a third of a million Japanese characters, far more than any message or picture text,
// and stays well below the 16 MiB an X server takes in one request with BIG-REQUESTS: SDL's X11
// clipboard writes the text in one property change (no incremental transfer), on the root window when
// it is set and on the reader's window at every paste.
constexpr size_t kClipboardBytes = size_t{1} << 20;
// Room for the request's own header within the server's largest request.
constexpr size_t kRequestHeadroom = 4096;

}  // namespace

size_t clipboardTextLimit() {
    const unsigned window = detail::mainWindowId();
    const size_t request = window != 0 ? detail::largestWindowSystemRequest(SDL_GetWindowFromID(window)) : 0;
    if (request <= 2 * kRequestHeadroom) return kClipboardBytes;
    return std::min(kClipboardBytes, request - kRequestHeadroom);
}

bool setClipboardText(std::string_view utf8Text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (utf8Text.size() > clipboardTextLimit()) return false;
    std::string text(utf8Text);
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string clipboardText() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::string();
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::string();
    std::string result(text);
    SDL_free(text);
    return result;
}

}  // namespace platform
