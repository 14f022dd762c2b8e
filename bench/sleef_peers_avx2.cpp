// SLEEF's 8-wide AVX2 functions over arrays (built with -mavx2).
#include <immintrin.h>
#include <sleef.h>

#include "sleef_peers.h"

namespace velkor::bench::sleef {

void lnAvx2U10(const float* s, float* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 8) _mm256_storeu_ps(d + i, Sleef_logf8_u10avx2(_mm256_loadu_ps(s + i)));
}
void lnAvx2U35(const float* s, float* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 8) _mm256_storeu_ps(d + i, Sleef_logf8_u35avx2(_mm256_loadu_ps(s + i)));
}

// Eight interleaved values into their real and imaginary parts, in order:
// the in-lane shuffle gives (r0 r1 r4 r5 | r2 r3 r6 r7), the 64-bit
// permutation puts the pairs right.
static inline void deinterleave(const float* s, __m256& re, __m256& im) {
    const __m256 lo = _mm256_loadu_ps(s), hi = _mm256_loadu_ps(s + 8);
    const __m256 r = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 q = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(q), _MM_SHUFFLE(3, 1, 2, 0)));
}

void cartToPolarAvx2(const float* s, float* m, float* p, int32_t n) {
    for (int32_t i = 0; i < n; i += 8) {
        __m256 re, im;
        deinterleave(s + 2 * i, re, im);
        _mm256_storeu_ps(m + i, Sleef_hypotf8_u05avx2(re, im));
        _mm256_storeu_ps(p + i, Sleef_atan2f8_u10avx2(im, re));
    }
}

void polarToCartAvx2(const float* m, const float* p, float* d, int32_t n) {
    for (int32_t i = 0; i < n; i += 8) {
        const __m256 mag = _mm256_loadu_ps(m + i);
        const Sleef___m256_2 sc = Sleef_sincosf8_u10avx2(_mm256_loadu_ps(p + i));  // x sin, y cos
        const __m256 re = _mm256_mul_ps(sc.y, mag), im = _mm256_mul_ps(sc.x, mag);
        const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);  // (e0 e1 | e4 e5), (e2 e3 | e6 e7)
        _mm256_storeu_ps(d + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(d + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
}

}  // namespace velkor::bench::sleef
