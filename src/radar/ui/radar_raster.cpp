#include "radar/ui/radar_raster.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#define BRIVANE_RASTER_SSE2 1
#endif
// Pictures are copied eight pixels at a time where the processor turns out to have AVX2,
// sixteen where it has AVX-512.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BRIVANE_RASTER_AVX2 1
#define BRIVANE_TARGET_AVX2 __attribute__((target("avx2")))
#define BRIVANE_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

namespace brivane::radar::ui {

namespace {

// x × a / 255 in each channel, rounded as the window system's raster blends round.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

inline void over(std::uint32_t& d, std::uint32_t s) {
    d = s + byteMul(d, 255u - (s >> 24));
}

// A pixel's share of a shape, 0 to 1, as a coverage of 0 to 255.
inline std::uint32_t coverageOf(float share) {
    return static_cast<std::uint32_t>(share * 255.0f + 0.5f);
}

inline void cover(std::uint32_t& d, std::uint32_t colour, std::uint32_t coverage) {
    if (coverage != 0)
        over(d, byteMul(colour, coverage));
}

inline float clamp01(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

#if defined(BRIVANE_RASTER_SSE2)
// Each 16-bit lane x × a / 255, rounded as byteMul rounds.
inline __m128i mul16(__m128i x, __m128i a) {
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// `over` of two pixels in 16-bit lanes, `s` over `d`.
inline __m128i over16(__m128i d, __m128i s) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
    return _mm_add_epi16(s, mul16(d, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}

// Four pixels of `cover` at once, with the same sums.
inline __m128i coverFour(__m128i d, __m128i colour16, __m128i coverage) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_or_si128(coverage, _mm_slli_epi32(coverage, 16));
    const __m128i lo =
        over16(_mm_unpacklo_epi8(d, zero), mul16(colour16, _mm_unpacklo_epi32(pairs, pairs)));
    const __m128i hi =
        over16(_mm_unpackhi_epi8(d, zero), mul16(colour16, _mm_unpackhi_epi32(pairs, pairs)));
    return _mm_packus_epi16(lo, hi);
}

inline __m128 clamp01(__m128 v) {
    return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

inline __m128 absolute(__m128 v) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
#endif

// Covers pixels [from, to) of a row `width` pixels wide with `colour` at the shares `shape`
// gives, four at a time while four fit in the row; the ones past `to` get no share. Each
// pixel's share comes from its own column alone, with the same operations either way,
// so it does not matter where a run of four starts.
template <typename Shape>
inline void coverRow(std::uint32_t* row, int from, int to, int width, std::uint32_t colour,
                     const Shape& shape) {
    int x = from;
#if defined(BRIVANE_RASTER_SSE2)
    const __m128i colour16 =
        _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128());
    const __m128 steps = _mm_set_ps(3, 2, 1, 0);
    for (; x < to && x + 4 <= width; x += 4) {
        const __m128 share = shape.four(_mm_add_ps(_mm_set1_ps(static_cast<float>(x)), steps));
        const __m128i coverage =
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(share, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(coverage, _mm_setzero_si128())) == 0xffff)
            continue;
        auto* at = reinterpret_cast<__m128i*>(row + x);
        _mm_storeu_si128(at, coverFour(_mm_loadu_si128(at), colour16, coverage));
    }
#else
    (void)width;
#endif
    for (; x < to; ++x)
        cover(row[x], colour, coverageOf(shape.one(static_cast<float>(x))));
}

// The pixel indices [from, to) whose centres lie in (lo, hi), clipped to [begin, end):
// shapes are covered only where their shares are above zero. The bounds are clipped
// before they are converted, so the conversions stay in range, and a hair wider, for the
// rounding of the shares.
struct Span {
    int from = 0;
    int to = 0;
};
inline Span span(double lo, double hi, int begin, int end) {
    constexpr double kHair = 1.0 / 64;
    lo = std::max(lo - 0.5 - kHair, begin - 1.0);
    hi = std::min(hi - 0.5 + kHair, end + 1.0);
    if (!(lo < hi))
        return {};
    // Floor and ceiling by truncation, which needs no call where the processor has no
    // rounding instruction.
    int from = static_cast<int>(lo);
    from -= lo < from ? 1 : 0;
    int to = static_cast<int>(hi);
    to += hi > to ? 1 : 0;
    from = std::max(from + 1, begin);
    to = std::min(to, end);
    if (from >= to)
        return {};
    return {from, to};
}

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A line's share of the pixel in column x of one row: the part of the pixel across the
// axis within `reach`, and along it between `alongFrom` and `alongTo`.
struct LineShape {
    float nx, acrossAt, ux, alongAt, reach, alongFrom, alongTo, fade;

    float one(float x) const {
        const float across = nx * x + acrossAt;
        const float along = ux * x + alongAt;
        return clamp01(reach - std::abs(across)) *
               clamp01(std::min(along - alongFrom, alongTo - along)) * fade;
    }
#if defined(BRIVANE_RASTER_SSE2)
    __m128 four(__m128 x) const {
        const __m128 across = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(nx), x), _mm_set1_ps(acrossAt));
        const __m128 along = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(ux), x), _mm_set1_ps(alongAt));
        const __m128 side = clamp01(_mm_sub_ps(_mm_set1_ps(reach), absolute(across)));
        const __m128 length = clamp01(_mm_min_ps(_mm_sub_ps(along, _mm_set1_ps(alongFrom)),
                                                 _mm_sub_ps(_mm_set1_ps(alongTo), along)));
        return _mm_mul_ps(_mm_mul_ps(side, length), _mm_set1_ps(fade));
    }
#endif
};

// A disc's (or, with `ring`, a circle outline's) share of the pixel in column x of a row
// `dy` from the centre: from the distance of the pixel's centre to the circle.
struct RoundShape {
    float offsetX, dy2, radius, reach, fade;
    bool ring;

    float one(float x) const {
        const float dx = x + offsetX;
        const float d = std::sqrt(dx * dx + dy2);
        return clamp01(reach - (ring ? std::abs(d - radius) : d)) * fade;
    }
#if defined(BRIVANE_RASTER_SSE2)
    __m128 four(__m128 x) const {
        const __m128 dx = _mm_add_ps(x, _mm_set1_ps(offsetX));
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(dy2)));
        const __m128 off = ring ? absolute(_mm_sub_ps(d, _mm_set1_ps(radius))) : d;
        return _mm_mul_ps(clamp01(_mm_sub_ps(_mm_set1_ps(reach), off)), _mm_set1_ps(fade));
    }
#endif
};

// Covers the rows around a circle of centre (cx, cy) out to `outer`.
void blendRound(const RasterBand& band, double cx, double cy, double outer, std::uint32_t colour,
                RoundShape shape) {
    const Span rows = span(cy - outer, cy + outer, band.top, band.bottom);
    shape.offsetX = static_cast<float>(0.5 - cx);
    for (int y = rows.from; y < rows.to; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) >= outer)
            continue;
        const double halfWidth = std::sqrt(outer * outer - dy * dy);
        const Span columns = span(cx - halfWidth, cx + halfWidth, 0, band.width);
        shape.dy2 = static_cast<float>(dy * dy);
        coverRow(band.bits + static_cast<std::ptrdiff_t>(y) * band.stride, columns.from, columns.to,
                 band.width, colour, shape);
    }
}

}  // namespace

void blendLine(const RasterBand& band, double x0, double y0, double x1, double y1, double width,
               std::uint32_t colour) {
    if (colour == 0 || !(width > 0) || !finite({x0, y0, x1, y1, width}))
        return;
    const double fade = std::min(width, 1.0);
    const double half = std::max(width, 1.0) / 2;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    double ux = 1;
    double uy = 0;
    if (length > 1e-9) {
        ux = dx / length;
        uy = dy / length;
    } else {
        length = 0;
    }
    // Across the line from its axis, and along it from the first end: the square ends reach
    // half the width past each end, and a pixel is covered for the part of it inside.
    const double nx = -uy;
    const double ny = ux;
    const double reach = half + 0.5;
    const double alongFrom = -half - 0.5;
    const double alongTo = length + half + 0.5;
    const double margin = 2 * half + 1;
    // A row's pixels lie between where its centre line crosses the four sides.
    const bool steep = std::abs(nx) > 1e-9;
    const bool flat = std::abs(ux) > 1e-9;
    const double perNx = steep ? 1 / nx : 0;
    const double perUx = flat ? 1 / ux : 0;
    LineShape shape{static_cast<float>(nx),      0,
                    static_cast<float>(ux),      0,
                    static_cast<float>(reach),   static_cast<float>(alongFrom),
                    static_cast<float>(alongTo), static_cast<float>(fade)};
    const Span rows =
        span(std::min(y0, y1) - margin, std::max(y0, y1) + margin, band.top, band.bottom);
    for (int y = rows.from; y < rows.to; ++y) {
        const double py = y + 0.5 - y0;
        const double acrossY = ny * py;
        const double alongY = uy * py;
        double from = -1e300;
        double to = 1e300;
        if (steep) {
            const double p = (-reach - acrossY) * perNx;
            const double q = (reach - acrossY) * perNx;
            from = std::min(p, q);
            to = std::max(p, q);
        } else if (std::abs(acrossY) >= reach) {
            continue;
        }
        if (flat) {
            const double p = (alongFrom - alongY) * perUx;
            const double q = (alongTo - alongY) * perUx;
            from = std::max(from, std::min(p, q));
            to = std::min(to, std::max(p, q));
        } else if (!(alongY > alongFrom && alongY < alongTo)) {
            continue;
        }
        const Span columns = span(x0 + from, x0 + to, 0, band.width);
        shape.acrossAt = static_cast<float>(acrossY + nx * (0.5 - x0));
        shape.alongAt = static_cast<float>(alongY + ux * (0.5 - x0));
        coverRow(band.bits + static_cast<std::ptrdiff_t>(y) * band.stride, columns.from, columns.to,
                 band.width, colour, shape);
    }
}

void blendDisc(const RasterBand& band, double cx, double cy, double radius, std::uint32_t colour) {
    if (colour == 0 || !(radius > 0) || !finite({cx, cy, radius}))
        return;
    // Below half a pixel the disc is drawn that size and as much fainter as it is smaller.
    const double fade = radius < 0.5 ? (radius / 0.5) * (radius / 0.5) : 1.0;
    const double reach = std::max(radius, 0.5) + 0.5;
    blendRound(band, cx, cy, reach, colour,
               RoundShape{0, 0, 0, static_cast<float>(reach), static_cast<float>(fade), false});
}

void blendRing(const RasterBand& band, double cx, double cy, double radius, double width,
               std::uint32_t colour) {
    if (colour == 0 || !(width > 0) || !(radius >= 0) || !finite({cx, cy, radius, width}))
        return;
    const double fade = std::min(width, 1.0);
    const double reach = std::max(width, 1.0) / 2 + 0.5;
    blendRound(band, cx, cy, radius + reach, colour,
               RoundShape{0, 0, static_cast<float>(radius), static_cast<float>(reach),
                          static_cast<float>(fade), true});
}

namespace {

#if defined(BRIVANE_RASTER_SSE2)
// Four pixels of `over` at once, rounded alike.
inline __m128i overFour(__m128i d, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(over16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero)),
                            over16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero)));
}
#endif

void blendRowOneByOne(std::uint32_t* row, const std::uint32_t* source, int x, int count) {
    for (; x < count; ++x) {
        const std::uint32_t s = source[x];
        if (s >= 0xff000000u)
            row[x] = s;
        else if (s != 0)
            over(row[x], s);
    }
}

// Four pixels at a time from `x`, then one by one; the same sums either way.
void blendRowFrom(std::uint32_t* row, const std::uint32_t* source, int x, int count) {
#if defined(BRIVANE_RASTER_SSE2)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff)
            continue;
        auto* at = reinterpret_cast<__m128i*>(row + x);
        // All four opaque: alpha bytes all 0xff.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xffff) {
            _mm_storeu_si128(at, s);
            continue;
        }
        _mm_storeu_si128(at, overFour(_mm_loadu_si128(at), s));
    }
#endif
    blendRowOneByOne(row, source, x, count);
}

#if defined(BRIVANE_RASTER_AVX2)
BRIVANE_TARGET_AVX2 inline __m256i mul16Wide(__m256i x, __m256i a) {
    const __m256i t = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

BRIVANE_TARGET_AVX2 inline __m256i over16Wide(__m256i d, __m256i s) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xff), 0xff);
    return _mm256_add_epi16(s, mul16Wide(d, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
}

BRIVANE_TARGET_AVX2 int blendRowWide(std::uint32_t* row, const std::uint32_t* source, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
        if (_mm256_testz_si256(s, s))
            continue;
        auto* at = reinterpret_cast<__m256i*>(row + x);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1) {
            _mm256_storeu_si256(at, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(at);
        const __m256i lo = over16Wide(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i hi = over16Wide(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
    }
    return x;
}

BRIVANE_TARGET_AVX512 inline __m512i mul16Widest(__m512i x, __m512i a) {
    const __m512i t = _mm512_mullo_epi16(x, a);
    return _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), _mm512_set1_epi16(0x80)), 8);
}

BRIVANE_TARGET_AVX512 inline __m512i over16Widest(__m512i d, __m512i s) {
    const __m512i alpha = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xff), 0xff);
    return _mm512_add_epi16(s, mul16Widest(d, _mm512_sub_epi16(_mm512_set1_epi16(255), alpha)));
}

// The whole row, the last pixels under a mask.
BRIVANE_TARGET_AVX512 void blendRowWidest(std::uint32_t* row, const std::uint32_t* source,
                                          int count) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    for (int x = 0; x < count; x += 16) {
        const auto mask =
            static_cast<__mmask16>(count - x >= 16 ? 0xffff : (1u << (count - x)) - 1);
        const __m512i s = _mm512_maskz_loadu_epi32(mask, source + x);
        if (_mm512_test_epi32_mask(s, s) == 0)
            continue;
        if ((_mm512_cmpeq_epi32_mask(_mm512_and_si512(s, opaque), opaque) & mask) == mask) {
            _mm512_mask_storeu_epi32(row + x, mask, s);
            continue;
        }
        const __m512i d = _mm512_maskz_loadu_epi32(mask, row + x);
        const __m512i lo =
            over16Widest(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(s, zero));
        const __m512i hi =
            over16Widest(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(s, zero));
        _mm512_mask_storeu_epi32(row + x, mask, _mm512_packus_epi16(lo, hi));
    }
}
#endif

// The lanes asked for, as the widest this processor has where it is `widest`.
RasterLanes resolved(RasterLanes lanes) {
#if defined(BRIVANE_RASTER_AVX2)
    static const RasterLanes widest = __builtin_cpu_supports("avx512bw") ? RasterLanes::avx512
                                      : __builtin_cpu_supports("avx2")   ? RasterLanes::avx2
                                                                         : RasterLanes::sse2;
#else
    constexpr RasterLanes widest = RasterLanes::sse2;
#endif
    return lanes == RasterLanes::widest ? widest : lanes;
}

void blendRow(std::uint32_t* row, const std::uint32_t* source, int count, RasterLanes lanes) {
    int x = 0;
#if defined(BRIVANE_RASTER_AVX2)
    if (lanes == RasterLanes::avx512) {
        blendRowWidest(row, source, count);
        return;
    }
    if (lanes == RasterLanes::avx2)
        x = blendRowWide(row, source, count);
#else
    (void)lanes;
#endif
    blendRowFrom(row, source, x, count);
}

}  // namespace

bool rasterLanesAvailable(RasterLanes lanes) {
    switch (lanes) {
        case RasterLanes::widest:
        case RasterLanes::sse2:
            return true;
        case RasterLanes::avx2:
        case RasterLanes::avx512:
#if defined(BRIVANE_RASTER_AVX2)
            return lanes == RasterLanes::avx2 ? __builtin_cpu_supports("avx2") != 0
                                              : __builtin_cpu_supports("avx512bw") != 0;
#else
            return false;
#endif
    }
    return false;
}

void blendImage(const RasterBand& band, int left, int top, const std::uint32_t* pixels,
                std::ptrdiff_t stride, int width, int height, RasterLanes lanes) {
    if (pixels == nullptr || width <= 0 || height <= 0 || !rasterLanesAvailable(lanes))
        return;
    lanes = resolved(lanes);
    const auto clampTo = [](long long v, int lo, int hi) {
        return static_cast<int>(std::clamp<long long>(v, lo, hi));
    };
    const int rowFrom = clampTo(top, band.top, band.bottom);
    const int rowTo = clampTo(static_cast<long long>(top) + height, band.top, band.bottom);
    const int colFrom = clampTo(left, 0, band.width);
    const int colTo = clampTo(static_cast<long long>(left) + width, 0, band.width);
    if (colFrom >= colTo)
        return;
    for (int y = rowFrom; y < rowTo; ++y) {
        blendRow(band.bits + static_cast<std::ptrdiff_t>(y) * band.stride + colFrom,
                 pixels + static_cast<std::ptrdiff_t>(y - top) * stride + (colFrom - left),
                 colTo - colFrom, lanes);
    }
}

namespace {

inline std::uint32_t plus(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((a >> shift) & 0xffu) + ((b >> shift) & 0xffu);
        out |= std::min(sum, 255u) << shift;
    }
    return out;
}

void composeFrom(std::uint32_t* row, const std::uint32_t* layer, const std::uint32_t* backdrop,
                 int x, int count) {
#if defined(BRIVANE_RASTER_SSE2)
    for (; x + 4 <= count; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i below = _mm_adds_epu8(
            _mm_loadu_si128(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(backdrop + x)));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + x));
        _mm_storeu_si128(at, overFour(below, l));
    }
#endif
    for (; x < count; ++x) {
        std::uint32_t d = plus(row[x], backdrop[x]);
        if (layer[x] != 0)
            over(d, layer[x]);
        row[x] = d;
    }
}

#if defined(BRIVANE_RASTER_AVX2)
BRIVANE_TARGET_AVX2 int composeWide(std::uint32_t* row, const std::uint32_t* layer,
                                    const std::uint32_t* backdrop, int count) {
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i below =
            _mm256_adds_epu8(_mm256_loadu_si256(at),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(backdrop + x)));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer + x));
        if (_mm256_testz_si256(l, l)) {
            _mm256_storeu_si256(at, below);
            continue;
        }
        const __m256i lo =
            over16Wide(_mm256_unpacklo_epi8(below, zero), _mm256_unpacklo_epi8(l, zero));
        const __m256i hi =
            over16Wide(_mm256_unpackhi_epi8(below, zero), _mm256_unpackhi_epi8(l, zero));
        _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
    }
    return x;
}
#endif

}  // namespace

void composeRow(std::uint32_t* row, const std::uint32_t* layer, const std::uint32_t* backdrop,
                int count, RasterLanes lanes) {
    if (!rasterLanesAvailable(lanes))
        return;
    int x = 0;
#if defined(BRIVANE_RASTER_AVX2)
    // Composing has no lanes wider than eight.
    const RasterLanes inUse = resolved(lanes);
    if (inUse == RasterLanes::avx2 || inUse == RasterLanes::avx512)
        x = composeWide(row, layer, backdrop, count);
#endif
    composeFrom(row, layer, backdrop, x, count);
}

}  // namespace brivane::radar::ui
