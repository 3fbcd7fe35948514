#include "platform/graphics/blend.h"

namespace platform::gfx {

namespace {

struct Px {
    uint32_t a, r, g, b;
};

inline Px split(uint32_t p) {
    return Px{p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255};
}
inline uint32_t join(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One target pixel d under source s (colour already scaled by brightness), parameter p.
template <int Mode>
inline uint32_t blendOne(uint32_t d, const Px& s, uint32_t p) {
    Px t = split(d);
    if constexpr (Mode == 0) {
        uint32_t inv = 255 - s.a;
        return join(s.a + mul255(t.a, inv), s.r + mul255(t.r, inv), s.g + mul255(t.g, inv),
                    s.b + mul255(t.b, inv));
    } else if constexpr (Mode == 1) {
        uint32_t a = mul255(s.a, p), inv = 255 - a;
        return join(a + mul255(t.a, inv), mul255(s.r, p) + mul255(t.r, inv),
                    mul255(s.g, p) + mul255(t.g, inv), mul255(s.b, p) + mul255(t.b, inv));
    } else if constexpr (Mode == 2) {
        auto add = [](uint32_t x, uint32_t y) { return x + y > 255 ? 255u : x + y; };
        return join(t.a, add(t.r, mul255(s.r, p)), add(t.g, mul255(s.g, p)), add(t.b, mul255(s.b, p)));
    } else if constexpr (Mode == 3) {
        auto sub = [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; };
        return join(t.a, sub(t.r, mul255(s.r, p)), sub(t.g, mul255(s.g, p)), sub(t.b, mul255(s.b, p)));
    } else if constexpr (Mode == 4) {
        return join(t.a, mul255(t.r, s.r), mul255(t.g, s.g), mul255(t.b, s.b));
    } else if constexpr (Mode == 10) {
        uint32_t a = mul255(s.a, p), inv = 255 - a;
        return join(a + mul255(t.a, inv), mul255(s.a - s.r, p) + mul255(t.r, inv),
                    mul255(s.a - s.g, p) + mul255(t.g, inv), mul255(s.a - s.b, p) + mul255(t.b, inv));
    } else {  // 11
        uint32_t inv = 255 - mul255(s.a, p);
        return join(t.a, mul255(t.r, mul255(s.r, p) + inv), mul255(t.g, mul255(s.g, p) + inv),
                    mul255(t.b, mul255(s.b, p) + inv));
    }
}

template <int Mode, bool Bright, bool Masked>
void spanLoop(uint32_t* dst, const uint32_t* src, int n, const BlendSetup& setup, const uint8_t* mask) {
    const uint32_t p = static_cast<uint32_t>(setup.param);
    const uint32_t br = setup.bright[0], bg = setup.bright[1], bb = setup.bright[2];
    const uint32_t opaque = setup.opaqueSource ? 0xFF000000u : 0u;
    for (int i = 0; i < n; ++i) {
        if constexpr (Masked) {
            if (mask[i]) continue;
        }
        uint32_t sp = src[i] | opaque;
        // A fully transparent source changes nothing in the modes that weigh it by alpha.
        if constexpr (Mode != 4) {
            if (sp == 0) continue;
        }
        Px s = split(sp);
        if constexpr (Bright) {
            s.r = mul255(s.r, br);
            s.g = mul255(s.g, bg);
            s.b = mul255(s.b, bb);
        }
        if constexpr (Mode == 0) {
            if (s.a == 255) {
                dst[i] = join(255, s.r, s.g, s.b);
                continue;
            }
        }
        dst[i] = blendOne<Mode>(dst[i], s, p);
    }
}

template <int Mode>
void spanMode(uint32_t* dst, const uint32_t* src, int n, const BlendSetup& setup, const uint8_t* mask) {
    bool bright = setup.bright[0] != 255 || setup.bright[1] != 255 || setup.bright[2] != 255;
    if (bright) {
        if (mask)
            spanLoop<Mode, true, true>(dst, src, n, setup, mask);
        else
            spanLoop<Mode, true, false>(dst, src, n, setup, mask);
    } else {
        if (mask)
            spanLoop<Mode, false, true>(dst, src, n, setup, mask);
        else
            spanLoop<Mode, false, false>(dst, src, n, setup, mask);
    }
}

}  // namespace

void blendSpan(uint32_t* dst, const uint32_t* src, int n, const BlendSetup& setup, const uint8_t* mask) {
    switch (setup.mode) {
        case 0:
            spanMode<0>(dst, src, n, setup, mask);
            break;
        case 1:
            if (setup.param == 255)
                spanMode<0>(dst, src, n, setup, mask);
            else
                spanMode<1>(dst, src, n, setup, mask);
            break;
        case 2:
            spanMode<2>(dst, src, n, setup, mask);
            break;
        case 3:
            spanMode<3>(dst, src, n, setup, mask);
            break;
        case 4:
            spanMode<4>(dst, src, n, setup, mask);
            break;
        case 10:
            spanMode<10>(dst, src, n, setup, mask);
            break;
        case 11:
            spanMode<11>(dst, src, n, setup, mask);
            break;
        default:
            break;
    }
}

}  // namespace platform::gfx
