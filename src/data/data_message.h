#pragma once
// Message boxes of the data loaders (missing, damaged or newer files), and the end of the program when
// a file the game cannot run without is unusable. The text and caption are UTF-8.
#include <string>

using DataMessageSink = void (*)(const std::string& text, const std::string& caption);

// Shows a message box without owner window, with an OK button or OK and Cancel; the answer is not used.
void showDataMessageBox(const std::string& text, const std::string& caption, bool okCancel = false);
// The number of messages shown so far (a caller tells by it whether a loader has spoken already).
int dataMessageCount();
// Installs where the messages go instead of the platform's message box (tests capture them); null
// restores the message box. Returns the sink installed before (null for the message box).
DataMessageSink setDataMessageSink(DataMessageSink sink);

// printf-style formatting of a looked-up message into a string.
std::string formatDataMessage(const char* format, const std::string& argument);

// Ends the program after a loader reported an unusable data file: through the handler the program
// installed (its orderly shutdown), else at once; the exit status is 1 either way.
[[noreturn]] void exitOnUnusableData();
// Installs the handler (it should not return); null ends the process at once. Returns the one before.
using DataFailureExit = void (*)();
DataFailureExit setDataFailureExit(DataFailureExit handler);
