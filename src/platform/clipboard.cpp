#include "platform/clipboard.h"

#include <SDL.h>

namespace platform {

bool setClipboardText(std::string_view utf8Text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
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
