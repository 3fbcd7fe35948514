#include "app/frame_step.h"

GameScene& runningGameScene() {
    static GameScene scene;
    return scene;
}

void runMapSceneFrame(FrameDrawState& pacing) {
    runningGameScene().stepFrame(pacing);
}

void resetRunningGameScene() {
    runningGameScene().reset();
}
