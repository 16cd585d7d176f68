/*
 * Supplies the tile sum for a requested kind of lanes. The portable and SSE2 types here offer the
 * same operations, and the kernel template is instantiated with one of them to give a plain
 * function pointer; the AVX-512 sum comes from a function built separately. Both types must round
 * and add in the same order, since the layout relies on the same bits from every kind.
 */
#include "radar/charge_tiles.h"

#include <cmath>

#include "radar/charge_tile_kernel.h"
#include "radar/force_layout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define BRIVANE_RADAR_SSE2 1
#endif

namespace brivane::charge {

#if defined(BRIVANE_RADAR_AVX512)
// Declared outside the unnamed namespace so that it links to the definition in the file built for
// AVX-512.
TileSum avx512TileSum();
#endif

namespace {

// Eight doubles in plain C++, for any processor.
struct PortableLanes {
    double v[kLanes];

    static PortableLanes splat(double value) {
        PortableLanes out;
        for (double& lane : out.v)
            lane = value;
        return out;
    }
    // Reads eight doubles from any address, so the caller must have that many left; the padding of
    // the nodes ensures it for a row's last chunk.
    static PortableLanes load(const double* from) {
        PortableLanes out;
        for (std::size_t j = 0; j < kLanes; ++j)
            out.v[j] = from[j];
        return out;
    }
    void store(double* to) const {
        for (std::size_t j = 0; j < kLanes; ++j)
            to[j] = v[j];
    }
    // Applies op to each lane on its own; lanes meet only in total().
    template <class Op>
    static PortableLanes each(const PortableLanes& a, const PortableLanes& b, Op op) {
        PortableLanes out;
        for (std::size_t j = 0; j < kLanes; ++j)
            out.v[j] = op(a.v[j], b.v[j]);
        return out;
    }
    // Friends defined inside the class are found through their argument types, which is how the
    // kernel's unqualified sqrt and atLeast reach the right lanes.
    friend PortableLanes operator+(const PortableLanes& a, const PortableLanes& b) {
        return each(a, b, [](double p, double q) { return p + q; });
    }
    friend PortableLanes operator-(const PortableLanes& a, const PortableLanes& b) {
        return each(a, b, [](double p, double q) { return p - q; });
    }
    friend PortableLanes operator*(const PortableLanes& a, const PortableLanes& b) {
        return each(a, b, [](double p, double q) { return p * q; });
    }
    friend PortableLanes operator/(const PortableLanes& a, const PortableLanes& b) {
        return each(a, b, [](double p, double q) { return p / q; });
    }
    // As the processors' max: `low` also where `a` is not a number.
    friend PortableLanes atLeast(const PortableLanes& a, const PortableLanes& low) {
        return each(a, low, [](double p, double q) { return p > q ? p : q; });
    }
    friend PortableLanes sqrt(const PortableLanes& a) {
        PortableLanes out;
        for (std::size_t j = 0; j < kLanes; ++j)
            out.v[j] = std::sqrt(a.v[j]);
        return out;
    }
    // Lanes j and j + 4, then those sums two apart, then the last two.
    double total() const {
        // Lanes 1 to 8 give 6, 8, 10 and 12, then 16 + 20 = 36. Floating-point addition is not
        // associative, so another grouping could change the last bits and part from the other
        // lanes.
        const double s0 = v[0] + v[4], s1 = v[1] + v[5], s2 = v[2] + v[6], s3 = v[3] + v[7];
        return (s0 + s2) + (s1 + s3);
    }
};

#if defined(BRIVANE_RADAR_SSE2)
// Eight doubles in four SSE2 registers: r[i] holds lanes 2i and 2i + 1.
struct Sse2Lanes {
    __m128d r[4];

    static Sse2Lanes splat(double value) {
        const __m128d v = _mm_set1_pd(value);
        return {{v, v, v, v}};
    }
    static Sse2Lanes load(const double* from) {
        return {{_mm_loadu_pd(from), _mm_loadu_pd(from + 2), _mm_loadu_pd(from + 4),
                 _mm_loadu_pd(from + 6)}};
    }
    void store(double* to) const {
        for (int i = 0; i < 4; ++i)
            _mm_storeu_pd(to + 2 * i, r[i]);
    }
    // The four registers are written out rather than looped over; op sees two lanes at a time.
    template <class Op>
    static Sse2Lanes each(const Sse2Lanes& a, const Sse2Lanes& b, Op op) {
        return {{op(a.r[0], b.r[0]), op(a.r[1], b.r[1]), op(a.r[2], b.r[2]), op(a.r[3], b.r[3])}};
    }
    friend Sse2Lanes operator+(const Sse2Lanes& a, const Sse2Lanes& b) {
        return each(a, b, [](__m128d p, __m128d q) { return _mm_add_pd(p, q); });
    }
    friend Sse2Lanes operator-(const Sse2Lanes& a, const Sse2Lanes& b) {
        return each(a, b, [](__m128d p, __m128d q) { return _mm_sub_pd(p, q); });
    }
    friend Sse2Lanes operator*(const Sse2Lanes& a, const Sse2Lanes& b) {
        return each(a, b, [](__m128d p, __m128d q) { return _mm_mul_pd(p, q); });
    }
    friend Sse2Lanes operator/(const Sse2Lanes& a, const Sse2Lanes& b) {
        return each(a, b, [](__m128d p, __m128d q) { return _mm_div_pd(p, q); });
    }
    friend Sse2Lanes atLeast(const Sse2Lanes& a, const Sse2Lanes& low) {
        // The operand order matters: _mm_max_pd returns its second operand when either is NaN, so
        // low must stay second to match the portable comparison.
        return each(a, low, [](__m128d p, __m128d q) { return _mm_max_pd(p, q); });
    }
    friend Sse2Lanes sqrt(const Sse2Lanes& a) {
        return {
            {_mm_sqrt_pd(a.r[0]), _mm_sqrt_pd(a.r[1]), _mm_sqrt_pd(a.r[2]), _mm_sqrt_pd(a.r[3])}};
    }
    double total() const {
        // Registers 0 and 2 hold lanes 0, 1 and 4, 5, so this gives the portable s0 and s1; the
        // next line gives s2 and s3. t then holds s0 + s2 and s1 + s3, and the return adds its low
        // and high halves.
        const __m128d s01 = _mm_add_pd(r[0], r[2]);
        const __m128d s23 = _mm_add_pd(r[1], r[3]);
        const __m128d t = _mm_add_pd(s01, s23);
        return _mm_cvtsd_f64(t) + _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
    }
};
#endif

}  // namespace

// Only widest falls back to narrower lanes. A kind asked for by name yields null when it is not
// available, so callers must test the pointer; stepSimulation then returns without taking a step.
TileSum tileSum(ChargeLanes lanes) {
    switch (lanes) {
        case ChargeLanes::widest:
#if defined(BRIVANE_RADAR_AVX512)
            // Asks through the avx512 case so the processor check stays in one place; null falls
            // through to the lanes chosen at build time.
            if (const TileSum wide = tileSum(ChargeLanes::avx512))
                return wide;
#endif
#if defined(BRIVANE_RADAR_SSE2)
            return sumTileWith<Sse2Lanes>;
#else
            return sumTileWith<PortableLanes>;
#endif
        case ChargeLanes::portable:
            return sumTileWith<PortableLanes>;
        case ChargeLanes::sse2:
#if defined(BRIVANE_RADAR_SSE2)
            return sumTileWith<Sse2Lanes>;
#else
            return nullptr;
#endif
        case ChargeLanes::avx512:
#if defined(BRIVANE_RADAR_AVX512)
            // Being built in does not mean the processor can run it, so this is checked at run
            // time. SSE2 needs no such check, as its code exists only when the whole build targets
            // it.
            return __builtin_cpu_supports("avx512f") ? avx512TileSum() : nullptr;
#else
            return nullptr;
#endif
    }
    // Reached only by a value that matches none of the cases.
    return nullptr;
}

}  // namespace brivane::charge
