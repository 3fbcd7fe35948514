#pragma once
// One frame of the running game as the frame loop calls it: the map scene's step, the drawn frame
// handed to the window, then the system keys.
#include "app/map_scene.h"

// The map scene of the running game, made on first use and kept until the program ends.
GameScene& runningGameScene();

// The map scene's frame step; a drawn frame is shown at once. Then the system keys are served.
void runMapSceneFrame(FrameDrawState& pacing);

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
