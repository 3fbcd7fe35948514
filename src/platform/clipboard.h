#pragma once
// The system clipboard, through SDL. Without a video driver (headless runs) SDL keeps the text inside
// the process; before SDL's video start-up the clipboard is unavailable.
#include <string>
#include <string_view>

namespace platform {

// Sets the clipboard to a UTF-8 text; false when the clipboard is unavailable.
bool setClipboardText(std::string_view utf8Text);
// The clipboard's text as UTF-8; empty when there is none or the clipboard is unavailable.
std::string clipboardText();

}  // namespace platform
