#include "platform/graphics/graphics_filter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// 256-bit vectors are chosen at run time where the processor has them; the compiler must know the
// x86 target attributes for that.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QUORVEL_WIDE_VECTORS 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/blend.h"
#include "platform/graphics/graphics_state.h"
#include "platform/graphics/vector_paths.h"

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

// Blur weights are 15-bit (they add up to 32768) so that one pixel channel times a weight fits the
// 16-bit multiply-add of SSE2. The plain taps sum the same products in 32 bits and round the same
// way: (sum + 2^14) >> 15, held at 255. Both passes below are written once over the taps' arithmetic.
struct PlainTaps {
    using Weight = int;
    using Sum = std::array<int32_t, 4>;
    static int channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }
    static Sum centre(uint32_t p, Weight w) {
        Sum sum;
        for (int c = 0; c < 4; ++c) sum[c] = channel(p, c) * w;
        return sum;
    }
    static void addPair(Sum& sum, uint32_t p, uint32_t q, Weight w) {
        for (int c = 0; c < 4; ++c) sum[c] += (channel(p, c) + channel(q, c)) * w;
    }
    static uint32_t narrow(const Sum& sum) {
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c)
            p |= static_cast<uint32_t>(std::min(255, (sum[c] + (1 << 14)) >> 15)) << (8 * c);
        return p;
    }
};

#if defined(__SSE2__)
// Each tap widens one pixel to four 32-bit lanes; a weight is (weight, 0) in each 16-bit pair.
// The weight is wrapped in a struct so that it can be a container's element type (a vector type's
// attributes do not survive as a template argument).
struct VectorTaps {
    struct Weight {
        __m128i lanes;
    };
    using Sum = __m128i;
    static __m128i widen(uint32_t p) {
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
    }
    static Sum centre(uint32_t p, Weight w) { return _mm_madd_epi16(widen(p), w.lanes); }
    static void addPair(Sum& sum, uint32_t p, uint32_t q, Weight w) {
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_add_epi16(widen(p), widen(q)), w.lanes));
    }
    static uint32_t narrow(Sum sum) {
        sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 14)), 15);
        sum = _mm_packs_epi32(sum, sum);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    }
};
#endif  // __SSE2__

// Horizontal pass over one row of n pixels (edge pixels repeat); `padded` is scratch.
template <class Taps>
void blurRow(uint32_t* row, int n, const std::vector<typename Taps::Weight>& w,
             std::vector<uint32_t>& padded) {
    const int r = static_cast<int>(w.size()) - 1;
    padded.resize(static_cast<size_t>(n) + 2 * r);
    for (int i = 0; i < n + 2 * r; ++i) padded[i] = row[std::clamp(i - r, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        const uint32_t* c = &padded[static_cast<size_t>(i) + r];
        typename Taps::Sum sum = Taps::centre(c[0], w[0]);
        for (int k = 1; k <= r; ++k) Taps::addPair(sum, c[k], c[-k], w[k]);
        row[i] = Taps::narrow(sum);
    }
}

// Vertical pass: every output row sums whole source rows, so memory is read in order.
template <class Taps>
void blurColumns(uint32_t* base, int width, int height, int pitch,
                 const std::vector<typename Taps::Weight>& w) {
    const int r = static_cast<int>(w.size()) - 1;
    std::vector<uint32_t> copy(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&copy[static_cast<size_t>(y) * width], base + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
    std::vector<const uint32_t*> up(static_cast<size_t>(r) + 1), down(static_cast<size_t>(r) + 1);
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k <= r; ++k) {
            up[k] = &copy[static_cast<size_t>(std::clamp(y - k, 0, height - 1)) * width];
            down[k] = &copy[static_cast<size_t>(std::clamp(y + k, 0, height - 1)) * width];
        }
        uint32_t* out = base + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            typename Taps::Sum sum = Taps::centre(up[0][x], w[0]);
            for (int k = 1; k <= r; ++k) Taps::addPair(sum, up[k][x], down[k][x], w[k]);
            out[x] = Taps::narrow(sum);
        }
    }
}

// The truncated Gaussian kernel of a deviation and sample width as 15-bit weights of the centre and
// one side that add up to exactly 32768 (the centre takes the rounding rest), so a flat area stays
// flat. Empty when the kernel would change nothing.
std::vector<int> gaussWeights(int sampleWidth, int strength) {
    strength = std::clamp(strength, 0, 10000);
    const double sigma = strength / 100.0;
    const int radius = std::min(std::clamp(sampleWidth, 2, 32) / 2, static_cast<int>(std::ceil(3 * sigma)));
    if (radius <= 0 || sigma <= 0) return {};
    std::vector<double> raw(static_cast<size_t>(radius) + 1);
    double total = 0;
    for (int i = 0; i <= radius; ++i) {
        raw[i] = std::exp(-(i * i) / (2 * sigma * sigma));
        total += i == 0 ? raw[i] : 2 * raw[i];
    }
    std::vector<int> weights(raw.size());
    int sum = 0;
    for (int i = 1; i <= radius; ++i) {
        weights[i] = static_cast<int>(std::lround(raw[i] / total * 32768));
        sum += 2 * weights[i];
    }
    weights[0] = 32768 - sum;
    if (weights[0] > 32767) return {};  // too narrow to change anything
    return weights;
}

// Three odd box widths whose cascade has the given variance as nearly as odd widths allow: m boxes of
// width wl and 3 - m of width wl + 2.
std::array<int, 3> boxWidths(double variance) {
    const double ideal = std::sqrt(12.0 * variance / 3 + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(1, wl);
    const int m =
        static_cast<int>(std::lround((12.0 * variance - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4)));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) widths[i] = i < std::clamp(m, 0, 3) ? wl : wl + 2;
    return widths;
}

// Two lines of `n` contiguous pixels blurred in place, each with the cascade of three boxes of the
// given odd widths, the edge pixels repeating outwards. The lines are interleaved into one buffer of
// 16-bit channels with `Fraction` bits below the level (a line's pixel in each half of a register), so
// every step of a box's running sum serves both lines; each box normalises its sum by a reciprocal
// multiply. Each box pass costs the same whatever its width. Without vectors (or with them switched
// off) each line runs through a plain loop of the same 16-bit arithmetic, wrapping included.
class BoxCascade {
  public:
    BoxCascade(const std::array<int, 3>& widths, bool vector) : vector_(vector) {
        int wide = 1;
        for (int i = 0; i < 3; ++i) {
            radius_[i] = (widths[i] - 1) / 2;
            // ceil(65536 / w): exact for flat areas (the sum of w equal values gives the value back).
            scale_[i] = static_cast<uint16_t>(std::min(65535, (65536 + widths[i] - 1) / widths[i]));
            wide = std::max(wide, widths[i]);
        }
        // As many fraction bits as the widest sum leaves room for in 16 bits.
        fraction_ = 0;
        while (fraction_ < 4 && 255L * (2L << fraction_) * wide <= 65535) ++fraction_;
        reach_ = radius_[0] + radius_[1] + radius_[2];
    }

    void blurPair(uint32_t* lineA, uint32_t* lineB, int n) {
#if defined(__SSE2__)
        if (vector_) {
            blurPairVector(lineA, lineB, n);
            return;
        }
#endif
        blurLinePlain(lineA, n);
        blurLinePlain(lineB, n);
    }

    // Four lines at once where the processor has 256-bit integer vectors (two lines in each half, as
    // in blurPair); false without them, and nothing is changed.
    bool blurQuad(uint32_t* lineA, uint32_t* lineB, uint32_t* lineC, uint32_t* lineD, int n) {
#if defined(QUORVEL_WIDE_VECTORS)
        if (!vector_ || !wideVectors()) return false;
        blurQuadWide(lineA, lineB, lineC, lineD, n);
        return true;
#else
        (void)lineA, (void)lineB, (void)lineC, (void)lineD, (void)n;
        return false;
#endif
    }

  private:
    // One line through the three boxes, four 16-bit channels per pixel.
    void blurLinePlain(uint32_t* line, int n) {
        const int pad = reach_;
        const size_t size = (static_cast<size_t>(n) + 2 * static_cast<size_t>(pad)) * 4;
        plainFront_.resize(size);
        plainBack_.resize(size);
        uint16_t* in = plainFront_.data() + static_cast<size_t>(pad) * 4;  // positions -pad .. n - 1 + pad
        uint16_t* out = plainBack_.data() + static_cast<size_t>(pad) * 4;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                in[i * 4 + c] = static_cast<uint16_t>(((line[i] >> (8 * c)) & 255) << fraction_);
        for (int k = 1; k <= pad; ++k) {
            std::copy(in, in + 4, in - 4 * k);
            std::copy(in + 4 * (n - 1), in + 4 * n, in + 4 * (n - 1 + k));
        }
        int margin = reach_;
        for (int b = 0; b < 3; ++b) {
            const int r = radius_[b];
            margin -= r;
            if (r == 0) continue;
            const uint32_t scale = scale_[b];
            const int first = -margin, last = n - 1 + margin;
            for (int c = 0; c < 4; ++c) {
                uint16_t sum = 0;
                for (int k = first - r; k <= first + r; ++k) sum = static_cast<uint16_t>(sum + in[k * 4 + c]);
                for (int k = first; k < last; ++k) {
                    out[k * 4 + c] = static_cast<uint16_t>((sum * scale) >> 16);
                    sum = static_cast<uint16_t>(sum + in[(k + r + 1) * 4 + c] - in[(k - r) * 4 + c]);
                }
                out[last * 4 + c] = static_cast<uint16_t>((sum * scale) >> 16);
            }
            std::swap(in, out);
        }
        const int half = (1 << fraction_) >> 1;
        for (int i = 0; i < n; ++i) {
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c) {
                // Read as a signed 16-bit value and held to 0..255, as the vector pack does.
                const auto v = static_cast<int16_t>(static_cast<uint16_t>(in[i * 4 + c] + half) >> fraction_);
                p |= static_cast<uint32_t>(std::clamp<int>(v, 0, 255)) << (8 * c);
            }
            line[i] = p;
        }
    }

#if defined(__SSE2__)
    void blurPairVector(uint32_t* lineA, uint32_t* lineB, int n) {
        const int pad = reach_;
        const size_t size = static_cast<size_t>(n) + 2 * static_cast<size_t>(pad);
        front_.resize(size);
        back_.resize(size);
        __m128i* in = &front_[static_cast<size_t>(pad)].v;  // positions -pad .. n - 1 + pad
        __m128i* out = &back_[static_cast<size_t>(pad)].v;
        const __m128i zero = _mm_setzero_si128();
        const __m128i shift = _mm_cvtsi32_si128(fraction_);
        int i = 0;
        for (; i + 3 < n; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineA + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineB + i));
            const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
            in[i] = _mm_sll_epi16(_mm_unpacklo_epi8(lo, zero), shift);
            in[i + 1] = _mm_sll_epi16(_mm_unpackhi_epi8(lo, zero), shift);
            in[i + 2] = _mm_sll_epi16(_mm_unpacklo_epi8(hi, zero), shift);
            in[i + 3] = _mm_sll_epi16(_mm_unpackhi_epi8(hi, zero), shift);
        }
        for (; i < n; ++i) {
            const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(lineA[i])),
                                                    _mm_cvtsi32_si128(static_cast<int>(lineB[i])));
            in[i] = _mm_sll_epi16(_mm_unpacklo_epi8(pair, zero), shift);
        }
        for (int k = 1; k <= pad; ++k) in[-k] = in[0], in[n - 1 + k] = in[n - 1];
        // Each box leaves the margin that the boxes after it still read.
        int margin = reach_;
        for (int b = 0; b < 3; ++b) {
            const int r = radius_[b];
            margin -= r;
            if (r == 0) continue;
            const __m128i scale = _mm_set1_epi16(static_cast<short>(scale_[b]));
            const int first = -margin, last = n - 1 + margin;
            __m128i sum = zero;
            for (int k = first - r; k <= first + r; ++k) sum = _mm_add_epi16(sum, in[k]);
            for (int k = first; k < last; ++k) {
                out[k] = _mm_mulhi_epu16(sum, scale);
                sum = _mm_add_epi16(sum, _mm_sub_epi16(in[k + r + 1], in[k - r]));
            }
            out[last] = _mm_mulhi_epu16(sum, scale);
            std::swap(in, out);
        }
        const __m128i half = _mm_set1_epi16(static_cast<short>((1 << fraction_) >> 1));
        auto level = [&](const __m128i& v) { return _mm_srl_epi16(_mm_add_epi16(v, half), shift); };
        for (i = 0; i + 1 < n; i += 2) {
            // [A i, B i, A i+1, B i+1] -> [A i, A i+1, B i, B i+1]
            const __m128i bytes = _mm_shuffle_epi32(_mm_packus_epi16(level(in[i]), level(in[i + 1])), 0xD8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineA + i), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineB + i), _mm_unpackhi_epi64(bytes, bytes));
        }
        for (; i < n; ++i) {
            const __m128i bytes = _mm_packus_epi16(level(in[i]), zero);
            lineA[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
            lineB[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
        }
    }

#endif  // __SSE2__

#if defined(QUORVEL_WIDE_VECTORS)
    static bool wideVectors() {
        static const bool supported = __builtin_cpu_supports("avx2");
        return supported;
    }

    __attribute__((target("avx2"))) void blurQuadWide(uint32_t* lineA, uint32_t* lineB, uint32_t* lineC,
                                                      uint32_t* lineD, int n) {
        const int pad = reach_;
        const size_t size = static_cast<size_t>(n) + 2 * static_cast<size_t>(pad);
        wideFront_.resize(size);
        wideBack_.resize(size);
        __m256i* in = &wideFront_[static_cast<size_t>(pad)].v;
        __m256i* out = &wideBack_[static_cast<size_t>(pad)].v;
        const __m128i shift = _mm_cvtsi32_si128(fraction_);
        int i = 0;
        for (; i + 3 < n; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineA + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineB + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineC + i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineD + i));
            const __m128i ab01 = _mm_unpacklo_epi32(a, b), ab23 = _mm_unpackhi_epi32(a, b);
            const __m128i cd01 = _mm_unpacklo_epi32(c, d), cd23 = _mm_unpackhi_epi32(c, d);
            // [A i, B i, C i, D i] widened: A and B in the low half, C and D in the high half.
            in[i] = _mm256_sll_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(ab01, cd01)), shift);
            in[i + 1] = _mm256_sll_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi64(ab01, cd01)), shift);
            in[i + 2] = _mm256_sll_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(ab23, cd23)), shift);
            in[i + 3] = _mm256_sll_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi64(ab23, cd23)), shift);
        }
        for (; i < n; ++i) {
            const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(lineA[i])),
                                                  _mm_cvtsi32_si128(static_cast<int>(lineB[i])));
            const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(lineC[i])),
                                                  _mm_cvtsi32_si128(static_cast<int>(lineD[i])));
            in[i] = _mm256_sll_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi64(ab, cd)), shift);
        }
        for (int k = 1; k <= pad; ++k) in[-k] = in[0], in[n - 1 + k] = in[n - 1];
        int margin = reach_;
        for (int b = 0; b < 3; ++b) {
            const int r = radius_[b];
            margin -= r;
            if (r == 0) continue;
            const __m256i scale = _mm256_set1_epi16(static_cast<short>(scale_[b]));
            const int first = -margin, last = n - 1 + margin;
            __m256i sum = _mm256_setzero_si256();
            for (int k = first - r; k <= first + r; ++k) sum = _mm256_add_epi16(sum, in[k]);
            for (int k = first; k < last; ++k) {
                out[k] = _mm256_mulhi_epu16(sum, scale);
                sum = _mm256_add_epi16(sum, _mm256_sub_epi16(in[k + r + 1], in[k - r]));
            }
            out[last] = _mm256_mulhi_epu16(sum, scale);
            std::swap(in, out);
        }
        const __m256i half = _mm256_set1_epi16(static_cast<short>((1 << fraction_) >> 1));
        for (i = 0; i + 1 < n; i += 2) {
            const __m256i v0 = _mm256_srl_epi16(_mm256_add_epi16(in[i], half), shift);
            const __m256i v1 = _mm256_srl_epi16(_mm256_add_epi16(in[i + 1], half), shift);
            // Per half: [X i, Y i, X i+1, Y i+1] -> [X i, X i+1, Y i, Y i+1]
            const __m256i bytes = _mm256_shuffle_epi32(_mm256_packus_epi16(v0, v1), 0xD8);
            const __m128i ab = _mm256_castsi256_si128(bytes), cd = _mm256_extracti128_si256(bytes, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineA + i), ab);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineB + i), _mm_unpackhi_epi64(ab, ab));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineC + i), cd);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(lineD + i), _mm_unpackhi_epi64(cd, cd));
        }
        for (; i < n; ++i) {
            const __m256i v = _mm256_srl_epi16(_mm256_add_epi16(in[i], half), shift);
            const __m256i bytes = _mm256_packus_epi16(v, _mm256_setzero_si256());
            const __m128i ab = _mm256_castsi256_si128(bytes), cd = _mm256_extracti128_si256(bytes, 1);
            lineA[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(ab));
            lineB[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(ab, 4)));
            lineC[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(cd));
            lineD[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(cd, 4)));
        }
    }

#endif  // QUORVEL_WIDE_VECTORS

    bool vector_;
    int radius_[3] = {0, 0, 0};
    uint16_t scale_[3] = {0, 0, 0};
    int fraction_ = 0;
    int reach_ = 0;
    std::vector<uint16_t> plainFront_, plainBack_;
#if defined(__SSE2__)
    // Vector elements wrapped so that the vectors allocate them at their alignment.
    struct alignas(16) Narrow {
        __m128i v;
    };
    std::vector<Narrow> front_, back_;
#endif
#if defined(QUORVEL_WIDE_VECTORS)
    struct alignas(32) Wide {
        __m256i v;
    };
    std::vector<Wide> wideFront_, wideBack_;
#endif
};

// Four columns of an image, `pitch` apart per row, copied into four contiguous lines of h pixels and
// back, four rows at a time through 4 x 4 transposes where there are vectors.
void gatherColumns(const uint32_t* column, int h, int pitch, uint32_t* lines, bool vector) {
    int y = 0;
#if defined(__SSE2__)
    for (; vector && y + 3 < h; y += 4) {
        __m128i r0 =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + static_cast<size_t>(y) * pitch));
        __m128i r1 =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + static_cast<size_t>(y + 1) * pitch));
        __m128i r2 =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + static_cast<size_t>(y + 2) * pitch));
        __m128i r3 =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + static_cast<size_t>(y + 3) * pitch));
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + y), _mm_unpacklo_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + h + y), _mm_unpackhi_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + 2 * h + y), _mm_unpacklo_epi64(t2, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + 3 * h + y), _mm_unpackhi_epi64(t2, t3));
    }
#else
    (void)vector;
#endif
    for (; y < h; ++y)
        for (int j = 0; j < 4; ++j) lines[j * h + y] = column[static_cast<size_t>(y) * pitch + j];
}

void scatterColumns(const uint32_t* lines, int h, int pitch, uint32_t* column, bool vector) {
    int y = 0;
#if defined(__SSE2__)
    for (; vector && y + 3 < h; y += 4) {
        const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + y));
        const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + h + y));
        const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + 2 * h + y));
        const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + 3 * h + y));
        const __m128i t0 = _mm_unpacklo_epi32(c0, c1), t1 = _mm_unpacklo_epi32(c2, c3);
        const __m128i t2 = _mm_unpackhi_epi32(c0, c1), t3 = _mm_unpackhi_epi32(c2, c3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + static_cast<size_t>(y) * pitch),
                         _mm_unpacklo_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + static_cast<size_t>(y + 1) * pitch),
                         _mm_unpackhi_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + static_cast<size_t>(y + 2) * pitch),
                         _mm_unpacklo_epi64(t2, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + static_cast<size_t>(y + 3) * pitch),
                         _mm_unpackhi_epi64(t2, t3));
    }
#else
    (void)vector;
#endif
    for (; y < h; ++y)
        for (int j = 0; j < 4; ++j) column[static_cast<size_t>(y) * pitch + j] = lines[j * h + y];
}

// Deviations from this many pixels on are blurred by running sums; narrower kernels, where three
// boxes approximate the Gaussian poorly, use the exact weights (they have few taps anyway). So do
// kernels that the sample width cuts well inside 2.5 deviations: they are nearly flat, which three
// boxes of the same variance would widen.
constexpr double RunningSumFromSigma = 1.5;
constexpr double RunningSumReach = 2.5;

// The exact blur of an image with non-empty weights.
void gaussExact(Image& image, const std::vector<int>& weights, bool vector) {
    const int w = image.width(), h = image.height(), pitch = image.pitch();
    uint32_t* base = image.pixels();
    std::vector<uint32_t> padded;
#if defined(__SSE2__)
    if (vector) {
        std::vector<VectorTaps::Weight> lanes;
        for (int wv : weights) lanes.push_back({_mm_set1_epi32(wv)});  // (weight, 0) in each 16-bit pair
        for (int y = 0; y < h; ++y)
            blurRow<VectorTaps>(base + static_cast<size_t>(y) * pitch, w, lanes, padded);
        blurColumns<VectorTaps>(base, w, h, pitch, lanes);
        return;
    }
#else
    (void)vector;
#endif
    for (int y = 0; y < h; ++y) blurRow<PlainTaps>(base + static_cast<size_t>(y) * pitch, w, weights, padded);
    blurColumns<PlainTaps>(base, w, h, pitch, weights);
}

}  // namespace

bool filterGaussExact(int handle, int sampleWidth, int strength) {
    Image* image = findImage(handle);
    if (!image) return false;
    const std::vector<int> weights = gaussWeights(sampleWidth, strength);
    if (!weights.empty()) gaussExact(*image, weights, vectorPathsEnabled());
    return true;
}

bool filterGauss(int handle, int sampleWidth, int strength) {
    Image* image = findImage(handle);
    if (!image) return false;
    const std::vector<int> weights = gaussWeights(sampleWidth, strength);
    if (weights.empty()) return true;
    const double sigma = std::clamp(strength, 0, 10000) / 100.0;
    const int radius = static_cast<int>(weights.size()) - 1;
    const bool vector = vectorPathsEnabled();
    if (sigma < RunningSumFromSigma || radius < RunningSumReach * sigma) {
        gaussExact(*image, weights, vector);
        return true;
    }
    // The boxes take the variance of the kernel as truncated and rounded.
    double variance = 0;
    for (int i = 1; i <= radius; ++i) variance += 2.0 * weights[i] * double(i * i) / 32768;
    const std::array<int, 3> widths = boxWidths(variance);
    const int w = image->width(), h = image->height(), pitch = image->pitch();
    uint32_t* base = image->pixels();
    BoxCascade cascade(widths, vector);
    // Rows two at a time (a last odd row with a copy of itself).
    std::vector<uint32_t> spare(static_cast<size_t>(std::max(w, h)));
    int y = 0;
    auto rowAt = [base, pitch](int row) { return base + static_cast<size_t>(row) * pitch; };
    while (y + 3 < h && cascade.blurQuad(rowAt(y), rowAt(y + 1), rowAt(y + 2), rowAt(y + 3), w)) y += 4;
    for (; y + 1 < h; y += 2)
        cascade.blurPair(base + static_cast<size_t>(y) * pitch, base + static_cast<size_t>(y + 1) * pitch, w);
    if (y < h) {
        uint32_t* row = base + static_cast<size_t>(y) * pitch;
        std::copy(row, row + w, spare.begin());
        cascade.blurPair(row, spare.data(), w);
    }
    // Columns four at a time through contiguous lines; the last columns one by one.
    std::vector<uint32_t> lines(static_cast<size_t>(h) * 4);
    int x = 0;
    for (; x + 3 < w; x += 4) {
        gatherColumns(base + x, h, pitch, lines.data(), vector);
        uint32_t* line[4] = {lines.data(), lines.data() + h, lines.data() + 2 * static_cast<size_t>(h),
                             lines.data() + 3 * static_cast<size_t>(h)};
        if (!cascade.blurQuad(line[0], line[1], line[2], line[3], h)) {
            cascade.blurPair(line[0], line[1], h);
            cascade.blurPair(line[2], line[3], h);
        }
        scatterColumns(lines.data(), h, pitch, base + x, vector);
    }
    for (; x < w; ++x) {
        for (int row = 0; row < h; ++row) lines[row] = base[static_cast<size_t>(row) * pitch + x];
        std::copy(lines.begin(), lines.begin() + h, spare.begin());
        cascade.blurPair(lines.data(), spare.data(), h);
        for (int row = 0; row < h; ++row) base[static_cast<size_t>(row) * pitch + x] = lines[row];
    }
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
