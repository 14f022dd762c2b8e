// SLEEF's 16-wide AVX-512F functions over arrays (built with -mavx512f; the
// program calls them only where the processor has AVX-512F).
#include <immintrin.h>
#include <sleef.h>

#include "sleef_peers.h"

namespace velkor::bench::sleef {

// Each step loads and stores 16 whole floats with no scalar tail, so n = 20 would touch elements 0
// to 31. The unaligned forms put no alignment demand on s or d.
void lnAvx512U10(const float* s, float* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 16) _mm512_storeu_ps(d + i, Sleef_logf16_u10avx512f(_mm512_loadu_ps(s + i)));
}
void lnAvx512U35(const float* s, float* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 16) _mm512_storeu_ps(d + i, Sleef_logf16_u35avx512f(_mm512_loadu_ps(s + i)));
}

void cartToPolarAvx512(const float* s, float* m, float* p, int32_t n) {
    // Indices 0 to 15 select from lo and 16 to 31 from hi, so one permutation gathers the parts
    // already in order, across lanes.
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    for (int32_t i = 0; i < n; i += 16) {
        const __m512 lo = _mm512_loadu_ps(s + 2 * i), hi = _mm512_loadu_ps(s + 2 * i + 16);
        const __m512 re = _mm512_permutex2var_ps(lo, even, hi), im = _mm512_permutex2var_ps(lo, odd, hi);
        _mm512_storeu_ps(m + i, Sleef_hypotf16_u05avx512f(re, im));
        _mm512_storeu_ps(p + i, Sleef_atan2f16_u10avx512f(im, re));
    }
}

void polarToCartAvx512(const float* m, const float* p, float* d, int32_t n) {
    // Here 0 to 15 select from re and 16 to 31 from im: 0, 16, 1, 17 gives re0 im0 re1 im1.
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    for (int32_t i = 0; i < n; i += 16) {
        const __m512 mag = _mm512_loadu_ps(m + i);
        const Sleef___m512_2 sc = Sleef_sincosf16_u10avx512f(_mm512_loadu_ps(p + i));  // x sin, y cos
        const __m512 re = _mm512_mul_ps(sc.y, mag), im = _mm512_mul_ps(sc.x, mag);
        // Sixteen inputs fill 32 floats, so d must hold 2 * n; at i = 16 the two stores cover
        // d[32] to d[63].
        _mm512_storeu_ps(d + 2 * i, _mm512_permutex2var_ps(re, first, im));
        _mm512_storeu_ps(d + 2 * i + 16, _mm512_permutex2var_ps(re, second, im));
    }
}

}  // namespace velkor::bench::sleef
