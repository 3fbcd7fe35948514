#pragma once
// Draw state and drawing operations of the compositor. Every drawing call goes to the current draw
// target with the current blend mode, parameter, brightness, sampling and mask use. Everything outside
// the target is clipped, and a draw clipped wholly or in part succeeds (true), as does one zoomed to
// nothing: false means the draw could not be made at all (no such image or target, coordinates or
// scales that are not finite, a shape or rectangle with no area, a source rectangle outside its image).
//
// Blend modes by number, with parameter p (0..255), source colour S after brightness and
// a = source alpha * p / 255, all in premultiplied colour:
//   0 none (source over, p ignored)        1 alpha: D = S*p + D*(1-a)
//   2 add: D = min(1, D + S*p)             3 subtract: D = max(0, D - S*p)
//   4 multiply: D = D*S                    10 inverted source: D = (Sa - S)*p + D*(1-a)
//   11 multiply with alpha: D = D*(S*p + 1 - a)
// Modes 0, 1 and 10 put the source alpha over the target alpha; the others keep the target alpha.
// Drawing "without transparency" treats the source as opaque (its colour as if laid over black).
#include <cstdint>

namespace platform {

enum BlendModeNumber {
    BlendNone = 0,
    BlendAlpha = 1,
    BlendAdd = 2,
    BlendSubtract = 3,
    BlendMultiply = 4,
    BlendInvert = 10,
    BlendMultiplyAlpha = 11,
};

// Sets blend mode and parameter (clamped to 0..255). An unknown mode number changes nothing and gives
// false.
bool setBlendMode(int mode, int param);
void getBlendMode(int* mode, int* param);
// Per-channel brightness, each clamped to 0..255; 255 leaves colours as they are.
void setBrightness(int red, int green, int blue);
void getBrightness(int* red, int* green, int* blue);
// Sampling of stretched, turned and four-point drawing: false nearest, true bilinear.
void setBilinear(bool bilinear);
bool bilinearSampling();
// Whether drawing is limited by the mask plane (while one exists).
void setMaskUse(bool on);
bool maskUse();
// The draw target: a screen handle (the back screen included). False, and the target kept, for any
// other handle.
bool setDrawTarget(int screen);
int drawTarget();
// Resets blend none/255, brightness 255, nearest sampling, mask use off, target the back screen.
void resetDrawState();

// --- Images ---------------------------------------------------------------------------------------

// The whole image with its top-left corner at (x, y).
bool drawImage(int x, int y, int image, bool transparent);
// The source rectangle (sx, sy, w, h) of the image at (x, y); clipped to the image.
bool drawImageRect(int x, int y, int sx, int sy, int w, int h, int image, bool transparent);
// Stretched to the rectangle (x1, y1)-(x2, y2); mirrored on an axis where the second edge is smaller.
bool drawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent);
bool drawImageStretchedF(double x1, double y1, double x2, double y2, int image, bool transparent);
// Turned by `angle` radians about the image point (cx, cy), which lands on (x, y), with separate
// (possibly negative, that is mirrored) scales.
bool drawImageRotated(double x, double y, double cx, double cy, double scaleX, double scaleY, double angle,
                      int image, bool transparent);
// The common form: one scale, turning about the image centre.
bool drawImageRotatedCentre(double x, double y, double scale, double angle, int image, bool transparent);
// Into the quadrilateral with the image's top-left, top-right, bottom-right and bottom-left corners at
// the four points (a projective mapping).
bool drawImageQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   int image, bool transparent);
// Tiles the image over the rectangle (x1, y1)-(x2, y2): tile (0, 0) has its top-left corner at
// (x1 + offsetX, y1 + offsetY), tiles are `scale` times the image size and turned by `angle` about that
// corner.
bool drawImageTiled(int x1, int y1, int x2, int y2, double offsetX, double offsetY, double scale,
                    double angle, int image, bool transparent);

// --- Shapes (colour 0xRRGGBB, opaque, then brightness and blend) ------------------------------------

// The pixels x1 <= x < x2, y1 <= y < y2 (corners in either order); the outline is one pixel wide.
bool drawBox(int x1, int y1, int x2, int y2, uint32_t rgb, bool filled);
// A line from (x1, y1) towards (x2, y2), the end point excluded; thickness 1 or more.
bool drawLine(int x1, int y1, int x2, int y2, uint32_t rgb, int thickness);
// The ellipse with centre (cx, cy) and radii rx, ry; outline of the given thickness when not filled.
bool drawOval(int cx, int cy, int rx, int ry, uint32_t rgb, bool filled, int thickness);
bool drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t rgb, bool filled);

// --- Wipe ------------------------------------------------------------------------------------------

// Draws the image at (x, y), its alpha further limited by the blend image's grey level v at each pixel:
// with T = border * (255 + range) / 255 - range the pixel keeps clamp((v - T) * 255 / range, 0, 255)
// of its alpha. border 0..255 (0 everything shown, 255 nothing), range 1..255 (clamped).
bool drawImageWiped(int x, int y, int image, bool transparent, int blendImage, int border, int range);

}  // namespace platform
