#include "app/error_report_links.h"

#include "picture/game_system_state.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace {

// Stand-ins for the runner's shared state until the event runner joins the build.
bool s_resetRequested = false;
int s_commandsThisFrame = 0;
std::string s_debugLogText;
int s_debugLogChanged = 0;
int s_currentMapEventId = -1;
int s_currentCommonEventId = -1;
int s_currentCommandLine = 0;

std::vector<RunnerLocation> noRunningChain() {
    return {};
}
void nothing() {}

// Reads the decide keys and the left button straight from the keyboard and mouse state.
struct RawDecide {
    bool decide = false;
    bool mouse = false;
};
RawDecide s_previous;

RawDecide readRawDecide() {
    RawDecide now;
    int configured = g_gameSystemState.keyboardKeys[0] - 100;
    now.decide = platform::isKeyDown(platform::ScanEnter) || platform::isKeyDown(platform::ScanSpace) ||
                 platform::isKeyDown(platform::ScanKeypadEnter) ||
                 (configured >= 0 && configured < platform::KeyStateCount && platform::isKeyDown(configured));
    now.mouse = (platform::mouseButtons() & platform::MouseLeft) != 0;
    return now;
}

void beginPlatformInput() {
    s_previous = readRawDecide();
}

ReportInput pollPlatformInput() {
    RawDecide now = readRawDecide();
    ReportInput input;
    input.f11Held = platform::isKeyDown(platform::ScanF11);
    input.f12Held = platform::isKeyDown(platform::ScanF12);
    input.decideHeld = now.decide;
    input.decidePressed = now.decide && !s_previous.decide;
    input.mouseHeld = now.mouse;
    input.mousePressed = now.mouse && !s_previous.mouse;
    s_previous = now;
    return input;
}

ErrorReportLinks defaultLinks() {
    ErrorReportLinks links{};
    links.resetRequested = &s_resetRequested;
    links.commandsThisFrame = &s_commandsThisFrame;
    links.debugLogText = &s_debugLogText;
    links.debugLogChanged = &s_debugLogChanged;
    links.currentMapEventId = &s_currentMapEventId;
    links.currentCommonEventId = &s_currentCommonEventId;
    links.currentCommandLine = &s_currentCommandLine;
    links.runningChain = noRunningChain;
    links.writePendingSaves = nothing;
    links.refreshDebugWindow = nothing;
    links.beginInput = beginPlatformInput;
    links.pollInput = pollPlatformInput;
    links.systemKeys = nothing;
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
