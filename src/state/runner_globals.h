#pragma once
// State the event runners share: the per-frame command count, the location of the command that ran
// last, the reserved common event, the stop flag of a load, the debug watches and the text-input state.
// Main thread only.
#include <cstdint>
#include <set>

class EventRunner;

// Commands dispatched in this frame: set to 0 once a frame (to the count a frame ended with when its
// time budget split it, frame_budget.h).
extern int g_commandsThisFrame;
// mapEventId, commonEventId and commandIndex of the runner that last ran a command.
extern int g_currentMapEventId;
extern int g_currentCommonEventId;
extern int g_currentCommandLine;
// The runner whose commands run now; null outside a run.
extern EventRunner* g_currentRunner;
// A common event reserved for the main runner; -1 none.
extern int g_reservedCommonEvent;
// Set by a successful load: no runner executes further commands in this frame.
extern bool g_stopRunners;
// Variable IDs and picture numbers watched by the debug directives.
extern std::set<int32_t> g_valWatchSet;
extern std::set<int32_t> g_pictureWatchSet;
// A text-input field exists (1) or not; 1 while typing, 0 accepted, -1 cancelled or abandoned.
extern int g_textInputActive;
extern int g_textInputState;
