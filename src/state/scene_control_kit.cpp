/*
 * Passes the scene control's requests on to the platform layer. Both draw functions set brightness
 * and blend mode themselves, so settings left by earlier drawing do not change the result, and
 * they reset the blend mode for later drawing.
 */
#include "state/scene_control_kit.h"

#include "data/file_layer.h"
#include "data/file_size_limits.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/window.h"

int sceneKitMakeScreenImage(int width, int height) {
    return platform::makeImage(width, height, false);
}

void sceneKitDeleteImage(int image) {
    platform::deleteImage(image);
}

void sceneKitCaptureScreen(int width, int height, int image) {
    platform::copyScreenToImage(0, 0, width, height, image);
}

void sceneKitDrawFaded(int image, int alpha) {
    platform::setBrightness(255, 255, 255);
    platform::setBlendMode(platform::BlendAlpha, alpha);
    platform::drawImage(0, 0, image, false);
    platform::setBlendMode(platform::BlendNone, 255);
}

void sceneKitDrawWiped(int image, int blendImage, int border, int range) {
    platform::setBrightness(255, 255, 255);
    // Full alpha here, since the blend image and the border decide how much of the old screen
    // shows.
    platform::setBlendMode(platform::BlendAlpha, 255);
    platform::drawImageWiped(0, 0, image, false, blendImage, border, range);
    platform::setBlendMode(platform::BlendNone, 255);
}

int sceneKitLoadBlendImage(const std::string& path) {
    std::string bytes;
    // An incomplete read returns -1 before any decoding.
    if (readWholeDataFile(path.c_str(), bytes, kMaxImageFileBytes) != WholeFileRead::Done) return -1;
    return platform::loadImageFromMemory(bytes.data(), bytes.size());
}

void sceneKitClipMouse(bool clip) {
    platform::setMouseClip(clip);
}
