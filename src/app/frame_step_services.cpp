#include "app/frame_step_services.h"

#include "app/pending_services.h"
#include "data/common_event.h"
#include "interp/event_runner.h"
#include "interp/runner_links.h"
#include "net/download_job.h"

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
    s.downloadPoll = [] { g_downloadJob.poll(); };
    // Map and characters, back layers, text windows, pictures and sound are not built yet:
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
