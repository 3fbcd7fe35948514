#include "app/frame_step.h"

#include "app/system_keys.h"
#include "picture/scene_control.h"
#include "platform/graphics/graphics.h"
#include "platform/window.h"

GameScene& runningGameScene() {
    static GameScene scene;
    return scene;
}

void runMapSceneFrame(FrameDrawState& pacing) {
    runningGameScene().stepFrame(pacing);
    if (pacing.previousStepDrew) platform::presentBackScreen(platform::isSmoothScaling());
    if (g_sceneControl.g_sceneState == 1) updateSystemKeys(false);
}
