#pragma once
// Writing a text file with a message on failure, and the clipboard.
#include <string_view>

// Writes the text to the file (replacing it) with CR LF line ends: each line feed not already preceded
// by a carriage return gains one. The file lies in the game folder and is opened through its writing
// open: a link leading out of the folder, a named pipe or a device at the name cannot be written. When
// the file cannot be written a message box names it; false.
bool writeTextFile(std::string_view text, std::string_view fileName);
// The message box of a text file that could not be written, naming it.
void showFileNotWritten(std::string_view fileName);

// Sets the clipboard to a UTF-8 text; false for an empty text or when the clipboard is unavailable. A
// text longer than the clipboard takes (platform::clipboardTextLimit) is cut at a character boundary
// and the cut is written to the error log.
bool copyTextToClipboard(std::string_view utf8Text);
