#pragma once
// Message boxes of the data loaders (missing, damaged or newer files). The text and caption are UTF-8.
#include <string>

using DataMessageSink = void (*)(const std::string& text, const std::string& caption);

// Shows a message box without owner window; the answer is not used.
void showDataMessageBox(const std::string& text, const std::string& caption);
// Installs where the messages go (the platform's message box; tests capture them). Until one is
// installed they are written to stderr. Returns the sink installed before.
DataMessageSink setDataMessageSink(DataMessageSink sink);

// printf-style formatting of a looked-up message into a string.
std::string formatDataMessage(const char* format, const std::string& argument);
