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
    return true;
}

bool g_ownNearestSampling = true;

namespace {

// Sample coordinates beyond this many pixels (16.16 fixed point) are left to pixman, so that the
// stepping below never wraps.
constexpr int64_t kOwnSamplingLimit = int64_t{1} << 30;

// Floor and ceiling of a / b for b != 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b != a && (a < 0) != (b < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b != a && (a < 0) == (b < 0) ? q + 1 : q;
}

// Narrows [*i0, *i1) to the steps i at which a + i * d lies in [lo, hi].
void keepInside(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t* i0, int64_t* i1) {
    if (d == 0) {
        if (a < lo || a > hi) *i1 = *i0;
        return;
    }
    // a + i * d >= lo and a + i * d <= hi, solved for i; a negative step swaps the two bounds.
    const int64_t from = d > 0 ? ceilDiv(lo - a, d) : ceilDiv(hi - a, d);
    const int64_t to = d > 0 ? floorDiv(hi - a, d) : floorDiv(lo - a, d);
    *i0 = std::max(*i0, from);
    *i1 = std::min(*i1, to + 1);
}

// row[i] = line[columns[i]] | bits for i in [from, to).
[[gnu::noinline]] void gatherColumns(uint32_t* row, const uint32_t* line, const int32_t* columns, int from,
                                     int to, uint32_t bits) {
    for (int i = from; i < to; ++i) row[i] = line[columns[i]] | bits;
}

// Draws an affine mapping with nearest sampling and no tiling onto box of target: the sample points
// are pixman's (the row's first pixel centre mapped as pixman_transform_point_3d maps it, then the
// matrix's first column added per pixel, each point taken to the pixel at floor(v - 1/65536));
// pixels outside the source are transparent or, for a padded edge, the nearest edge pixel. False,
// having drawn nothing, when a sample point leaves the range this loop handles.
bool drawAffineNearest(Image& src, bool transparent, const pixman_transform_t& t, const Rect& box,
                       SourceEdge edge, Image& target) {
    const int w = box.width(), h = box.height();
    const int sw = src.width(), sh = src.height();
    const uint32_t* pixels = src.pixels();
    if (!pixels || sw <= 0 || sh <= 0) return false;
    const pixman_fixed_t ux = t.matrix[0][0], uy = t.matrix[1][0];
    // The first sample point of row j: pixman maps (0.5, j + 0.5); its rounding of the fraction does
    // not depend on j, so the rows step by the matrix's second column. The first and last rows are
    // mapped by pixman itself and the step checked against them.
    pixman_vector first{{pixman_fixed_1 / 2, pixman_fixed_1 / 2, pixman_fixed_1}};
    pixman_vector last{{pixman_fixed_1 / 2, pixman_int_to_fixed(h - 1) + pixman_fixed_1 / 2, pixman_fixed_1}};
    if (!pixman_transform_point_3d(&t, &first) || !pixman_transform_point_3d(&t, &last)) return false;
    const pixman_fixed_t vx = t.matrix[0][1], vy = t.matrix[1][1];
    for (int k = 0; k < 2; ++k) {
        const int64_t step = k == 0 ? vx : vy;
        const int64_t across = int64_t{k == 0 ? ux : uy} * (w - 1);
        const int64_t top = first.vector[k], bottom = last.vector[k];
        if (top + step * (h - 1) != bottom) return false;
        for (int64_t v : {top, top + across, bottom, bottom + across})
            if (v <= -kOwnSamplingLimit || v >= kOwnSamplingLimit) return false;
    }
    const uint32_t opaqueBits = transparent ? 0u : 0xFF000000u;
    const size_t pitch = static_cast<size_t>(src.pitch());
    const bool pad = edge == SourceEdge::Pad;
    const bool plain = plainOver();
    const BlendSetup setup = currentBlend(true);
    const unsigned uw = static_cast<unsigned>(sw), uh = static_cast<unsigned>(sh);
    uint32_t* row = scratch(static_cast<size_t>(w));
    std::vector<int32_t>& columns = state()->sampleColumns;
    columns.clear();
    // The run of columns of the table whose samples fall inside the source; the rest of the row
    // holds zeros from the moment the table is made.
    int columnsFrom = 0, columnsTo = 0;
    int rowSource = -2;  // the source row whose samples `row` holds; -1 zeros, -2 none known
    for (int j = 0; j < h; ++j) {
        int32_t x = static_cast<int32_t>(first.vector[0] + int64_t{vx} * j - pixman_fixed_e);
        int32_t y = static_cast<int32_t>(first.vector[1] + int64_t{vy} * j - pixman_fixed_e);
        // Pixels of the row outside [runFrom, runTo) are transparent (zeros in `row`).
        int runFrom = 0, runTo = w;
        if (uy == 0) {
            // Rows of a stretch (or of any mapping that keeps source rows): one source row each.
            int sy = pixman_fixed_to_int(y);
            if (pad) {
                sy = std::clamp(sy, 0, sh - 1);
            } else if (static_cast<unsigned>(sy) >= uh) {
                if (plain) continue;  // nothing but transparent pixels: source over leaves the target
                if (rowSource != -1) std::fill(row, row + w, 0u);
                sy = -1;
            }
            const uint32_t* line = pixels + static_cast<size_t>(sy < 0 ? 0 : sy) * pitch;
            if (sy < 0) {
                // Outside the source: the row holds zeros.
            } else if (vx == 0) {
                // Every row samples the same columns: the column table is made once, and a row that
                // samples the same source row as the one before is used again as it stands.
                if (columns.empty()) {
                    columns.resize(static_cast<size_t>(w));
                    columnsFrom = w;
                    for (int i = 0; i < w; ++i, x += ux) {
                        const int sx = pixman_fixed_to_int(x);
                        const bool inside = pad || static_cast<unsigned>(sx) < uw;
                        columns[static_cast<size_t>(i)] = std::clamp(sx, 0, sw - 1);
                        if (inside) columnsFrom = std::min(columnsFrom, i), columnsTo = i + 1;
                    }
                    // The columns step by a fixed amount, so the inside ones are one run.
                    if (columnsTo < columnsFrom) columnsFrom = columnsTo = 0;
                    std::fill(row, row + columnsFrom, 0u);
                    std::fill(row + columnsTo, row + w, 0u);
                }
                if (sy != rowSource)
                    gatherColumns(row, line, columns.data(), columnsFrom, columnsTo, opaqueBits);
                runFrom = columnsFrom;
                runTo = columnsTo;
            } else if (pad) {
                for (int i = 0; i < w; ++i, x += ux)
                    row[i] = line[std::clamp(pixman_fixed_to_int(x), 0, sw - 1)] | opaqueBits;
            } else {
                for (int i = 0; i < w; ++i, x += ux) {
                    const unsigned sx = static_cast<unsigned>(pixman_fixed_to_int(x));
                    const uint32_t value = line[sx < uw ? sx : 0] | opaqueBits;
                    row[i] = sx < uw ? value : 0u;
                }
            }
            // Only rows sampled through the column table are known to repeat.
            rowSource = sy < 0 || vx == 0 ? sy : -2;
        } else if (pad) {
            for (int i = 0; i < w; ++i, x += ux, y += uy) {
                const size_t sx = static_cast<size_t>(std::clamp(pixman_fixed_to_int(x), 0, sw - 1));
                const size_t sy = static_cast<size_t>(std::clamp(pixman_fixed_to_int(y), 0, sh - 1));
                row[i] = pixels[sy * pitch + sx] | opaqueBits;
            }
        } else {
            // A turned row crosses the source once: the pixels whose samples fall inside it are one
            // run, found exactly from the linear steps.
            int64_t from = 0, to = w;
            keepInside(x, ux, 0, (int64_t{sw} << 16) - 1, &from, &to);
            keepInside(y, uy, 0, (int64_t{sh} << 16) - 1, &from, &to);
            if (to <= from) from = to = 0;
            runFrom = static_cast<int>(from);
            runTo = static_cast<int>(to);
            x += ux * runFrom;
            y += uy * runFrom;
            for (int i = runFrom; i < runTo; ++i, x += ux, y += uy)
                row[i] = pixels[static_cast<size_t>(pixman_fixed_to_int(y)) * pitch +
                                static_cast<size_t>(pixman_fixed_to_int(x))] |
                         opaqueBits;
            if (!plain) {
                std::fill(row, row + runFrom, 0u);
                std::fill(row + runTo, row + w, 0u);
            }
        }
        const int ty = box.y0 + j;
        if (plain) {
            // Transparent pixels leave the target as it is under source over.
            if (runTo > runFrom)
                overSpan(target.pixels() + static_cast<size_t>(ty) * target.pitch() + box.x0 + runFrom,
                         row + runFrom, runTo - runFrom);
        } else {
            blendBlock(target, Rect{box.x0, ty, box.x1, ty + 1}, row, w, setup);
        }
    }
    return true;
}

}  // namespace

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
    const bool affine = local.m[2][0] == 0 && local.m[2][1] == 0 && local.m[2][2] == 1;
    if (g_ownNearestSampling && affine && edge != SourceEdge::Tile && !state()->draw.bilinear &&
        drawAffineNearest(src, transparent, t, box, edge, *target))
        return true;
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
