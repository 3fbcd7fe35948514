#pragma once
// What the event runner uses of the layers above it (main routine, debug window, frame loop). Each
// is one operation or global here, so the runner stays whole and testable on its own.
#include <cstdint>
#include <map>
#include <string>

#include "base/main_globals.h"
#include "base/shared_globals.h"

// The reset request and the debug window's log are in base/main_globals.h; the call-by-name cache
// and the common-event name index in base/shared_globals.h.

// Main routine: the game-end command's request to shut the program down. The runner has already set
// the scene state to -1, on which the main loop ends and the program shuts down in order; this call
// does nothing more.
void requestShutdown();
// Main routine: the system command's restart. The shell installs an operation that writes pending
// saves, abandons a running download, shuts the program down and runs it again with its arguments; it
// does not return. Without one installed (runner tests) the request does nothing.
using ProgramRestarter = void (*)();
ProgramRestarter setProgramRestarter(ProgramRestarter restarter);
void restartProgramLink();
// Frame loop: microseconds since the current frame began (valid while the frame step runs its updates).
int64_t frameElapsedMicroseconds();

// Where the runner's error reports go: by default showErrorReport with pending saves written first.
using RunnerReportSink = void (*)(const std::string& part1, const std::string& part2,
                                  const std::string& part3);
RunnerReportSink setRunnerReportSink(RunnerReportSink sink);
void reportRunnerError(const std::string& part1, const std::string& part2, const std::string& part3);
// The report of a file name from game data that the path test refuses: the refusal, the name and the
// location of the running event.
void reportPathOutsideGameFolder(const std::string& name);

