#include "platform/graphics/draw_core.h"

#include <algorithm>
#include <cmath>

namespace platform::gfx {

BlendSetup currentBlend(bool transparent) {
    const DrawState& d = state()->draw;
    BlendSetup setup;
    setup.mode = d.blendMode;
    setup.param = d.blendParam;
    for (int i = 0; i < 3; ++i) setup.bright[i] = d.bright[i];
    setup.opaqueSource = !transparent;
    return setup;
}

bool plainOver() {
    const GraphicsState* s = state();
    const DrawState& d = s->draw;
    if (d.blendMode != 0 && !(d.blendMode == 1 && d.blendParam == 255)) return false;
    if (d.bright[0] != 255 || d.bright[1] != 255 || d.bright[2] != 255) return false;
    return !(d.useMask && s->maskPlaneExists);
}

Rect targetRect(const Image& target) {
    return Rect{0, 0, target.width(), target.height()};
}

uint32_t* scratch(size_t n) {
    std::vector<uint32_t>& buf = state()->scratch;
    if (buf.size() < n) buf.resize(n);
    return buf.data();
}

void blendBlock(Image& target, const Rect& box, const uint32_t* src, int srcPitch, const BlendSetup& setup) {
    GraphicsState* s = state();
    bool masked = s->draw.useMask && s->maskPlaneExists;
    const int mw = s->screenWidth, mh = s->screenHeight;
    uint32_t* base = target.pixels();
    const int pitch = target.pitch();
    for (int y = box.y0; y < box.y1; ++y) {
        uint32_t* dst = base + static_cast<size_t>(y) * pitch;
        const uint32_t* row = src + static_cast<size_t>(y - box.y0) * srcPitch;
        if (!masked || y >= mh) {
            blendSpan(dst + box.x0, row, box.width(), setup, nullptr);
            continue;
        }
        // The mask covers x < mw of this row; the rest of the row is drawn freely.
        const uint8_t* maskRow = s->maskPlane.data() + static_cast<size_t>(y) * mw;
        int split = std::clamp(mw, box.x0, box.x1);
        if (split > box.x0) blendSpan(dst + box.x0, row, split - box.x0, setup, maskRow + box.x0);
        if (box.x1 > split) blendSpan(dst + split, row + (split - box.x0), box.x1 - split, setup, nullptr);
    }
}

bool boundingBox(const double* xs, const double* ys, int n, const Rect& clip, Rect* out) {
    double x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    // Clamp in floating point first so that huge values never reach an int conversion.
    auto clampTo = [](double v, int lo, int hi) {
        return std::clamp(v, static_cast<double>(lo), static_cast<double>(hi));
    };
    Rect r{static_cast<int>(std::floor(clampTo(x0, clip.x0, clip.x1))),
           static_cast<int>(std::floor(clampTo(y0, clip.y0, clip.y1))),
           static_cast<int>(std::ceil(clampTo(x1, clip.x0, clip.x1))),
           static_cast<int>(std::ceil(clampTo(y1, clip.y0, clip.y1)))};
    *out = intersect(r, clip);
    return !out->empty();
}

bool drawMapped(Image& src, bool transparent, const pixman_f_transform& destToSrc, const Rect& box,
                SourceEdge edge) {
    Image* target = targetImage();
    if (!target || box.empty()) return false;
    // Work in coordinates relative to the box corner, so the translation stays small.
    pixman_f_transform local = destToSrc;
    for (auto& row : local.m) row[2] += row[0] * box.x0 + row[1] * box.y0;
    if (edge == SourceEdge::Tile && local.m[2][0] == 0 && local.m[2][1] == 0 && local.m[2][2] == 1) {
        // Only the phase of a tiling matters.
        local.m[0][2] = std::fmod(local.m[0][2], static_cast<double>(src.width()));
        local.m[1][2] = std::fmod(local.m[1][2], static_cast<double>(src.height()));
    }
    for (const auto& row : local.m)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    pixman_transform_t t;
    if (!pixman_transform_from_pixman_f_transform(&t, &local)) return false;
    pixman_image_t* view = src.view(!transparent);
    pixman_image_t* dst = target->view(false);
    if (!view || !dst) return false;
    pixman_image_set_transform(view, &t);
    pixman_image_set_filter(view, state()->draw.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
    pixman_image_set_repeat(view, edge == SourceEdge::Tile  ? PIXMAN_REPEAT_NORMAL
                                  : edge == SourceEdge::Pad ? PIXMAN_REPEAT_PAD
                                                            : PIXMAN_REPEAT_NONE);
    if (plainOver()) {
        pixman_image_composite32(PIXMAN_OP_OVER, view, nullptr, dst, 0, 0, 0, 0, box.x0, box.y0, box.width(),
                                 box.height());
    } else {
        const int w = box.width(), h = box.height();
        uint32_t* buf = scratch(static_cast<size_t>(w) * h);
        pixman_image_t* tmp = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, buf, w * 4);
        if (tmp) {
            pixman_image_composite32(PIXMAN_OP_SRC, view, nullptr, tmp, 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_unref(tmp);
            blendBlock(*target, box, buf, w, currentBlend(true));
        }
    }
    pixman_image_set_transform(view, nullptr);
    pixman_image_set_filter(view, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(view, PIXMAN_REPEAT_NONE);
    return true;
}

}  // namespace platform::gfx
