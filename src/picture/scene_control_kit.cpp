#include "picture/scene_control_kit.h"

#include "platform/window.h"

// These calls join the compositor and the window layer as those land; until then nothing is drawn and
// no image is made.
int sceneKitMakeScreenImage(int width, int height) {
    return -1;
}
void sceneKitDeleteImage(int image) {}
void sceneKitCaptureScreen(int width, int height, int image) {}
void sceneKitDrawFaded(int image, int alpha) {}
void sceneKitDrawWiped(int image, int blendImage, int border, int range) {}
int sceneKitLoadBlendImage(const std::string& path) {
    return -1;
}
void sceneKitClipMouse(bool clip) {
    platform::setMouseClip(clip);
}
