/*
 * Holds the replaceable hooks through which the runner reports errors and restarts the program,
 * and formats translated texts. Errors pass through reportRunnerError to the current sink, which
 * is never null, because setting a null one brings the default back. The restarter may be null,
 * and a restart request then does nothing. Both setters return the previous hook, so a caller can
 * put it back.
 */
#include "interp/runner_links.h"

#include <cstdarg>
#include <cstdio>

#include "base/error_report.h"
#include "interp/common_event_compiler.h"
#include "uitext/ui_text.h"

namespace {

void defaultReportSink(const std::string& a, const std::string& b, const std::string& c) {
    showErrorReport(true, a, b, c);
}
RunnerReportSink g_runnerReportSink = defaultReportSink;
ProgramRestarter g_programRestarter = nullptr;

}  // namespace

void compileCommonEventsLink() {
    compileCommonEvents();
}

void requestShutdown() {}  // completed by the main routine

ProgramRestarter setProgramRestarter(ProgramRestarter restarter) {
    ProgramRestarter previous = g_programRestarter;
    g_programRestarter = restarter;
    return previous;
}

void restartProgramLink() {
    if (g_programRestarter) g_programRestarter();
}

RunnerReportSink setRunnerReportSink(RunnerReportSink sink) {
    RunnerReportSink previous = g_runnerReportSink;
    g_runnerReportSink = sink ? sink : defaultReportSink;
    return previous;
}

void reportRunnerError(const std::string& a, const std::string& b, const std::string& c) {
    g_runnerReportSink(a, b, c);
}

void reportPathOutsideGameFolder(const std::string& name) {
    reportRunnerError(gameFolderRefusalText(), name, currentEventLocationText());
}

std::string formatUiText(std::u16string_view key, ...) {
    const std::string format = translateUiText(key);
    va_list args;
    va_start(args, key);
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // second call the original. A length of 0 or a format error gives an empty string.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format.c_str(), args);
        out.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return out;
}
