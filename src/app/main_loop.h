#pragma once
// The main loop: runs the frame loop while the scene state is 1, restarts the game at state 0 and
// ends at -1 or when the window closes.
#include "app/frame_pacing.h"

// The frame step: one frame of the game (the map scene's step). It draws into the back screen when
// pacer.drawThisFrame is set, and then sets pacer.previousStepDrew and resets pacer.skipAccumulator;
// the frame loop shows the drawn frame after its next wait. Null selects the built-in step, which runs
// the main event runner and leaves the back screen black.
using FrameStepFunction = void (*)(FramePacer& pacer);
extern FrameStepFunction g_frameStepFunction;
void builtInFrameStep(FramePacer& pacer);

// Called each time the frame loop is entered (the map scene rebinds its sprites); null: nothing.
using FrameLoopEntryFunction = void (*)();
extern FrameLoopEntryFunction g_frameLoopEntryFunction;

// One frame of the frame loop after the pacing: shows the frame the previous step drew, polls input,
// runs the frame step, the system keys, the frame counter and the scene-state checks. False when the
// frame loop must return (state no longer 1, or a replay ended).
bool runFrameAfterPacing(FramePacer& pacer, FrameClock& clock);

// What the frame loop does when the scene leaves state 1 (after a frame step or a system key changed
// it): the message and choice windows close and the sounds stop for the scene change.
void leaveRunningScene();

// The frame loop of one run of the scene state 1. Returns when the window is closing, the state
// changes or a replay ends.
void runFrameLoop(FramePacer& pacer, FrameClock& clock);

// Sets the pacing up for a frame loop run, calls g_frameLoopEntryFunction and renews the hat trust
// of the input state.
void beginFrameLoop(FramePacer& pacer, FrameClock& clock);

// The main loop of the running game: returns when the game ends (state -1 or a closed window).
// restartGame is called for every state 0.
void runMainLoop(void (*restartGame)());
