#pragma once
// The drawing and window calls of the scene control, in one place: the transition's images, the fade
// and the wipe, and the mouse clip.
#include <string>

// A screen-sized image without alpha; -1 on failure.
int sceneKitMakeScreenImage(int width, int height);
void sceneKitDeleteImage(int image);
// Copies the rectangle (0, 0)-(width, height) of the current draw target into image.
void sceneKitCaptureScreen(int width, int height, int image);
// Draws image at (0, 0) without transparency at the given alpha, brightness full; the blend mode is
// none again afterwards.
void sceneKitDrawFaded(int image, int alpha);
// Draws image at (0, 0) without transparency through the blend image with border and range.
void sceneKitDrawWiped(int image, int blendImage, int border, int range);
// Loads a blend image from a path of the data folder; -1 when it cannot be loaded.
int sceneKitLoadBlendImage(const std::string& path);
// Keeps the mouse inside the window (true) or lets it go.
void sceneKitClipMouse(bool clip);
