/*
 * Runs the screen transition and looks after the screen images and the mouse clip.
 * setTransitionImage stores the choice of fade or blend image, beginTransition copies it into the
 * running fields, countDownTransition lowers the countdown, and draw paints the old screen's
 * snapshot by it until it falls below 0. The snapshot has to be captured before the new scene is
 * drawn, or the old and new screens would look the same.
 */
#include "state/scene_control.h"

#include <algorithm>

#include "base/main_globals.h"
#include "state/game_state_links.h"
#include "state/scene_control_kit.h"

// The product is taken in 64 bits so that a large frame count cannot overflow; 10 of 20 frames
// left gives 2550 / 20 = 127.
int transitionFadeAlpha(int remaining, int total) {
    const int64_t alpha = int64_t(remaining) * 255 / std::max(1, total);
    return static_cast<int>(std::clamp<int64_t>(alpha, 0, 255));
}

int transitionWipeBorder(int remaining, int total) {
    return 255 - transitionFadeAlpha(remaining, total);
}

SceneControl::SceneControl() {
    // Games of data version 202 and older keep the older text layout values.
    if (gameDataVersion() <= 202) {
        oldDataValues[0] = 1;
        oldDataValues[1] = -1;
    }
}

void SceneControl::makeScreenBuffers() {
    sceneKitDeleteImage(screenSnapshot);
    sceneKitDeleteImage(screenHold);
    screenSnapshot = 0;
    screenHold = 0;
    pendingCommonEvent = -1;
    // Keeps the divisions below valid for a scale of 0; at scale 2 a width of 805 becomes 804.
    const int scale = std::max(1, g_screenScale);
    const int width = g_screenWidth / scale * scale;
    const int height = g_screenHeight / scale * scale;
    screenSnapshot = sceneKitMakeScreenImage(width, height);
    screenHold = sceneKitMakeScreenImage(width, height);
}

void SceneControl::clipMouseToWindow(int setting) {
    if (setting != -1) mouseClipSetting = std::clamp(setting, 0, 1);
    sceneKitClipMouse(g_isWindowed != 0 && mouseClipSetting != 0 && mouseClipEnabled != 0);
}

void SceneControl::draw() {
    if (transitionRunning == 0) return;
    if (transitionRemaining >= 0 && transitionTotal > 0) {
        if (runningFade != 0) {
            sceneKitDrawFaded(screenSnapshot, transitionFadeAlpha(transitionRemaining, transitionTotal));
        } else {
            sceneKitDrawWiped(screenSnapshot, runningImage,
                              transitionWipeBorder(transitionRemaining, transitionTotal),
                              kTransitionWipeRange);
        }
        return;
    }
    // This point is reached with transitionRunning still set, so a request replays the transition
    // with the length, fade and image of the run before it.
    if (snapshotRequest == 1) {
        // The frame drawn so far is the old screen; nothing more is drawn in this frame.
        snapshotRequest = 0;
        captureScreen();
        screenFrozen = 0;
        transitionRunning = 1;
        transitionCounter = transitionTotal;
        transitionRemaining = transitionTotal;
        return;
    }
    transitionRunning = 0;
    runningFade = -1;
    if (runningImage != transitionImage) {
        sceneKitDeleteImage(runningImage);
        runningImage = -1;
    }
}

void SceneControl::captureScreen() {
    sceneKitCaptureScreen(g_screenWidth, g_screenHeight, screenSnapshot);
}

void SceneControl::beginTransition() {
    screenFrozen = 0;
    transitionRunning = 1;
    transitionCounter = transitionFrames;
    // The old handle is freed before it is overwritten, unless the new run uses the same image.
    if (runningImage != transitionImage) sceneKitDeleteImage(runningImage);
    runningFade = transitionFade;
    runningImage = transitionImage;
    transitionTotal = transitionFrames;
    transitionRemaining = transitionFrames;
}

void SceneControl::countDownTransition(int frameStep) {
    transitionCounter = std::max(-10, transitionCounter - frameStep);
    // From 20 frames at step 1, the first call leaves 19 and 18, the twentieth 0 and -1, which
    // ends the run.
    transitionRemaining = std::max(-10, transitionCounter - frameStep);
}

void SceneControl::setTransitionImage(int id, int frames, bool flag) {
    // The image the running transition still shows is freed when that transition ends.
    if (transitionImage != runningImage && transitionImage >= 1) sceneKitDeleteImage(transitionImage);
    transitionImage = 0;
    if (id >= 0) {
        transitionFile = g_gameDataPath + systemDbString(11, id, 0);
        transitionImage = sceneKitLoadBlendImage(transitionFile);
        transitionFade = 0;
        transitionFrames = frames;
        transitionFlag = flag ? 1 : 0;
    } else if (id == -2) {
        // Fade, length and flag stay as chosen; with no file name the image stays 0.
        if (!transitionFile.empty()) transitionImage = sceneKitLoadBlendImage(transitionFile);
    } else {
        transitionFile.clear();
        transitionFade = 1;
        transitionFrames = frames;
        transitionFlag = flag ? 1 : 0;
    }
}
