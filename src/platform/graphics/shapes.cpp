// Boxes, lines, ovals and triangles: each shape is cut into horizontal spans of whole pixels (a pixel
// belongs to a shape when its centre does), and every span is blended in the shape's colour with the
// current draw state. No anti-aliasing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/draw_core.h"
#include "platform/graphics/graphics_draw.h"

namespace platform {

using namespace gfx;

namespace {

class SpanPainter {
  public:
    SpanPainter(Image& target, uint32_t rgb) : target_(target), setup_(currentBlend(true)) {
        row_ = scratch(static_cast<size_t>(target.width()));
        std::fill(row_, row_ + target.width(), 0xFF000000u | (rgb & 0xFFFFFFu));
        clip_ = targetRect(target);
    }
    // Pixels x0 <= x < x1 of row y, clipped to the target.
    void span(long long y, long long x0, long long x1) {
        if (y < clip_.y0 || y >= clip_.y1) return;
        x0 = std::max<long long>(x0, clip_.x0);
        x1 = std::min<long long>(x1, clip_.x1);
        if (x1 <= x0) return;
        Rect box{static_cast<int>(x0), static_cast<int>(y), static_cast<int>(x1), static_cast<int>(y) + 1};
        blendBlock(target_, box, row_, 0, setup_);
    }
    const Rect& clip() const { return clip_; }

  private:
    Image& target_;
    BlendSetup setup_;
    uint32_t* row_;
    Rect clip_;
};

// floor(a / b) for b > 0.
__int128 floorDiv128(__int128 a, __int128 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A one-pixel line, end point excluded: along the longer axis each step sets one pixel, the other
// coordinate rounded to nearest (halves down). Only the steps inside the target are visited.
void thinLine(SpanPainter& p, long long x1, long long y1, long long x2, long long y2) {
    long long dx = x2 - x1, dy = y2 - y1;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    long long n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    long long step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    long long start = xMajor ? x1 : y1;
    long long minor = xMajor ? dy : dx;
    long long minorStart = xMajor ? y1 : x1;
    const Rect& c = p.clip();
    long long lo = xMajor ? c.x0 : c.y0, hi = (xMajor ? c.x1 : c.y1) - 1;
    // Steps i with start + step * i inside [lo, hi].
    long long i0, i1;
    if (step > 0) {
        i0 = lo - start;
        i1 = hi - start;
    } else {
        i0 = start - hi;
        i1 = start - lo;
    }
    i0 = std::max<long long>(i0, 0);
    i1 = std::min<long long>(i1, n - 1);
    for (long long i = i0; i <= i1; ++i) {
        long long major = start + step * i;
        // 128-bit product: i and minor may each be near 2^32. Halves round down.
        long long other =
            minorStart + static_cast<long long>(floorDiv128(2 * static_cast<__int128>(i) * minor + n - 1,
                                                            2 * static_cast<__int128>(n)));
        if (xMajor)
            p.span(other, major, major + 1);
        else
            p.span(major, other, other + 1);
    }
}

// A convex polygon: pixels whose centres lie inside (left and top edges included).
void convexFill(SpanPainter& p, const double* xs, const double* ys, int n) {
    double yMin = ys[0], yMax = ys[0];
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return;
        yMin = std::min(yMin, ys[i]);
        yMax = std::max(yMax, ys[i]);
    }
    const Rect& c = p.clip();
    double top = std::clamp(std::ceil(yMin - 0.5), static_cast<double>(c.y0), static_cast<double>(c.y1));
    double bottom = std::clamp(std::ceil(yMax - 0.5), static_cast<double>(c.y0), static_cast<double>(c.y1));
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
        double yc = y + 0.5, left = INFINITY, right = -INFINITY;
        for (int i = 0; i < n; ++i) {
            double ax = xs[i], ay = ys[i], bx = xs[(i + 1) % n], by = ys[(i + 1) % n];
            if ((ay <= yc && yc < by) || (by <= yc && yc < ay)) {
                double x = ax + (yc - ay) * (bx - ax) / (by - ay);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (!(left < right)) continue;
        double x0 = std::clamp(std::ceil(left - 0.5), c.x0 - 1.0, c.x1 + 1.0);
        double x1 = std::clamp(std::ceil(right - 0.5), c.x0 - 1.0, c.x1 + 1.0);
        p.span(y, static_cast<long long>(x0), static_cast<long long>(x1));
    }
}

// Half-width of an ellipse row at vertical distance dy from the centre, or -1 when the row misses it.
double ovalHalfWidth(double rx, double ry, double dy) {
    if (rx <= 0 || ry <= 0 || std::fabs(dy) > ry) return -1;
    double k = dy / ry;
    return rx * std::sqrt(std::max(0.0, 1 - k * k));
}

}  // namespace

bool drawBox(int x1, int y1, int x2, int y2, uint32_t rgb, bool filled) {
    Image* target = targetImage();
    if (!target) return false;
    long long l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b) return false;
    SpanPainter p(*target, rgb);
    if (filled || r - l <= 2 || b - t <= 2) {
        long long from = std::max<long long>(t, p.clip().y0), to = std::min<long long>(b, p.clip().y1);
        for (long long y = from; y < to; ++y) p.span(y, l, r);
        return true;
    }
    p.span(t, l, r);
    p.span(b - 1, l, r);
    long long from = std::max<long long>(t + 1, p.clip().y0), to = std::min<long long>(b - 1, p.clip().y1);
    for (long long y = from; y < to; ++y) {
        p.span(y, l, l + 1);
        p.span(y, r - 1, r);
    }
    return true;
}

bool drawLine(int x1, int y1, int x2, int y2, uint32_t rgb, int thickness) {
    Image* target = targetImage();
    if (!target) return false;
    SpanPainter p(*target, rgb);
    if (thickness <= 1) {
        thinLine(p, x1, y1, x2, y2);
        return true;
    }
    double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double len = std::hypot(dx, dy);
    if (len == 0) return false;
    // The end points name pixels; the band runs through their centres.
    double nx = -dy / len * thickness / 2, ny = dx / len * thickness / 2;
    double cx1 = x1 + 0.5, cy1 = y1 + 0.5, cx2 = x2 + 0.5, cy2 = y2 + 0.5;
    double xs[4] = {cx1 + nx, cx2 + nx, cx2 - nx, cx1 - nx}, ys[4] = {cy1 + ny, cy2 + ny, cy2 - ny, cy1 - ny};
    convexFill(p, xs, ys, 4);
    return true;
}

bool drawOval(int cx, int cy, int rx, int ry, uint32_t rgb, bool filled, int thickness) {
    Image* target = targetImage();
    if (!target || rx <= 0 || ry <= 0) return false;
    SpanPainter p(*target, rgb);
    int t = std::max(1, thickness);
    bool solid = filled || t >= rx || t >= ry;
    long long from = std::max<long long>(static_cast<long long>(cy) - ry, p.clip().y0);
    long long to = std::min<long long>(static_cast<long long>(cy) + ry + 1, p.clip().y1);
    for (long long y = from; y < to; ++y) {
        double dy = y + 0.5 - cy;
        double outer = ovalHalfWidth(rx, ry, dy);
        if (outer < 0) continue;
        // Pixels whose centre x + 0.5 lies within [cx - w, cx + w].
        long long a = static_cast<long long>(std::ceil(cx - outer - 0.5));
        long long b = static_cast<long long>(std::floor(cx + outer - 0.5)) + 1;
        double inner = solid ? -1 : ovalHalfWidth(rx - t, ry - t, dy);
        if (inner < 0) {
            p.span(y, a, b);
            continue;
        }
        // Between the outer and the inner ellipse.
        long long ia = static_cast<long long>(std::ceil(cx - inner - 0.5));
        long long ib = static_cast<long long>(std::floor(cx + inner - 0.5)) + 1;
        p.span(y, a, std::min(ia, b));
        p.span(y, std::max(ib, a), b);
    }
    return true;
}

bool drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t rgb, bool filled) {
    Image* target = targetImage();
    if (!target) return false;
    SpanPainter p(*target, rgb);
    if (!filled) {
        thinLine(p, x1, y1, x2, y2);
        thinLine(p, x2, y2, x3, y3);
        thinLine(p, x3, y3, x1, y1);
        return true;
    }
    // The corners name pixels, as in the outline: the filled shape runs through their centres.
    double xs[3] = {x1 + 0.5, x2 + 0.5, x3 + 0.5};
    double ys[3] = {y1 + 0.5, y2 + 0.5, y3 + 0.5};
    convexFill(p, xs, ys, 3);
    return true;
}

}  // namespace platform
