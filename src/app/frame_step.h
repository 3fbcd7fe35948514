#pragma once
// One frame of the running game as the frame loop calls it: the map scene's step.
#include "app/map_scene.h"

// The map scene of the running game, made on first use and kept until the program ends.
GameScene& runningGameScene();

// The map scene's frame step; a drawn frame waits in the back screen for the frame loop to show it.
void runMapSceneFrame(FrameDrawState& pacing);
// The map scene's reset, run each time the frame loop is entered.
void resetRunningGameScene();

// The frame loop's step for its pacing record (any type with drawThisFrame, skipAccumulator and
// previousStepDrew): g_frameStepFunction = &runMapSceneFrameFor<FramePacer>.
template <typename Pacer>
void runMapSceneFrameFor(Pacer& pacer) {
    FrameDrawState pacing;
    pacing.drawThisFrame = pacer.drawThisFrame;
    pacing.skipAccumulator = pacer.skipAccumulator;
    pacing.previousStepDrew = pacer.previousStepDrew;
    runMapSceneFrame(pacing);
    pacer.skipAccumulator = pacing.skipAccumulator;
    pacer.previousStepDrew = pacing.previousStepDrew;
}
