#pragma once
// What the error report uses of the event runner, the input poll, the save manager, the debug window
// and the system keys. Each link points at its owner's global or operation. Tests may point a link
// elsewhere and must restore it.
#include <string>
#include <vector>

#include "base/debug_log.h"

class EventRunner;

// One runner of a call chain, as the location texts show it.
struct RunnerLocation {
    int mapEventId = -1;     // -1 none
    int commonEventId = -1;  // -1 none
    int commandIndex = 0;
    bool childRunning = false;  // the runner waits for a called event
};

// The input that ends the report's wait, as one poll sees it.
struct ReportInput {
    bool f11Held = false;
    bool f12Held = false;
    bool decidePressed = false;  // newly pressed since the previous poll
    bool decideHeld = false;
    bool mousePressed = false;  // left button
    bool mouseHeld = false;
};

struct ErrorReportLinks {
    bool* resetRequested;    // a restart, reset or load is pending: no report then
    int* commandsThisFrame;  // set to the per-frame limit to stop the running event
    DebugLog* debugLogText;  // the debug window's log (game code page, CR LF lines)
    int* debugLogChanged;
    const int* currentMapEventId;
    const int* currentCommonEventId;
    const int* currentCommandLine;
    // The running runner followed by its callers, outermost last; empty when no runner runs.
    std::vector<RunnerLocation> (*runningChain)();
    void (*writePendingSaves)();
    void (*refreshDebugWindow)();
    // Starts a report's wait (remembers what is held now) and polls once per pass.
    void (*beginInput)();
    ReportInput (*pollInput)();
    // The system keys, served when F11 or F12 ends a wait.
    void (*systemKeys)();
    // Whether the player can confirm a report at all: only with a window shown. Headless, and before
    // the window exists, a report is drawn and logged and the game goes on at once.
    bool (*playerCanConfirm)();
    // The pause between two polls of the wait; -1 when the window is closing.
    int (*waitBetweenPolls)(int milliseconds);
};

ErrorReportLinks& errorReportLinks();
// Puts every link back to its owner.
void resetErrorReportLinks();

// A runner as the location texts show it.
RunnerLocation runnerLocation(const EventRunner& runner);

// The chain of runners from `runner`: upward to its outermost caller (" <- \r\n" between), or
// downward from its outermost caller through each first child (" -> \r\n" between). Empty for null.
std::string describeEventLocation(const EventRunner* runner, bool upward);
