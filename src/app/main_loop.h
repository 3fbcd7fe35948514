#pragma once
// The main loop: runs the frame loop while the scene state is 1, restarts the game at state 0 and
// ends at -1 or when the window closes.
#include "app/frame_pacing.h"

// The frame step: one frame of the game (the map scene's step). It draws when pacer.drawThisFrame is
// set, and then sets pacer.previousStepDrew and resets pacer.skipAccumulator. Null selects the built-in
// step, which runs the main event runner and shows an empty screen.
using FrameStepFunction = void (*)(FramePacer& pacer);
extern FrameStepFunction g_frameStepFunction;
void builtInFrameStep(FramePacer& pacer);

// One frame of the frame loop after the pacing: shows the previous frame, polls input, runs the frame
// step, the frame counter and the scene-state checks. False when the frame loop must return (state no
// longer 1, or a replay ended).
bool runFrameAfterPacing(FramePacer& pacer, FrameClock& clock);

// The frame loop of one run of the scene state 1. Returns when the window is closing, the state
// changes or a replay ends.
void runFrameLoop(FramePacer& pacer, FrameClock& clock);

// Sets the pacing up for a frame loop run and renews the hat trust of the input state.
void beginFrameLoop(FramePacer& pacer, FrameClock& clock);

// The main loop of the running game: returns when the game ends (state -1 or a closed window).
// restartGame is called for every state 0.
void runMainLoop(void (*restartGame)());
