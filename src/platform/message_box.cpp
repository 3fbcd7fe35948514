/*
 * Shows a message to the user and reports the answer, through an SDL box or, when headless or when
 * SDL cannot show one, as a line on standard error. Both routes put the text through the same
 * line-ending conversion.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

#include "platform/window.h"

namespace platform {
namespace {

// Nobody can press a button here, so the answer is Ok even when Cancel was offered.
MessageBoxAnswer printToStderr(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), messageBoxDisplayText(text).c_str());
    std::fflush(stderr);
    return MessageBoxAnswer::Ok;
}

}  // namespace

std::string messageBoxDisplayText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
            continue;
        }
        result += '\n';
        // A CR LF pair counts as one line end: "a\r\nb" gives "a\nb", while "a\r\rb" keeps two
        // breaks.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return result;
}

MessageBoxAnswer showMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons) {
    if (isHeadless()) return printToStderr(caption, text);
    std::string shown = messageBoxDisplayText(text);
    constexpr int OkId = 1;
    constexpr int CancelId = 2;
    SDL_MessageBoxButtonData buttonData[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OkId, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, CancelId, "Cancel"},
    };
    bool withCancel = buttons == MessageBoxButtons::OkCancel;
    // With OK alone, Escape must press it too.
    if (!withCancel) buttonData[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = caption.c_str();
    box.message = shown.c_str();
    box.numbuttons = withCancel ? 2 : 1;
    box.buttons = buttonData;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return printToStderr(caption, text);
    // Closing the box without a button leaves -1, which counts as Cancel when that was offered.
    if (withCancel && pressed != OkId) return MessageBoxAnswer::Cancel;
    return MessageBoxAnswer::Ok;
}

}  // namespace platform
