/*
 * Passes data messages to a message box or an installed sink, and ends the program when data is
 * unusable. The sink and the exit handler are process-wide; each setter returns the previous one
 * so that a caller can put it back.
 */
#include "data/data_message.h"

#include <cstdio>
#include <cstdlib>

#include "platform/message_box.h"

namespace {

DataMessageSink g_sink = nullptr;
DataFailureExit g_failureExit = nullptr;
int g_messageCount = 0;

}  // namespace

void showDataMessageBox(const std::string& text, const std::string& caption, bool okCancel) {
    ++g_messageCount;
    // A sink replaces the box and is not told about okCancel; the message is counted either way.
    if (g_sink) {
        g_sink(text, caption);
        return;
    }
    platform::showMessageBox(
        caption, text, okCancel ? platform::MessageBoxButtons::OkCancel : platform::MessageBoxButtons::Ok);
}

int dataMessageCount() {
    return g_messageCount;
}

DataMessageSink setDataMessageSink(DataMessageSink sink) {
    DataMessageSink previous = g_sink;
    g_sink = sink;
    return previous;
}

std::string formatDataMessage(const char* format, const std::string& argument) {
    int n = std::snprintf(nullptr, 0, format, argument.c_str());
    // An empty or failed result gives back the raw format text.
    if (n <= 0) return format;
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, argument.c_str());
    return out;
}

void exitOnUnusableData() {
    // If the handler returns, the program still ends with exit code 1.
    if (g_failureExit) g_failureExit();
    std::exit(1);
}

DataFailureExit setDataFailureExit(DataFailureExit handler) {
    DataFailureExit previous = g_failureExit;
    g_failureExit = handler;
    return previous;
}
