/*
 * Blends a span of premultiplied 0xAARRGGBB pixels onto a target span, with a separate loop
 * compiled for each mode. blendSpan turns the run-time mode into a template argument, spanMode
 * picks the loop for the brightness and mask settings, and spanLoop prepares each source pixel
 * before blendOne does the arithmetic. Plain source over leaves this path for overSpan, which
 * callers may also use directly and which chooses between an SSE2 loop and a plain one with the
 * same rounding. Nothing is remembered between calls.
 */
#include "platform/graphics/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>

#include "platform/graphics/vector_paths.h"

namespace platform::gfx {

namespace {

// Channels are widened to 32 bits so that a sum may pass 255 before join clamps it.
struct Px {
    uint32_t a, r, g, b;
};

inline Px split(uint32_t p) {
    return Px{p >> 24, (p >> 16) & 255, (p >> 8) & 255, p & 255};
}
// Channels above 255 (only from pixels whose colour exceeds their alpha, which no reader makes) are
// held at 255, as the vector loop's saturating add does.
inline uint32_t join(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    auto c = [](uint32_t v) { return v > 255 ? 255u : v; };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// One target pixel d under source s (colour already scaled by brightness), parameter p.
template <int Mode>
inline uint32_t blendOne(uint32_t d, const Px& s, uint32_t p) {
    Px t = split(d);
    if constexpr (Mode == 0) {
        // Premultiplied source over: with s.a = s.r = 128 and t.r = 200, inv is 127, the target
        // fades to mul255(200, 127) = 100 and the result is 228.
        uint32_t inv = 255 - s.a;
        return join(s.a + mul255(t.a, inv), s.r + mul255(t.r, inv), s.g + mul255(t.g, inv),
                    s.b + mul255(t.b, inv));
    } else if constexpr (Mode == 1) {
        // The parameter scales colour and alpha alike, which keeps the source premultiplied; p = 0
        // gives inv = 255 and the target stays as it was.
        uint32_t a = mul255(s.a, p), inv = 255 - a;
        return join(a + mul255(t.a, inv), mul255(s.r, p) + mul255(t.r, inv),
                    mul255(s.g, p) + mul255(t.g, inv), mul255(s.b, p) + mul255(t.b, inv));
    } else if constexpr (Mode == 2) {
        auto add = [](uint32_t x, uint32_t y) { return x + y > 255 ? 255u : x + y; };
        return join(t.a, add(t.r, mul255(s.r, p)), add(t.g, mul255(s.g, p)), add(t.b, mul255(s.b, p)));
    } else if constexpr (Mode == 3) {
        // Stops at 0: a wrapped unsigned difference would be huge, and join would turn it into 255
        // instead of black.
        auto sub = [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; };
        return join(t.a, sub(t.r, mul255(s.r, p)), sub(t.g, mul255(s.g, p)), sub(t.b, mul255(s.b, p)));
    } else if constexpr (Mode == 4) {
        // Neither p nor the source alpha takes part, so a zero source pixel blackens the target.
        // That is why spanLoop does not skip zero pixels in this mode.
        return join(t.a, mul255(t.r, s.r), mul255(t.g, s.g), mul255(t.b, s.b));
    } else if constexpr (Mode == 10) {
        // s.a - s.r inverts a premultiplied colour: alpha 200 with red 50 gives 150. It needs
        // colour no greater than alpha, or the subtraction wraps.
        uint32_t a = mul255(s.a, p), inv = 255 - a;
        return join(a + mul255(t.a, inv), mul255(s.a - s.r, p) + mul255(t.r, inv),
                    mul255(s.a - s.g, p) + mul255(t.g, inv), mul255(s.a - s.b, p) + mul255(t.b, inv));
    } else {  // 11
        // The target is multiplied by a factor that moves from 255 towards the source colour as p
        // grows: an opaque red of 100 gives 255 at p = 0 and 100 at p = 255.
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
        // With opaqueSource a zero pixel becomes 0xFF000000, so it passes the test below and is
        // drawn as black.
        uint32_t sp = src[i] | opaque;
        // A fully transparent source changes nothing in the modes that weigh it by alpha.
        if constexpr (Mode != 4) {
            if (sp == 0) continue;
        }
        Px s = split(sp);
        // Brightness touches colour only; alpha, and with it how far the target fades, stays the
        // same.
        if constexpr (Bright) {
            s.r = mul255(s.r, br);
            s.g = mul255(s.g, bg);
            s.b = mul255(s.b, bb);
        }
        if constexpr (Mode == 0) {
            // inv would be 0 here, so the target adds nothing and need not be read.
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
    // overSpan reads the source alpha as stored, so a source that must be taken as opaque cannot
    // go there.
    if (Mode == 0 && !bright && !mask && !setup.opaqueSource) {
        overSpan(dst, src, n);
        return;
    }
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

// The plain twin of the vector source-over loop: an opaque source pixel replaces the target, a fully
// transparent one leaves it, the rest fade the target by the source alpha (rounded as mul255) and add
// the source with saturation, as the vector loop does.
inline void overSpanPlain(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        // Alpha is the top byte, so this one comparison means alpha 255 whatever the colour.
        if (s >= 0xFF000000u)
            dst[i] = s;
        else if (s != 0)
            dst[i] = blendOne<0>(dst[i], split(s), 0);
    }
}

#if defined(__SSE2__)
// d * (255 - a) / 255 on 16-bit lanes (two pixels, a the alpha of s), rounded as mul255.
inline __m128i fadeLanes(__m128i s16, __m128i d16) {
    const __m128i c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    // Alpha is the fourth lane of each pixel; selector 0xFF copies it over all four lanes of its
    // half.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    // The largest value is 255 * 255 + 128 = 65153, which still fits an unsigned 16-bit lane.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)), c128);
    return _mm_mulhi_epu16(t, _mm_set1_epi16(0x0101));  // (t * 257) >> 16, equal to (t + (t >> 8)) >> 8 here
}

// The body of overSpan, inlined into the block loop.
inline void overSpanVector(uint32_t* dst, const uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128(), alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i alpha = _mm_and_si128(s, alphaMask);
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask));
        // The mask has one bit per byte, so 0xFFFF means that all four pixels passed the
        // comparison.
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i lo = fadeLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        __m128i hi = fadeLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        // Mixed groups need no special case: an opaque pixel fades its target to 0 and a zero
        // pixel fades it by nothing, so the add gives s or d unchanged.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(_mm_packus_epi16(lo, hi), s));
    }
    // The last one to three pixels go singly through the same arithmetic, so a pixel's result does
    // not depend on its place in the span.
    for (; i < n; ++i) {
        uint32_t s = src[i];
        if (s >= 0xFF000000u) {
            dst[i] = s;
        } else if (s != 0) {
            __m128i sv = _mm_cvtsi32_si128(static_cast<int>(s));
            __m128i r = fadeLanes(
                _mm_unpacklo_epi8(sv, _mm_setzero_si128()),
                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), _mm_setzero_si128()));
            dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_packus_epi16(r, r), sv)));
        }
    }
}

#endif  // __SSE2__

template <bool Vector>
inline void overSpanWith(uint32_t* dst, const uint32_t* src, int n) {
#if defined(__SSE2__)
    // Without SSE2 both instantiations end in the plain loop.
    if constexpr (Vector) {
        overSpanVector(dst, src, n);
        return;
    }
#endif
    overSpanPlain(dst, src, n);
}

// The loop is chosen once for the block, not for each row. Offsets are widened before multiplying
// so that large blocks do not overflow int.
template <bool Vector>
void overBlockWith(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h) {
    for (int y = 0; y < h; ++y)
        overSpanWith<Vector>(dst + static_cast<ptrdiff_t>(y) * dstPitch,
                             src + static_cast<ptrdiff_t>(y) * srcPitch, w);
}

}  // namespace

void overSpan(uint32_t* dst, const uint32_t* src, int n) {
    if (vectorPathsEnabled())
        overSpanWith<true>(dst, src, n);
    else
        overSpanWith<false>(dst, src, n);
}

void overBlock(uint32_t* dst, int dstPitch, const uint32_t* src, int srcPitch, int w, int h) {
    if (vectorPathsEnabled())
        overBlockWith<true>(dst, dstPitch, src, srcPitch, w, h);
    else
        overBlockWith<false>(dst, dstPitch, src, srcPitch, w, h);
}

void blendSpan(uint32_t* dst, const uint32_t* src, int n, const BlendSetup& setup, const uint8_t* mask) {
    switch (setup.mode) {
        case 0:
            spanMode<0>(dst, src, n, setup, mask);
            break;
        case 1:
            // mul255(v, 255) is v, so the full parameter equals mode 0 and can use its opaque
            // shortcut and overSpan.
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
        // An unknown mode leaves the target untouched.
        default:
            break;
    }
}

}  // namespace platform::gfx
