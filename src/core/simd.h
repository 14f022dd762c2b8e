// The thin 4-lane single-precision layer the kernels are written in.
//
// Every operation is one SSE instruction, rounded to float as the instruction
// rounds; nothing here fuses or reassociates.  Kernels that need a shuffle
// not listed add it here, named by what it does to the lanes.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "core/dispatch.h"

// Everything here sits in a namespace named after the width its translation
// unit is built for, so that a helper the compiler keeps out of line in a
// VEX-encoded kernel file can never stand in for the plain one elsewhere.
namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v4f = __m128;
using v4i = __m128i;

// Loads and stores.  The aligned forms need a 16-byte aligned address.
inline v4f load(const float* p) { return _mm_load_ps(p); }
inline v4f loadu(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, v4f v) { _mm_store_ps(p, v); }
inline void storeu(float* p, v4f v) { _mm_storeu_ps(p, v); }
inline void stream(float* p, v4f v) { _mm_stream_ps(p, v); }  // non-temporal, aligned
inline void storeFence() { _mm_sfence(); }
inline v4f load1(const float* p) { return _mm_load_ss(p); }   // lane 0, others 0
inline void store1(float* p, v4f v) { _mm_store_ss(p, v); }
// Two floats (8 bytes) into lanes 0-1 (lanes 2-3 zero) / out of lanes 0-1,
// at any byte address, as bit patterns.  The integer moves may alias float data, so the
// compiler cannot move them across float stores to the same place.
inline v4f load2(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
}
inline void store2(float* p, v4f v) { _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(v)); }
// Lanes 2-3 to / from memory (same 8-byte moves, so any 4-byte alignment too).
inline void store2hi(float* p, v4f v) { store2(p, _mm_movehl_ps(v, v)); }
inline v4f load2hi(v4f lo, const float* p) { return _mm_movelh_ps(lo, load2(p)); }

// (a[L0], a[L1], b[L2], b[L3]), lanes named in reading order.
template <int L0, int L1, int L2, int L3>
inline v4f pick(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(L3, L2, L1, L0)); }

// One float at any byte address (callers may hand in vectors that are not
// even 4-byte aligned; memcpy keeps that defined and compiles to one move).
inline float loadScalar(const float* p) {
    float x;
    __builtin_memcpy(&x, p, 4);
    return x;
}
inline void storeScalar(float* p, float x) { __builtin_memcpy(p, &x, 4); }

// Constructors.
inline v4f splat(float x) { return _mm_set1_ps(x); }
inline v4f zero() { return _mm_setzero_ps(); }
inline v4f set(float l0, float l1, float l2, float l3) { return _mm_setr_ps(l0, l1, l2, l3); }

// Arithmetic, each lane rounded to float.
inline v4f add(v4f a, v4f b) { return _mm_add_ps(a, b); }
inline v4f sub(v4f a, v4f b) { return _mm_sub_ps(a, b); }
inline v4f mul(v4f a, v4f b) { return _mm_mul_ps(a, b); }
inline v4f div(v4f a, v4f b) { return _mm_div_ps(a, b); }
inline v4f sqrt(v4f a) { return _mm_sqrt_ps(a); }
// Single-lane forms: lane 0 computed, lanes 1-3 taken from a.
inline v4f add1(v4f a, v4f b) { return _mm_add_ss(a, b); }
inline v4f sub1(v4f a, v4f b) { return _mm_sub_ss(a, b); }
inline v4f mul1(v4f a, v4f b) { return _mm_mul_ss(a, b); }
// min / max return the second operand when the lanes compare unordered or equal.
inline v4f min(v4f a, v4f b) { return _mm_min_ps(a, b); }
inline v4f max(v4f a, v4f b) { return _mm_max_ps(a, b); }
// Estimates, relative error at most 1.5 * 2^-12.
inline v4f rcpEstimate(v4f a) { return _mm_rcp_ps(a); }
inline v4f rsqrtEstimate(v4f a) { return _mm_rsqrt_ps(a); }

// Comparisons: all-ones lanes where true.
inline v4f cmpgt(v4f a, v4f b) { return _mm_cmpgt_ps(a, b); }
inline v4f cmpge(v4f a, v4f b) { return _mm_cmpge_ps(a, b); }
inline v4f cmplt(v4f a, v4f b) { return _mm_cmplt_ps(a, b); }
inline v4f cmpeq(v4f a, v4f b) { return _mm_cmpeq_ps(a, b); }
inline int signMask(v4f a) { return _mm_movemask_ps(a); }  // bit i = sign of lane i

// Bit operations on the patterns.
inline v4f bitAnd(v4f a, v4f b) { return _mm_and_ps(a, b); }
inline v4f bitOr(v4f a, v4f b) { return _mm_or_ps(a, b); }
inline v4f bitXor(v4f a, v4f b) { return _mm_xor_ps(a, b); }
inline v4f bitAndNot(v4f notThis, v4f b) { return _mm_andnot_ps(notThis, b); }  // ~a & b
inline v4f select(v4f mask, v4f ifTrue, v4f ifFalse) {
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}

// Integer views.
inline v4i asInt(v4f a) { return _mm_castps_si128(a); }
inline v4f asFloat(v4i a) { return _mm_castsi128_ps(a); }
inline v4i splatInt(int32_t x) { return _mm_set1_epi32(x); }
inline v4f toFloat(v4i a) { return _mm_cvtepi32_ps(a); }

// Lane moves.  Lanes are written low to high: (l0, l1, l2, l3).
inline float lane0(v4f a) { return _mm_cvtss_f32(a); }
inline v4f broadcast0(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0)); }
inline v4f reverse(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
inline v4f swapPairs(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }  // (l1,l0,l3,l2)
inline v4f swapHalves(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)); }  // (l2,l3,l0,l1)
inline v4f lowHalves(v4f a, v4f b) { return _mm_movelh_ps(a, b); }   // (a0,a1,b0,b1)
inline v4f highHalves(v4f a, v4f b) { return _mm_movehl_ps(b, a); }  // (a2,a3,b2,b3)
inline v4f interleaveLo(v4f a, v4f b) { return _mm_unpacklo_ps(a, b); }  // (a0,b0,a1,b1)
inline v4f interleaveHi(v4f a, v4f b) { return _mm_unpackhi_ps(a, b); }  // (a2,b2,a3,b3)
inline v4f evenLanes(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }  // (a0,a2,b0,b2)
inline v4f oddLanes(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }   // (a1,a3,b1,b3)
inline void transpose(v4f& r0, v4f& r1, v4f& r2, v4f& r3) { _MM_TRANSPOSE4_PS(r0, r1, r2, r3); }

// 32-bit integer lanes, for work on bit patterns (signed compares).
inline v4i addInt(v4i a, v4i b) { return _mm_add_epi32(a, b); }
inline v4i bitAnd(v4i a, v4i b) { return _mm_and_si128(a, b); }
inline v4i bitOr(v4i a, v4i b) { return _mm_or_si128(a, b); }
inline v4i cmpgtInt(v4i a, v4i b) { return _mm_cmpgt_epi32(a, b); }
inline v4i cmpeqInt(v4i a, v4i b) { return _mm_cmpeq_epi32(a, b); }
inline v4i setInt(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return _mm_setr_epi32(l0, l1, l2, l3); }
template <int N> inline v4i shiftRightInt(v4i a) { return _mm_srli_epi32(a, N); }    // logical
template <int N> inline v4i shiftRightArith(v4i a) { return _mm_srai_epi32(a, N); }  // sign-filling
template <int N> inline v4i shiftLeft64(v4i a) { return _mm_slli_epi64(a, N); }      // per 64-bit half
inline v4i copyLowWords64(v4i a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 2, 0, 0)); }  // (l0,l0,l2,l2)
// Signed 16-bit halves of the lanes: the high half of a lane is the lane
// shifted right by 16 with sign fill, so these test 32-bit lanes at 2^16
// granularity in one step.
inline v4i maxHalves(v4i a, v4i b) { return _mm_max_epi16(a, b); }
inline v4i cmpgtHalves(v4i a, v4i b) { return _mm_cmpgt_epi16(a, b); }

// Two double lanes (SSE2), for the kernels that evaluate in double precision.
// Widening a float is exact; narrowing rounds once to float.
using v2d = __m128d;
inline v2d splatD(double x) { return _mm_set1_pd(x); }
inline v2d widenLow(v4f a) { return _mm_cvtps_pd(a); }                       // lanes 0-1
inline v2d widenHigh(v4f a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }   // lanes 2-3
inline v4f narrow(v2d lo, v2d hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
inline v2d add(v2d a, v2d b) { return _mm_add_pd(a, b); }
inline v2d sub(v2d a, v2d b) { return _mm_sub_pd(a, b); }
inline v2d mul(v2d a, v2d b) { return _mm_mul_pd(a, b); }
inline v2d div(v2d a, v2d b) { return _mm_div_pd(a, b); }
inline v2d sqrt(v2d a) { return _mm_sqrt_pd(a); }
inline v2d min(v2d a, v2d b) { return _mm_min_pd(a, b); }
inline v2d max(v2d a, v2d b) { return _mm_max_pd(a, b); }
inline v2d cmpgt(v2d a, v2d b) { return _mm_cmpgt_pd(a, b); }
inline v2d bitAnd(v2d a, v2d b) { return _mm_and_pd(a, b); }
inline v2d bitXor(v2d a, v2d b) { return _mm_xor_pd(a, b); }
inline v2d bitOr(v2d a, v2d b) { return _mm_or_pd(a, b); }
inline v2d bitAndNot(v2d notThis, v2d b) { return _mm_andnot_pd(notThis, b); }
inline v2d select(v2d mask, v2d ifTrue, v2d ifFalse) {
    return _mm_or_pd(_mm_and_pd(mask, ifTrue), _mm_andnot_pd(mask, ifFalse));
}
inline v4i asInt(v2d a) { return _mm_castpd_si128(a); }
inline v2d asDouble(v4i a) { return _mm_castsi128_pd(a); }

// One float at any byte address, moved as a bit pattern so that a signalling
// NaN arrives unchanged; lanes 1-3 are zero.  (load2 / store2 move two floats
// the same way.)
inline v4f load1Bits(const void* p) { return _mm_castsi128_ps(_mm_loadu_si32(p)); }
inline void store1Bits(void* p, v4f v) { _mm_storeu_si32(p, _mm_castps_si128(v)); }
// (b0, a1, a2, a3): lane 0 of b put into a.
inline v4f replaceLane0(v4f a, v4f b) { return _mm_move_ss(a, b); }
inline v4i subInt(v4i a, v4i b) { return _mm_sub_epi32(a, b); }
inline int signMask(v4i a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
inline void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// Double lanes from and to integers and floats.
inline v2d toDouble(v4i a) { return _mm_cvtepi32_pd(a); }           // int lanes 0-1
inline v4i roundToInt(v2d a) { return _mm_cvtpd_epi32(a); }         // into lanes 0-1, current rounding
inline v4f narrowLow(v2d a) { return _mm_cvtpd_ps(a); }             // into lanes 0-1, lanes 2-3 zero
inline v4i spreadLow2(v4i a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 0, 0)); }  // (l0,l0,l1,l1)
inline v4i highLanes2(v4i a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 3, 2)); }  // (l2,l3,l2,l3)
inline v4f cmple(v4f a, v4f b) { return _mm_cmple_ps(a, b); }
inline v2d cmplt(v2d a, v2d b) { return _mm_cmplt_pd(a, b); }
inline v2d set(double l0, double l1) { return _mm_setr_pd(l0, l1); }
inline v4i roundToInt(v4f a) { return _mm_cvtps_epi32(a); }          // current rounding

// Cache hints; they change no value.
inline void prefetchNta(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA); }

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd
