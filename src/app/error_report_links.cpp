/*
 * Binds the error report to the running program: defaultLinks gathers the addresses of the owners'
 * globals and the functions to call, and s_links is the one table that errorReportLinks hands out
 * by reference. A link replaced there counts from its next use, until resetErrorReportLinks
 * restores the defaults. The remaining functions copy runners into RunnerLocation values, from
 * which describeLocationChain builds the text.
 */
#include "app/error_report_links.h"

#include "app/debug_window.h"
#include "app/error_report.h"
#include "app/system_keys.h"
#include "base/input_state.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "runner/runner_links.h"
#include "save/save_manager.h"
#include "state/runner_globals.h"

namespace {

// The current runner comes first because the location text takes element 0 as the place of the
// error and the rest as its callers.
std::vector<RunnerLocation> runningChain() {
    std::vector<RunnerLocation> chain;
    for (const EventRunner* runner = g_currentRunner; runner != nullptr; runner = runner->parent) {
        chain.push_back(runnerLocation(*runner));
    }
    return chain;
}

// pollInputState needs no preparation, but the wait calls this link without a null check, so it
// must point at a function.
void beginNothing() {}

// The wait polls the frame's input record as the frame loop does.
ReportInput pollInputState() {
    updateInput(g_inputState);
    ReportInput input;
    input.f11Held = g_inputState.fKeyHeld[11];
    input.f12Held = g_inputState.fKeyHeld[12];
    input.decidePressed = g_inputState.buttonsPressed[ButtonDecide];
    input.decideHeld = g_inputState.buttons[ButtonDecide];
    input.mousePressed = g_inputState.mouseClicked[MouseIndexLeft];
    input.mouseHeld = g_inputState.mouseDown[MouseIndexLeft];
    return input;
}

bool windowShown() {
    return platform::isStarted() && !platform::isHeadless();
}

void serveSystemKeys() {
    updateSystemKeys(false);
}

// Set every field here: links{} leaves the others null, and the report uses them unchecked.
ErrorReportLinks defaultLinks() {
    ErrorReportLinks links{};
    links.resetRequested = &g_resetRequested;
    links.commandsThisFrame = &g_commandsThisFrame;
    links.debugLogText = &g_debugLogText;
    links.debugLogChanged = &g_debugLogChanged;
    links.currentMapEventId = &g_currentMapEventId;
    links.currentCommonEventId = &g_currentCommonEventId;
    links.currentCommandLine = &g_currentCommandLine;
    links.runningChain = runningChain;
    links.writePendingSaves = writePendingSaveSlots;
    links.refreshDebugWindow = refreshDebugWindow;
    links.beginInput = beginNothing;
    links.pollInput = pollInputState;
    links.systemKeys = serveSystemKeys;
    links.playerCanConfirm = windowShown;
    links.waitBetweenPolls = platform::waitMilliseconds;
    return links;
}

ErrorReportLinks s_links = defaultLinks();

}  // namespace

ErrorReportLinks& errorReportLinks() {
    return s_links;
}

void resetErrorReportLinks() {
    s_links = defaultLinks();
}

RunnerLocation runnerLocation(const EventRunner& runner) {
    RunnerLocation location;
    location.mapEventId = runner.mapEventId;
    location.commonEventId = runner.commonEventId;
    location.commandIndex = runner.commandIndex;
    // Lowers the printed line by one: with a child running, index 8 is shown as line7.
    location.childRunning = !runner.children.empty();
    return location;
}

std::string describeEventLocation(const EventRunner* runner, bool upward) {
    if (runner == nullptr) return std::string();
    std::vector<RunnerLocation> chain;
    if (upward) {
        for (const EventRunner* r = runner; r != nullptr; r = r->parent) chain.push_back(runnerLocation(*r));
    } else {
        const EventRunner* outermost = runner;
        while (outermost->parent != nullptr) outermost = outermost->parent;
        for (const EventRunner* r = outermost; r != nullptr;
             r = r->children.empty() ? nullptr : r->children.front().get()) {
            // Inserting at the front puts the outermost runner last, as describeLocationChain
            // expects. If A called B and B called C, the chain is C, B, A and the text reads A, B,
            // C.
            chain.insert(chain.begin(), runnerLocation(*r));
        }
    }
    return describeLocationChain(chain, upward);
}
