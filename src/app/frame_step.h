#pragma once
// One frame of the running game as the frame loop calls it: the map scene's step, the drawn frame
// handed to the window, then the system keys.
#include "app/map_scene.h"

// The map scene of the running game, made on first use and kept until the program ends.
GameScene& runningGameScene();

// The map scene's frame step; a drawn frame is shown at once. Then the system keys are served.
void runMapSceneFrame(FrameDrawState& pacing);
