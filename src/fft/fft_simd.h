// Small vector helpers shared by the FFT kernels and split steps: complex
// values held as a pair of 4-lane vectors (four real parts, four imaginary
// parts), the lane moves the packed-spectrum steps need, and two-lane double
// arithmetic for the steps that work in double precision.
//
// Nothing here fuses or reassociates: each helper is the listed operations in
// the listed order, each rounded as its instruction rounds.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/simd.h"

namespace velkor::fft {
inline namespace VELKOR_WIDTH_NAMESPACE {

using simd::v4f;

// Four complex values, one per lane.
struct CVec {
    v4f re;
    v4f im;
};

inline CVec operator+(CVec a, CVec b) { return {simd::add(a.re, b.re), simd::add(a.im, b.im)}; }
inline CVec operator-(CVec a, CVec b) { return {simd::sub(a.re, b.re), simd::sub(a.im, b.im)}; }

// Lanes (a2, a0, b2, b0) and (a3, a1, b3, b1): the real and imaginary parts of
// four interleaved complex values b = (e3, e2), a = (e1, e0) taken in reverse
// order, as the split steps read z[N-k] for rising k.
inline v4f evenLanesReversed(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2)); }
inline v4f oddLanesReversed(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3)); }

// Sign of every lane flipped (exact, also for zeros and NaNs).
inline v4f negate(v4f a) { return simd::bitXor(a, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))); }

// Two floats at any 4-byte boundary, moved as 64-bit patterns (no access
// through a misaligned double).
inline v4f loadPair(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p))); }
inline void storePair(float* p, v4f v) { _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(v)); }

// A hint to bring the line holding p into the caches; it changes no value.
inline void prefetchLine(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// ---- two double lanes ----------------------------------------------------
using v2d = __m128d;
// Lanes 0-1 of a widened exactly to double / two doubles rounded once to float
// into lanes 0-1 (lanes 2-3 zero).
inline v2d widenPair(v4f a) { return _mm_cvtps_pd(a); }
inline v4f narrowPair(v2d a) { return _mm_cvtpd_ps(a); }
inline v2d addD(v2d a, v2d b) { return _mm_add_pd(a, b); }
inline v2d subD(v2d a, v2d b) { return _mm_sub_pd(a, b); }
inline v2d mulD(v2d a, v2d b) { return _mm_mul_pd(a, b); }
inline v2d swapD(v2d a) { return _mm_shuffle_pd(a, a, 1); }  // (l1, l0)
inline v2d setD(double l0, double l1) { return _mm_setr_pd(l0, l1); }

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::fft
