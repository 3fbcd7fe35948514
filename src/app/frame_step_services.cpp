#include "app/frame_step_services.h"

#include "app/pending_services.h"
#include "data/common_event.h"
#include "interp/event_runner.h"
#include "interp/runner_links.h"
#include "picture/game_system_state.h"

namespace {

FrameStepServices defaultServices() {
    FrameStepServices s;
    s.mainRunnerUpdate = [] { g_mainEventRunner.update(); };
    s.restartCommonEvents = [] {
        if (g_commonEvents.empty()) resizeCommonEvents(1);
        loadCommonEventFile("BasicData/CommonEvent.dat");
        compileCommonEventsLink();
    };
    s.startMainRunner = [] { g_mainEventRunner.start(true); };
    s.writePendingSaves = writePendingSaveSlots;
    s.screenEffects = [] { g_gameSystemState.stepScreenEffects(); };
    s.applyScreenFilter = [](int stage) { g_gameSystemState.applyScreenFilter(stage); };
    s.captureScreen = [](int kind) { return g_gameSystemState.captureScreen(kind); };
    // Map and characters, back layers, download, text windows, pictures and sound are not built yet:
    // their entries stay empty and the frame step skips them.
    return s;
}

FrameStepServices s_services = defaultServices();

}  // namespace

FrameStepServices& frameStepServices() {
    return s_services;
}

void resetFrameStepServices() {
    s_services = defaultServices();
}
