#include "app/frame_step.h"

namespace {

// The main routine's part of building the scene: the windows are published for the frame step, the
// graphics restore and the event runner, and load their images.
bool publishWindows(GameScene& scene) {
    g_messageWindow = &scene.messageWindow;
    g_choiceWindow = &scene.choiceWindow;
    scene.messageWindow.loadImage();
    scene.choiceWindow.loadImages();
    return true;
}

}  // namespace

GameScene& runningGameScene() {
    static GameScene scene;
    static const bool published = publishWindows(scene);
    (void)published;
    return scene;
}

void runMapSceneFrame(FrameDrawState& pacing) {
    runningGameScene().stepFrame(pacing);
}

void resetRunningGameScene() {
    runningGameScene().reset();
}
