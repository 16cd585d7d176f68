// The charge tiles in one AVX-512 register of eight lanes. Only this file is built for
// AVX-512 (see CMakeLists.txt), and only called where the processor has it.
#if defined(BRIVANE_RADAR_AVX512)
// GCC 12 takes the headers' own undefined registers (in max, sqrt, extract) for a use of
// an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "radar/charge_tile_kernel.h"

namespace brivane::charge {

TileSum avx512TileSum();

namespace {

struct Avx512Lanes {
    __m512d v;

    static Avx512Lanes splat(double value) { return {_mm512_set1_pd(value)}; }
    static Avx512Lanes load(const double* from) { return {_mm512_loadu_pd(from)}; }
    void store(double* to) const { _mm512_storeu_pd(to, v); }
    friend Avx512Lanes operator+(Avx512Lanes a, Avx512Lanes b) { return {_mm512_add_pd(a.v, b.v)}; }
    friend Avx512Lanes operator-(Avx512Lanes a, Avx512Lanes b) { return {_mm512_sub_pd(a.v, b.v)}; }
    friend Avx512Lanes operator*(Avx512Lanes a, Avx512Lanes b) { return {_mm512_mul_pd(a.v, b.v)}; }
    friend Avx512Lanes operator/(Avx512Lanes a, Avx512Lanes b) { return {_mm512_div_pd(a.v, b.v)}; }
    friend Avx512Lanes atLeast(Avx512Lanes a, Avx512Lanes low) {
        return {_mm512_max_pd(a.v, low.v)};
    }
    friend Avx512Lanes sqrt(Avx512Lanes a) { return {_mm512_sqrt_pd(a.v)}; }
    // The portable lanes' order: j + 4, then two apart, then the last two.
    double total() const {
        const __m256d s = _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1));
        const __m128d t = _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
        return _mm_cvtsd_f64(t) + _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
    }
};

}  // namespace

TileSum avx512TileSum() {
    return sumTileWith<Avx512Lanes>;
}

}  // namespace brivane::charge
#endif
