/*
 * Passes the runner's restart requests and error reports on to replaceable function pointers. Each
 * setter returns the previous pointer, so a caller can put it back afterwards.
 */
#include "runner/runner_links.h"

#include "base/error_report.h"

namespace {

void defaultReportSink(const std::string& a, const std::string& b, const std::string& c) {
    showErrorReport(true, a, b, c);
}
RunnerReportSink g_runnerReportSink = defaultReportSink;
ProgramRestarter g_programRestarter = nullptr;

}  // namespace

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
    // Null brings back the default, so reportRunnerError can call the sink unchecked. The
    // restarter may stay null, which is why restartProgramLink tests it first.
    g_runnerReportSink = sink ? sink : defaultReportSink;
    return previous;
}

void reportRunnerError(const std::string& a, const std::string& b, const std::string& c) {
    g_runnerReportSink(a, b, c);
}

void reportPathOutsideGameFolder(const std::string& name) {
    reportRunnerError(gameFolderRefusalText(), name, currentEventLocationText());
}
