#include "platform/graphics/graphics_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/blend.h"
#include "platform/graphics/graphics_state.h"

namespace platform {

using namespace gfx;

namespace {

struct Rgb {
    int r, g, b;
};

// Straight colour of a premultiplied pixel (rounded), and back.
Rgb straight(uint32_t p) {
    int a = static_cast<int>(p >> 24);
    int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (a == 0) return Rgb{0, 0, 0};
    if (a == 255) return Rgb{r, g, b};
    return Rgb{std::min(255, (r * 255 + a / 2) / a), std::min(255, (g * 255 + a / 2) / a),
               std::min(255, (b * 255 + a / 2) / a)};
}

uint32_t premultiplied(uint32_t a, Rgb c) {
    auto ch = [a](int v) { return mul255(static_cast<uint32_t>(std::clamp(v, 0, 255)), a); };
    return (a << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

template <class F>
bool eachPixel(int handle, F&& f) {
    Image* image = findImage(handle);
    if (!image) return false;
    const int w = image->width(), h = image->height(), pitch = image->pitch();
    uint32_t* base = image->pixels();
    for (int y = 0; y < h; ++y) {
        uint32_t* row = base + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) row[x] = f(row[x]);
    }
    return true;
}

// One pass of the blur along a line of n pixels spaced `stride` apart (edge pixels repeat).
void blurLine(uint32_t* line, int n, int stride, const std::vector<int>& weights,
              std::vector<uint32_t>& tmp) {
    const int r = static_cast<int>(weights.size()) - 1;
    tmp.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) tmp[i] = line[static_cast<size_t>(i) * stride];
    for (int i = 0; i < n; ++i) {
        uint32_t acc[4] = {1u << 15, 1u << 15, 1u << 15, 1u << 15};  // rounding of the 16-bit weights
        for (int k = -r; k <= r; ++k) {
            uint32_t p = tmp[std::clamp(i + k, 0, n - 1)];
            uint32_t wk = static_cast<uint32_t>(weights[std::abs(k)]);
            acc[0] += (p >> 24) * wk;
            acc[1] += ((p >> 16) & 255) * wk;
            acc[2] += ((p >> 8) & 255) * wk;
            acc[3] += (p & 255) * wk;
        }
        line[static_cast<size_t>(i) * stride] =
            ((acc[0] >> 16) << 24) | ((acc[1] >> 16) << 16) | ((acc[2] >> 16) << 8) | (acc[3] >> 16);
    }
}

}  // namespace

bool filterGauss(int handle, int sampleWidth, int strength) {
    Image* image = findImage(handle);
    if (!image) return false;
    strength = std::clamp(strength, 0, 10000);
    const double sigma = strength / 100.0;
    const int radius = std::min(std::clamp(sampleWidth, 2, 32) / 2, static_cast<int>(std::ceil(3 * sigma)));
    if (radius <= 0 || sigma <= 0) return true;
    // 16-bit weights that add up to exactly 65536 (the centre takes the rounding rest), so a flat area
    // stays flat.
    std::vector<double> raw(static_cast<size_t>(radius) + 1);
    double total = 0;
    for (int i = 0; i <= radius; ++i) {
        raw[i] = std::exp(-(i * i) / (2 * sigma * sigma));
        total += i == 0 ? raw[i] : 2 * raw[i];
    }
    std::vector<int> weights(raw.size());
    int sum = 0;
    for (int i = 1; i <= radius; ++i) {
        weights[i] = static_cast<int>(std::lround(raw[i] / total * 65536));
        sum += 2 * weights[i];
    }
    weights[0] = 65536 - sum;
    const int w = image->width(), h = image->height(), pitch = image->pitch();
    uint32_t* base = image->pixels();
    std::vector<uint32_t> tmp;
    for (int y = 0; y < h; ++y) blurLine(base + static_cast<size_t>(y) * pitch, w, 1, weights, tmp);
    for (int x = 0; x < w; ++x) blurLine(base + x, h, pitch, weights, tmp);
    return true;
}

bool filterHsb(int handle, int hueType, int hue, int saturation, int brightness) {
    saturation = std::clamp(saturation, -255, 255);
    brightness = std::clamp(brightness, -255, 255);
    // Hue in 1/256 of a sixth of a turn: 1536 to the full circle.
    const int hueSteps = static_cast<int>((static_cast<long long>(hue % 360) * 1536) / 360);
    const bool turn = hueType == 0 && hueSteps != 0, set = hueType == 1;
    return eachPixel(handle, [&](uint32_t p) -> uint32_t {
        uint32_t a = p >> 24;
        if (a == 0) return p;
        Rgb c = straight(p);
        if (turn || set) {
            int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
            if (d > 0) {
                int hv;
                if (mx == c.r)
                    hv = (c.g - c.b) * 256 / d;
                else if (mx == c.g)
                    hv = 512 + (c.b - c.r) * 256 / d;
                else
                    hv = 1024 + (c.r - c.g) * 256 / d;
                hv = set ? hueSteps : hv + hueSteps;
                hv = ((hv % 1536) + 1536) % 1536;
                int f = hv % 256, up = mn + d * f / 256, down = mx - d * f / 256;
                switch (hv / 256) {
                    case 0:
                        c = Rgb{mx, up, mn};
                        break;
                    case 1:
                        c = Rgb{down, mx, mn};
                        break;
                    case 2:
                        c = Rgb{mn, mx, up};
                        break;
                    case 3:
                        c = Rgb{mn, down, mx};
                        break;
                    case 4:
                        c = Rgb{up, mn, mx};
                        break;
                    default:
                        c = Rgb{mx, mn, down};
                        break;
                }
            }
        }
        if (saturation != 0) {
            int grey = (c.r + 2 * c.g + c.b) / 4;
            auto sat = [&](int v) {
                return std::clamp(grey + (v - grey) * (255 + saturation) / 255, 0, 255);
            };
            c = Rgb{sat(c.r), sat(c.g), sat(c.b)};
        }
        if (brightness != 0) {
            auto br = [&](int v) {
                return brightness > 0 ? v + (255 - v) * brightness / 255 : v * (255 + brightness) / 255;
            };
            c = Rgb{br(c.r), br(c.g), br(c.b)};
        }
        return premultiplied(a, c);
    });
}

bool filterInvert(int handle) {
    return eachPixel(handle, [](uint32_t p) -> uint32_t {
        uint32_t a = p >> 24;
        return (a << 24) | ((a - ((p >> 16) & 255)) << 16) | ((a - ((p >> 8) & 255)) << 8) | (a - (p & 255));
    });
}

bool filterLevels(int handle, int low, int high, int gamma, int outLow, int outHigh) {
    low = std::clamp(low, 0, 255);
    high = std::clamp(high, 0, 255);
    gamma = std::clamp(gamma, 1, 10000);
    outLow = std::clamp(outLow, 0, 255);
    outHigh = std::clamp(outHigh, 0, 255);
    int table[256];
    for (int v = 0; v < 256; ++v) {
        int t;
        if (high <= low)
            t = v >= high ? 255 : 0;
        else
            t = std::clamp((v - low) * 255 / (high - low), 0, 255);
        if (gamma != 100) t = static_cast<int>(std::lround(255 * std::pow(t / 255.0, 100.0 / gamma)));
        table[v] = outLow + t * (outHigh - outLow) / 255;
    }
    return eachPixel(handle, [&](uint32_t p) -> uint32_t {
        uint32_t a = p >> 24;
        if (a == 0) return p;
        Rgb c = straight(p);
        return premultiplied(a, Rgb{table[c.r], table[c.g], table[c.b]});
    });
}

}  // namespace platform
