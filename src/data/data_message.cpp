#include "data/data_message.h"

#include <cstdio>

namespace {

void writeToStderr(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}

DataMessageSink g_sink = writeToStderr;

}  // namespace

void showDataMessageBox(const std::string& text, const std::string& caption) {
    g_sink(text, caption);
}

DataMessageSink setDataMessageSink(DataMessageSink sink) {
    DataMessageSink previous = g_sink;
    g_sink = sink ? sink : writeToStderr;
    return previous;
}

std::string formatDataMessage(const char* format, const std::string& argument) {
    int n = std::snprintf(nullptr, 0, format, argument.c_str());
    if (n <= 0) return format;
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, argument.c_str());
    return out;
}
