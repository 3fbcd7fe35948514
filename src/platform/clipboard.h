#pragma once
// The system clipboard, through SDL. Without a video driver (headless runs) SDL keeps the text inside
// the process; before SDL's video start-up the clipboard is unavailable.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The most bytes of UTF-8 text the clipboard takes: 1 MiB, less where the X server takes smaller
// requests (SDL hands the whole text to X in one request, and X refuses a larger one).
size_t clipboardTextLimit();
// Sets the clipboard to a UTF-8 text; false when the clipboard is unavailable or the text is longer
// than clipboardTextLimit (callers cut it first).
bool setClipboardText(std::string_view utf8Text);
// The clipboard's text as UTF-8; empty when there is none or the clipboard is unavailable.
std::string clipboardText();

}  // namespace platform
