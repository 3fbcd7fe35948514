/*
 * Keeps the draw state (blend, brightness, sampling, mask use, target) and draws images with it
 * onto the current target. Each image draw looks up source and target by handle, clips to a box on
 * the target, and returns true early when nothing of it is visible. Unscaled blits copy or blend
 * rows directly. Stretched, turned, four-point and tiled draws instead build a matrix from target
 * to source coordinates and pass it with the box to drawMapped. The wipe first builds a faded copy
 * of the source in a scratch buffer and blends that.
 */
#include "platform/graphics/graphics_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/draw_core.h"

namespace platform {

using namespace gfx;

// The mode is checked before anything is stored, so an unknown number leaves both the old mode and
// the old parameter in place.
bool setBlendMode(int mode, int param) {
    GraphicsState* s = state();
    if (!s) return false;
    switch (mode) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 10:
        case 11:
            break;
        default:
            return false;
    }
    s->draw.blendMode = mode;
    s->draw.blendParam = std::clamp(param, 0, 255);
    return true;
}

// Either pointer may be null. Without a compositor the answer is 0 and 255, the same values a
// reset state has.
void getBlendMode(int* mode, int* param) {
    GraphicsState* s = state();
    if (mode) *mode = s ? s->draw.blendMode : 0;
    if (param) *param = s ? s->draw.blendParam : 255;
}

void setBrightness(int red, int green, int blue) {
    GraphicsState* s = state();
    if (!s) return;
    s->draw.bright[0] = std::clamp(red, 0, 255);
    s->draw.bright[1] = std::clamp(green, 0, 255);
    s->draw.bright[2] = std::clamp(blue, 0, 255);
}

void getBrightness(int* red, int* green, int* blue) {
    GraphicsState* s = state();
    if (red) *red = s ? s->draw.bright[0] : 255;
    if (green) *green = s ? s->draw.bright[1] : 255;
    if (blue) *blue = s ? s->draw.bright[2] : 255;
}

void setBilinear(bool bilinear) {
    if (GraphicsState* s = state()) s->draw.bilinear = bilinear;
}
bool bilinearSampling() {
    GraphicsState* s = state();
    return s && s->draw.bilinear;
}
void setMaskUse(bool on) {
    if (GraphicsState* s = state()) s->draw.useMask = on;
}
bool maskUse() {
    GraphicsState* s = state();
    return s && s->draw.useMask;
}

// The isScreen_ test turns away handles of ordinary images. On any failure the previous target
// stays in use.
bool setDrawTarget(int screen) {
    GraphicsState* s = state();
    Image* image = findImage(screen);
    if (!s || !image || !image->isScreen_) return false;
    s->draw.target = screen;
    return true;
}

int drawTarget() {
    GraphicsState* s = state();
    return s ? s->draw.target : -1;
}

// The assignment replaces the whole state with its defaults, target included, so the back screen
// handle has to be stored after it.
void resetDrawState() {
    GraphicsState* s = state();
    if (!s) return;
    s->draw = DrawState{};
    s->draw.target = s->backScreen;
}

// --- Blits ------------------------------------------------------------------------------------------

bool drawImage(int x, int y, int image, bool transparent) {
    Image* src = findImage(image);
    if (!src) return false;
    return drawImageRect(x, y, 0, 0, src->width(), src->height(), image, transparent);
}

// Clips twice, moving the other side along each time. With x = 5 and sx = -2 the source starts at
// 0 and the placed corner moves to 7. With x = -3 and sx = 0 the target starts at 0 and reading
// begins at source column 3.
bool drawImageRect(int x, int y, int sx, int sy, int w, int h, int image, bool transparent) {
    Image* src = findImage(image);
    Image* target = targetImage();
    if (!src || !target || w <= 0 || h <= 0) return false;
    // Clip the source rectangle to the image, then the placed rectangle to the target, in 64 bits.
    long long sx0 = std::max<long long>(sx, 0), sy0 = std::max<long long>(sy, 0);
    long long sx1 = std::min<long long>(static_cast<long long>(sx) + w, src->width());
    long long sy1 = std::min<long long>(static_cast<long long>(sy) + h, src->height());
    // Nothing of the image lies in the requested rectangle, which counts as a failed draw, unlike
    // one that misses the target below.
    if (sx1 <= sx0 || sy1 <= sy0) return false;
    long long dx0 = static_cast<long long>(x) + (sx0 - sx), dy0 = static_cast<long long>(y) + (sy0 - sy);
    long long cx0 = std::max<long long>(dx0, 0), cy0 = std::max<long long>(dy0, 0);
    long long cx1 = std::min<long long>(dx0 + (sx1 - sx0), target->width());
    long long cy1 = std::min<long long>(dy0 + (sy1 - sy0), target->height());
    if (cx1 <= cx0 || cy1 <= cy0) return true;  // wholly outside the target
    Rect box{static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1), static_cast<int>(cy1)};
    // The cut made at the target's left and top edges is added to the source start, so the picture
    // does not shift when partly off screen.
    int srcX = static_cast<int>(sx0 + (cx0 - dx0)), srcY = static_cast<int>(sy0 + (cy0 - dy0));
    // The fast paths below write or blend pixels without consulting currentBlend, so they may run
    // only when plainOver() holds.
    const bool plain = plainOver();
    if (plain && (!transparent || src->store_->opaque)) {
        // An opaque copy: straight row loops.
        const int w = box.width();
        if (src->store_->opaque) {
            uint32_t* d = target->pixels() + static_cast<size_t>(box.y0) * target->pitch() + box.x0;
            const uint32_t* s = src->pixels() + static_cast<size_t>(srcY) * src->pitch() + srcX;
            const size_t dPitch = static_cast<size_t>(target->pitch()), sPitch = static_cast<size_t>(src->pitch());
            for (int y = box.y0; y < box.y1; ++y, d += dPitch, s += sPitch) {
                // Sprite-wide rows are copied in place in 16-byte pieces; a library call costs more
                // than such a row takes.
                if (w <= 64) {
                    int x = 0;
                    // A row of 10 pixels takes two 16-byte pieces here, and the loop after it
                    // copies the last 2 singly.
                    for (; x + 4 <= w; x += 4) std::memcpy(d + x, s + x, 16);
                    for (; x < w; ++x) d[x] = s[x];
                } else {
                    std::memcpy(d, s, static_cast<size_t>(w) * 4);
                }
            }
            return true;
        }
        for (int y = box.y0; y < box.y1; ++y) {
            const uint32_t* s = src->pixels() + static_cast<size_t>(srcY + y - box.y0) * src->pitch() + srcX;
            uint32_t* d = target->pixels() + static_cast<size_t>(y) * target->pitch() + box.x0;
            // Premultiplied colour already equals the colour laid over black, so setting the alpha
            // byte is enough to make the pixel opaque.
            for (int x = 0; x < w; ++x) d[x] = s[x] | 0xFF000000u;
        }
        return true;
    }
    // The source has some transparency and is drawn with it, so rows are composited over the
    // target rather than copied.
    if (plain) {
        overBlock(target->pixels() + static_cast<size_t>(box.y0) * target->pitch() + box.x0, target->pitch(),
                  src->pixels() + static_cast<size_t>(srcY) * src->pitch() + srcX, src->pitch(), box.width(),
                  box.height());
        return true;
    }
    const uint32_t* first = src->pixels() + static_cast<size_t>(srcY) * src->pitch() + srcX;
    blendBlock(*target, box, first, src->pitch(), currentBlend(transparent));
    return true;
}

bool drawImageStretchedF(double x1, double y1, double x2, double y2, int image, bool transparent) {
    Image* src = findImage(image);
    Image* target = targetImage();
    if (!src || !target || !(x1 != x2) || !(y1 != y2)) return false;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    // The pixels whose centres lie inside the rectangle.
    const Rect clip = targetRect(*target);
    // Pixel i has its centre at i + 0.5, so the first one at or past v is ceil(v - 0.5). From 1.5
    // to 3.5 this gives pixels 1 and 2. Clamping while still a double keeps the cast to int in
    // range for huge coordinates.
    auto edge = [](double v, int lo, int hi) {
        return static_cast<int>(
            std::clamp(std::ceil(v - 0.5), static_cast<double>(lo), static_cast<double>(hi)));
    };
    Rect box =
        intersect(Rect{edge(std::min(x1, x2), clip.x0, clip.x1), edge(std::min(y1, y2), clip.y0, clip.y1),
                       edge(std::max(x1, x2), clip.x0, clip.x1), edge(std::max(y1, y2), clip.y0, clip.y1)},
                  clip);
    if (box.empty()) return true;  // wholly outside the target
    // Target to source scale, negative on a mirrored axis. With x1 = 10, x2 = 0 and a width of 10,
    // kx is -1 and the offset 10, so target 0.5 reads source 9.5.
    const double kx = src->width() / (x2 - x1), ky = src->height() / (y2 - y1);
    pixman_f_transform t{};
    t.m[0][0] = kx;
    t.m[0][2] = -x1 * kx;
    t.m[1][1] = ky;
    t.m[1][2] = -y1 * ky;
    t.m[2][2] = 1;
    return drawMapped(*src, transparent, t, box, SourceEdge::Pad);
}

bool drawImageStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
    Image* src = findImage(image);
    // An unscaled rectangle is a plain blit (and takes its fast path).
    if (src && x2 - static_cast<long long>(x1) == src->width() &&
        y2 - static_cast<long long>(y1) == src->height())
        return drawImage(x1, y1, image, transparent);
    return drawImageStretchedF(x1, y1, x2, y2, image, transparent);
}

bool drawImageRotated(double x, double y, double cx, double cy, double scaleX, double scaleY, double angle,
                      int image, bool transparent) {
    Image* src = findImage(image);
    Image* target = targetImage();
    if (!src || !target || !std::isfinite(angle) || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return false;
    // Must come before the matrix, which divides by both scales.
    if (scaleX == 0 || scaleY == 0) return std::isfinite(x) && std::isfinite(y);  // zoomed to nothing
    const double c = std::cos(angle), s = std::sin(angle);
    const double w = src->width(), h = src->height();
    double us[4] = {0, w, w, 0}, vs[4] = {0, 0, h, h}, xs[4], ys[4];
    // Maps the image corners forward onto the target, just to find the box of pixels to visit.
    // With y pointing down, a positive angle turns clockwise.
    for (int i = 0; i < 4; ++i) {
        double du = (us[i] - cx) * scaleX, dv = (vs[i] - cy) * scaleY;
        xs[i] = x + c * du - s * dv;
        ys[i] = y + s * du + c * dv;
    }
    Rect box;
    if (!boundingBox(xs, ys, 4, targetRect(*target), &box)) return false;
    if (box.empty()) return true;  // wholly outside the target
    // The inverse of the corner mapping: move (x, y) to the origin, turn back, divide by the
    // scales, then add (cx, cy). With angle 0, scaleX 2, cx 0 and x 10, target 14 reads source 2.
    pixman_f_transform t{};
    t.m[0][0] = c / scaleX;
    t.m[0][1] = s / scaleX;
    t.m[0][2] = cx - (c * x + s * y) / scaleX;
    t.m[1][0] = -s / scaleY;
    t.m[1][1] = c / scaleY;
    t.m[1][2] = cy - (-s * x + c * y) / scaleY;
    t.m[2][2] = 1;
    return drawMapped(*src, transparent, t, box, SourceEdge::None);
}

bool drawImageRotatedCentre(double x, double y, double scale, double angle, int image, bool transparent) {
    Image* src = findImage(image);
    if (!src) return false;
    // Halved as doubles: the centre of a 5 pixel wide image is 2.5, not 2.
    return drawImageRotated(x, y, src->width() / 2.0, src->height() / 2.0, scale, scale, angle, image,
                            transparent);
}

bool drawImageQuad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   int image, bool transparent) {
    Image* src = findImage(image);
    Image* target = targetImage();
    if (!src || !target) return false;
    double xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    Rect box;
    if (!boundingBox(xs, ys, 4, targetRect(*target), &box)) return false;
    if (box.empty()) {
        // Wholly outside the target; a quadrilateral without area is no draw at all.
        const double area =
            (x1 * y2 - x2 * y1) + (x2 * y3 - x3 * y2) + (x3 * y4 - x4 * y3) + (x4 * y1 - x1 * y4);
        return area != 0;
    }
    // The unit square onto the quadrilateral (corners 0,0 1,0 1,1 0,1 onto points 1, 2, 3, 4).
    double dx1 = x2 - x3, dx2 = x4 - x3, dx3 = x1 - x2 + x3 - x4;
    double dy1 = y2 - y3, dy2 = y4 - y3, dy3 = y1 - y2 + y3 - y4;
    double g = 0, h = 0;
    // Both sums are zero for a parallelogram, where g and h stay 0 and the mapping is affine. For
    // the corners (0,0) (4,0) (3,2) (1,2), dx3 is -2 and den is -4, giving g = 0 and h = 1.
    if (dx3 != 0 || dy3 != 0) {
        double den = dx1 * dy2 - dx2 * dy1;
        // Points 2, 3 and 4 lie on one line, so no projective mapping exists.
        if (den == 0) return false;
        g = (dx3 * dy2 - dx2 * dy3) / den;
        h = (dx1 * dy3 - dx3 * dy1) / den;
    }
    pixman_f_transform fwd{};
    const double w = src->width(), hh = src->height();
    // Dividing the columns by the image size makes the matrix take source pixels instead of unit
    // square coordinates.
    fwd.m[0][0] = (x2 - x1 + g * x2) / w;
    fwd.m[0][1] = (x4 - x1 + h * x4) / hh;
    fwd.m[0][2] = x1;
    fwd.m[1][0] = (y2 - y1 + g * y2) / w;
    fwd.m[1][1] = (y4 - y1 + h * y4) / hh;
    fwd.m[1][2] = y1;
    fwd.m[2][0] = g / w;
    fwd.m[2][1] = h / hh;
    fwd.m[2][2] = 1;
    // drawMapped needs target to source, the opposite direction. A matrix that cannot be inverted
    // means a quadrilateral without area.
    pixman_f_transform inv;
    if (!pixman_f_transform_invert(&inv, &fwd)) return false;
    // Keep the homogeneous scale near 1 so the fixed-point form keeps its precision.
    if (inv.m[2][2] != 0 && std::isfinite(inv.m[2][2])) {
        double k = 1.0 / inv.m[2][2];
        // Scaling all nine entries alike leaves a projective mapping unchanged.
        for (auto& row : inv.m)
            for (double& v : row) v *= k;
    }
    return drawMapped(*src, transparent, inv, box, SourceEdge::None);
}

bool drawImageTiled(int x1, int y1, int x2, int y2, double offsetX, double offsetY, double scale,
                    double angle, int image, bool transparent) {
    Image* src = findImage(image);
    Image* target = targetImage();
    if (!src || !target || !std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(offsetX) ||
        !std::isfinite(offsetY) || scale == 0 || x1 == x2 || y1 == y2)
        return false;
    Rect box = intersect(Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)},
                         targetRect(*target));
    if (box.empty()) return true;  // wholly outside the target
    const double c = std::cos(angle), s = std::sin(angle);
    // The corner of tile (0, 0), counted from the smaller corner whichever order the points came
    // in.
    const double ox = std::min(x1, x2) + offsetX, oy = std::min(y1, y2) + offsetY;
    // Turns back about that corner and divides by the scale. With x1 = 100, offsetX = 10, scale 2
    // and angle 0, target 110 reads source 0 and target 100 reads -5, which belongs to the tile
    // before.
    pixman_f_transform t{};
    t.m[0][0] = c / scale;
    t.m[0][1] = s / scale;
    t.m[0][2] = -(c * ox + s * oy) / scale;
    t.m[1][0] = -s / scale;
    t.m[1][1] = c / scale;
    t.m[1][2] = -(-s * ox + c * oy) / scale;
    t.m[2][2] = 1;
    return drawMapped(*src, transparent, t, box, SourceEdge::Tile);
}

// --- Wipe -------------------------------------------------------------------------------------------

bool drawImageWiped(int x, int y, int image, bool transparent, int blendImage, int border, int range) {
    Image* src = findImage(image);
    Image* blend = findImage(blendImage);
    Image* target = targetImage();
    if (!src || !blend || !target) return false;
    border = std::clamp(border, 0, 255);
    range = std::clamp(range, 1, 255);
    // Runs from -range at border 0, where even level 0 is fully kept, to 255 at border 255, where
    // even level 255 is dropped.
    const int threshold = border * (255 + range) / 255 - range;
    // The far edges are summed in 64 bits and capped, so an image placed near the largest int does
    // not wrap round.
    Rect box = intersect(
        Rect{x, y, static_cast<int>(std::min<long long>(static_cast<long long>(x) + src->width(), INT32_MAX)),
             static_cast<int>(std::min<long long>(static_cast<long long>(y) + src->height(), INT32_MAX))},
        targetRect(*target));
    if (box.empty()) return true;  // wholly outside the target
    const int w = box.width(), h = box.height();
    uint32_t* buf = scratch(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j) {
        // Source and blend image share this row and the column below, so the wipe pattern is
        // anchored to the image's corner and moves with it.
        int sy = box.y0 + j - y;
        const uint32_t* srow = src->pixels() + static_cast<size_t>(sy) * src->pitch();
        const uint32_t* brow =
            sy < blend->height() ? blend->pixels() + static_cast<size_t>(sy) * blend->pitch() : nullptr;
        for (int i = 0; i < w; ++i) {
            int sx = box.x0 + i - x;
            uint32_t p = srow[sx] | (transparent ? 0u : 0xFF000000u);
            // Grey level of the blend image; outside it the level is 0.
            int v = 0;
            if (brow && sx < blend->width()) {
                uint32_t b = brow[sx];
                // Green counts double, and the weights add up to 4, so the level stays within
                // 0..255.
                v = static_cast<int>((((b >> 16) & 255) + 2 * ((b >> 8) & 255) + (b & 255)) / 4);
            }
            // With border 128 and range 64 the threshold is 96: level 96 gives 0, level 128 gives
            // 127 and level 160 gives 255.
            int k = std::clamp((v - threshold) * 255 / range, 0, 255);
            // Colour is premultiplied, so it has to be scaled by k together with the alpha.
            buf[static_cast<size_t>(j) * w + i] = (mul255(p >> 24, k) << 24) |
                                                  (mul255((p >> 16) & 255, k) << 16) |
                                                  (mul255((p >> 8) & 255, k) << 8) | mul255(p & 255, k);
        }
    }
    // Passes true even for a draw without transparency: opacity was already forced when p was
    // read, and treating the buffer as opaque now would lose the fade. Its rows are packed, so the
    // pitch is w.
    blendBlock(*target, box, buf, w, currentBlend(true));
    return true;
}

}  // namespace platform
