#include "app/main_loop.h"

#include "app/debug_window.h"
#include "app/frame_step_services.h"
#include "app/system_keys.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/replay_recorder.h"
#include "platform/gamepad.h"
#include "platform/graphics/graphics.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "runner/frame_budget.h"
#include "runner/runner_links.h"
#include "save/save_manager.h"
#include "sound/sound_manager.h"
#include "state/game_system_state.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"

FrameStepFunction g_frameStepFunction = nullptr;

namespace {

// The message and choice windows close when the scene leaves the running state.
void closeWindows() {
    FrameStepServices& s = frameStepServices();
    if (s.messageClearPending) s.messageClearPending();
    if (s.choiceClearPending) s.choiceClearPending();
}

}  // namespace

void builtInFrameStep(FramePacer& pacer) {
    g_commandsThisFrame = frameCommandCountAtStart();
    if (g_resetRequested) {
        // The restart refresh: the request and a load's stop of the runners end together.
        g_resetRequested = false;
        g_stopRunners = false;
    }
    g_mainEventRunner.checkAutoStart();
    g_mainEventRunner.update();
    writePendingSaveSlots();
    // The back screen stays as it is (black): drawing it is all there is to draw.
    if (pacer.drawThisFrame) pacer.skipAccumulator = 0;
    pacer.previousStepDrew = pacer.drawThisFrame;
}

FrameLoopEntryFunction g_frameLoopEntryFunction = nullptr;

void leaveRunningScene() {
    closeWindows();
    stopAllSoundForSceneChange();
}

void beginFrameLoop(FramePacer& pacer, FrameClock& clock) {
    pacer.begin(g_frameStep);
    if (g_frameLoopEntryFunction) g_frameLoopEntryFunction();
    clock.processMessages();
    g_inputState.povTrusted = true;
    platform::PadState pad;
    if (platform::readPad(0, pad) && pad.pov[0] != -1) g_inputState.povTrusted = false;
    clock.processMessages();
}

bool runFrameAfterPacing(FramePacer& pacer, FrameClock& clock) {
    // The frame drawn by the previous step is shown right after the wait.
    if (pacer.previousStepDrew) platform::presentBackScreen(platform::isSmoothScaling());
    updateInput(g_inputState);
    if (g_replayPlaying && g_replayStopped) {
        g_replayPlaying = g_replayStopped = false;
        g_sceneControl.g_sceneState = 0;
        closeWindows();
        return false;
    }
    for (int i = 4; i > 0; --i) g_frameStartHistory[i] = g_frameStartHistory[i - 1];
    g_frameStartHistory[0] = clock.microseconds();

    {
        // The frame's event commands run on a time budget: past it, the frame ends early.
        const FrameBudgetScope budget;
        (g_frameStepFunction ? g_frameStepFunction : builtInFrameStep)(pacer);
    }
    if (g_sceneControl.g_sceneState == -1) return false;
    updateSystemKeys(false);
    finishDebugLogSave();
    countFrame(true, clock);
    if (g_sceneControl.g_sceneState != 1) {
        leaveRunningScene();
        return false;
    }
    // Replay fast-forward by the physical buttons: decide runs frames every 5 ms, with sub every 1 ms;
    // cancel stops the replay.
    if (g_replayPlaying && g_inputState.liveButtons[ButtonDecide]) {
        pacer.framePeriod = g_inputState.liveButtons[ButtonSub] ? 1 : 5;
    } else {
        pacer.framePeriod = pacer.basePeriod;
    }
    if (g_replayPlaying && g_inputState.liveButtons[ButtonCancel]) g_replayStopped = true;
    return true;
}

void runFrameLoop(FramePacer& pacer, FrameClock& clock) {
    beginFrameLoop(pacer, clock);
    for (;;) {
        if (clock.processMessages() != 0) return;
        if (!pacer.pace(g_gameSystemState.frameSkipFactor, g_frameStep)) return;
        if (!runFrameAfterPacing(pacer, clock)) return;
    }
}

void runMainLoop(void (*restartGame)()) {
    FrameClock& clock = platformFrameClock();
    FramePacer pacer(clock);
    for (;;) {
        if (clock.processMessages() != 0) return;
        if (g_sceneControl.g_sceneState == 1) runFrameLoop(pacer, clock);
        if (g_sceneControl.g_sceneState == 0) {
            g_resetRequested = true;
            restartGame();
        }
        if (g_sceneControl.g_sceneState == -1) return;
    }
}
