// SLEEF's vectorised float functions as loops over arrays, the peers of the
// vector functions.  The 8-wide forms need AVX2, the 16-wide ones AVX-512F
// (call those only where __builtin_cpu_supports("avx512f") says so).  The
// accuracy in the names is SLEEF's documented bound: u10 1.0 ulp, u35 3.5
// ulp, u05 0.5 ulp.  n is a multiple of 16.
#pragma once

#include <cstdint>

namespace velkor::bench::sleef {

// d[i] = logf(s[i])
void lnAvx2U10(const float* s, float* d, int32_t n);
void lnAvx2U35(const float* s, float* d, int32_t n);
void lnAvx512U10(const float* s, float* d, int32_t n);
void lnAvx512U35(const float* s, float* d, int32_t n);
// m[i] = hypotf(re, im) (0.5 ulp), p[i] = atan2f(im, re) (1.0 ulp) of the
// interleaved complex values at s.
void cartToPolarAvx2(const float* s, float* m, float* p, int32_t n);
void cartToPolarAvx512(const float* s, float* m, float* p, int32_t n);
// (cos p[i] * m[i], sin p[i] * m[i]) interleaved into d, sincosf at 1.0 ulp.
void polarToCartAvx2(const float* m, const float* p, float* d, int32_t n);
void polarToCartAvx512(const float* m, const float* p, float* d, int32_t n);

}  // namespace velkor::bench::sleef
