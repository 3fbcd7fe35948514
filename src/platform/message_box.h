#pragma once
// Message boxes with a caption and UTF-8 text, without an owner window. Headless the box is written
// to stderr and answered with OK. Usable before start-up.
#include <string>

namespace platform {

enum class MessageBoxButtons { Ok, OkCancel };
enum class MessageBoxAnswer { Ok, Cancel };

// Shows the box and waits for the answer. Closing the box counts as Cancel for OK/Cancel boxes.
MessageBoxAnswer showMessageBox(const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok);

// The text as a box would show it: CR LF and lone CR become LF. (Exposed for tests.)
std::string messageBoxDisplayText(const std::string& text);

}  // namespace platform
