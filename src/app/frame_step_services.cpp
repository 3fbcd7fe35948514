#include "app/frame_step_services.h"

#include "app/pending_services.h"
#include "data/common_event.h"
#include "interp/event_runner.h"
#include "interp/runner_links.h"
#include "net/download_job.h"
#include "text/choice_window.h"
#include "text/message_window.h"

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
    // The text windows, through the addresses the main routine published (none before the scene is
    // built).
    s.choiceUpdate = [] {
        if (g_choiceWindow) g_choiceWindow->update();
    };
    s.messageUpdate = [] {
        if (g_messageWindow) g_messageWindow->update();
    };
    s.choiceClearPending = [] {
        if (g_choiceWindow) g_choiceWindow->clearPending();
    };
    s.messageClearPending = [] {
        if (g_messageWindow) g_messageWindow->clearPending();
    };
    s.windowsClearAndReload = [] {
        if (g_choiceWindow) g_choiceWindow->loadImages();
        if (g_messageWindow) {
            g_messageWindow->clearPending();
            g_messageWindow->loadImage();
        }
    };
    s.reloadWindowImages = [] {
        if (g_choiceWindow) g_choiceWindow->loadImages();
        if (g_messageWindow) g_messageWindow->loadImage();
    };
    s.drawWindows = [] {
        if (g_messageWindow) g_messageWindow->draw();
        if (g_choiceWindow) g_choiceWindow->draw();
    };
    // Map and characters, back layers, pictures and sound are not built yet: their entries stay empty
    // and the frame step skips them.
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
