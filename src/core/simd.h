// The one SIMD layer the kernels are written in.
//
// Kernels name what they do to lanes (add, pick, widenLow, ...) and never an
// instruction; this header says, once, how each name is computed.  Three
// implementations share the names:
//   - 4 float lanes (v4f), 4 int lanes (v4i), 2 double lanes (v2d) on SSE2,
//     the sse2 target, which every x86 processor the library runs on has;
//   - 8 float lanes (v8f) on AVX, in the marked section at the end, for the
//     translation units built for 256-bit registers (-mavx, never -mfma);
//   - 8 int lanes (v8i) on AVX2, in its own section after AVX's, for the
//     translation units built for 256-bit integer operations (-mavx2,
//     never -mfma);
//   - 8 double lanes (v8d) for the few translation units built for 512-bit
//     registers (-mavx512f -mavx512vl), in the last section;
//   - the 128-bit names on 64-bit ARM (core/simd_neon.h): NEON, with the
//     few extra instructions that give SSE's lane results where NEON's
//     rules differ (NaNs, min / max, int32 conversions, the estimates);
//   - the scalar twin (core/simd_scalar.h): the same names over plain lane
//     arrays, chosen at configure time with VELKOR_SIMD_SCALAR, which builds
//     every kernel without a single vector instruction.
//
// The contract of every operation is its lane-by-lane result, bit for bit,
// and the twin computes exactly that (tests/core/simd_layer_test.cpp holds
// the two against each other on tables of ordinary and special values).
// Most operations are one instruction; a few are short fixed sequences
// (select, lane<I>, the lane shifts, narrow), never anything that fuses or
// reassociates arithmetic: every arithmetic operation rounds each lane to its
// format as the instruction rounds, under the caller's rounding mode.
//
// Width-generic kernels are written as templates over the vector type V:
// the operations that take a vector are overloaded on it, and the few that
// make one from scalars or memory (load, loadu, splat, zero) take V as a
// template argument that defaults to v4f.  Shuffles on v8f act on each
// 128-bit half by itself, as the v4f shuffle of the same name acts on that
// half's data, so a kernel built at either width computes the same bits.
//
// Everything here sits in a namespace named after the width its translation
// unit is built for, so that a helper the compiler keeps out of line in a
// VEX-encoded kernel file can never stand in for the plain one elsewhere.
#pragma once

#include "core/dispatch.h"

#if defined(VELKOR_SIMD_SCALAR)

#include "core/simd_scalar.h"

namespace velkor {
namespace simd = simd_scalar;
}
#define VELKOR_SIMD_IMPLEMENTATION simd_scalar

#elif defined(__aarch64__)  // NEON, which every 64-bit ARM processor has

#define VELKOR_SIMD_IMPLEMENTATION simd
#include "core/simd_neon.h"

#else  // SSE2, and AVX where the translation unit has it

#define VELKOR_SIMD_IMPLEMENTATION simd

#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__AVX__) || defined(VELKOR_SIMD_V8F)
#include <immintrin.h>
#endif

#include <array>
#include <cstdint>

namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v4f = __m128;   // four floats
using v4i = __m128i;  // four 32-bit integers (also read as 16-bit halves or 64-bit pairs)
using v2d = __m128d;  // two doubles

// The vector types of double lanes (v2d, and v4d where it exists): splat<V>
// takes a double for these and a float for the others.
template <class V> constexpr bool doubleLanes() { return false; }
template <> constexpr bool doubleLanes<v2d>() { return true; }

// A vector's lanes in memory order (toArray / fromArray), for the rare lanes
// a kernel finishes one by one (see patchLanes).
using FloatLanes = std::array<float, 4>;
using IntLanes = std::array<int32_t, 4>;
using DoubleLanes = std::array<double, 2>;

// ==== memory =================================================================
// The aligned forms need a 16-byte aligned address (32 for v8f); the others
// take any address a float may have.  Lanes are written low to high:
// (l0, l1, l2, l3), l0 at the lowest address.
template <class V = v4f> inline V load(const float* p) { return _mm_load_ps(p); }
template <class V = v4f> inline V loadu(const float* p) { return _mm_loadu_ps(p); }
// Group g of four lanes (lanes 4g .. 4g+3) from the four floats at
// p + g * groupStride: one group in a v4f, two in a v8f.
template <class V = v4f> inline V loadGroups(const float* p, int64_t) { return _mm_loadu_ps(p); }
inline void store(float* p, v4f v) { _mm_store_ps(p, v); }
inline void storeu(float* p, v4f v) { _mm_storeu_ps(p, v); }
inline void stream(float* p, v4f v) { _mm_stream_ps(p, v); }  // non-temporal, aligned
inline void storeFence() { _mm_sfence(); }                    // orders the streamed stores before what follows
inline v4f load1(const float* p) { return _mm_load_ss(p); }   // into lane 0, lanes 1-3 zero
inline void store1(float* p, v4f v) { _mm_store_ss(p, v); }   // lane 0
// Two floats (8 bytes) into lanes 0-1 (lanes 2-3 zero) / out of lanes 0-1,
// at any byte address, as bit patterns.  The integer moves may alias float
// data, so the compiler cannot move them across float stores to the same place.
inline v4f load2(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
}
inline void store2(float* p, v4f v) { _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(v)); }
inline void store2hi(float* p, v4f v) { store2(p, _mm_movehl_ps(v, v)); }  // lanes 2-3, the same way
// One float at any byte address, moved as a bit pattern so that a signalling
// NaN arrives unchanged; lanes 1-3 are zero.
inline v4f load1Bits(const void* p) { return _mm_castsi128_ps(_mm_loadu_si32(p)); }
inline void store1Bits(void* p, v4f v) { _mm_storeu_si32(p, _mm_castps_si128(v)); }
// One float at any byte address (callers may hand in vectors that are not
// even 4-byte aligned; memcpy keeps that defined and compiles to one move).
inline float loadScalar(const float* p) {
    float x;
    __builtin_memcpy(&x, p, 4);
    return x;
}
inline void storeScalar(float* p, float x) { __builtin_memcpy(p, &x, 4); }
// A vector to and from its lanes in memory order, bit patterns unchanged.
inline FloatLanes toArray(v4f v) {
    FloatLanes a;
    _mm_storeu_ps(a.data(), v);
    return a;
}
inline IntLanes toArray(v4i v) {
    IntLanes a;
    _mm_storeu_si128(reinterpret_cast<__m128i_u*>(a.data()), v);
    return a;
}
inline DoubleLanes toArray(v2d v) {
    DoubleLanes a;
    _mm_storeu_pd(a.data(), v);
    return a;
}
inline v4f fromArray(const FloatLanes& a) { return _mm_loadu_ps(a.data()); }
inline v4i fromArray(const IntLanes& a) { return _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(a.data())); }
inline v2d fromArray(const DoubleLanes& a) { return _mm_loadu_pd(a.data()); }

// ==== constructors ===========================================================
template <class V = v4f> requires(!doubleLanes<V>()) inline V splat(float x) { return _mm_set1_ps(x); }
template <class V = v4f> inline V zero() { return _mm_setzero_ps(); }
inline v4f set(float l0, float l1, float l2, float l3) { return _mm_setr_ps(l0, l1, l2, l3); }
// splatInt<I> makes the integer vector I (v4i, and v8i where it exists).
template <class I = v4i> inline I splatInt(int32_t x) { return _mm_set1_epi32(x); }
inline v4i setInt(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return _mm_setr_epi32(l0, l1, l2, l3); }

// ==== arithmetic =============================================================
// Each lane rounded to float.  A NaN operand gives that NaN, made quiet; an
// invalid operation on numbers gives the default NaN 0xFFC00000.  Where both
// operands are NaN, sub and div give the first one's; add and mul either one
// (the compiler may swap the operands of a commutative instruction).
inline v4f add(v4f a, v4f b) { return _mm_add_ps(a, b); }
inline v4f sub(v4f a, v4f b) { return _mm_sub_ps(a, b); }
inline v4f mul(v4f a, v4f b) { return _mm_mul_ps(a, b); }
inline v4f div(v4f a, v4f b) { return _mm_div_ps(a, b); }
inline v4f sqrt(v4f a) { return _mm_sqrt_ps(a); }  // correctly rounded; sqrt(-0) = -0
// Lane 0 computed, lanes 1-3 taken from a.
inline v4f mul1(v4f a, v4f b) { return _mm_mul_ss(a, b); }
// min / max return the second operand when the lanes compare unordered or
// equal (so min(-0, +0) = +0 and min(NaN, x) = x, min(x, NaN) = NaN).
inline v4f min(v4f a, v4f b) { return _mm_min_ps(a, b); }
inline v4f max(v4f a, v4f b) { return _mm_max_ps(a, b); }
// Sign of every lane flipped (exact, also for zeros and NaNs).
inline v4f negate(v4f a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN))); }
// Estimates, relative error at most 1.5 * 2^-12.  Their bits are the
// processor's own (they differ between makers), the same in every lane and
// in the one-lane instruction.  (On 64-bit ARM, core/simd_neon.h computes
// them exactly and rounds to 12 bits: the same bits on every ARM processor,
// at most 2^-13 from the exact value, so at most 2 * 2^-12 apart from an
// x86 processor's.)
inline v4f rcpEstimate(v4f a) { return _mm_rcp_ps(a); }
inline v4f rsqrtEstimate(v4f a) { return _mm_rsqrt_ps(a); }
// 32-bit integer lanes, wrapping.
inline v4i addInt(v4i a, v4i b) { return _mm_add_epi32(a, b); }
inline v4i subInt(v4i a, v4i b) { return _mm_sub_epi32(a, b); }
// Signed 16-bit halves of the lanes: the high half of a lane is the lane
// shifted right by 16 with sign fill, so this tests 32-bit lanes at 2^16
// granularity in one step (with cmpgtHalves).
inline v4i maxHalves(v4i a, v4i b) { return _mm_max_epi16(a, b); }

// ==== conversions ============================================================
// Bit views change no bit; the conversions round as noted.
inline v4i asInt(v4f a) { return _mm_castps_si128(a); }
inline v4f asFloat(v4i a) { return _mm_castsi128_ps(a); }
inline v4f toFloat(v4i a) { return _mm_cvtepi32_ps(a); }  // current rounding
// Every lane's pattern read as an int32 and converted (the v8f name's v4f form).
inline v4f intBitsToFloat(v4f a) { return _mm_cvtepi32_ps(_mm_castps_si128(a)); }
// Current rounding (nearest-even unless the caller changed it); NaN and
// lanes outside the int32 range give INT32_MIN.
inline v4i roundToInt(v4f a) { return _mm_cvtps_epi32(a); }

// ==== compares and bits ======================================================
// Compares give all-ones lanes where true; a NaN lane compares false.
inline v4f cmpgt(v4f a, v4f b) { return _mm_cmpgt_ps(a, b); }
inline v4f cmpge(v4f a, v4f b) { return _mm_cmpge_ps(a, b); }
inline v4f cmplt(v4f a, v4f b) { return _mm_cmplt_ps(a, b); }
inline v4f cmple(v4f a, v4f b) { return _mm_cmple_ps(a, b); }
inline v4f cmpeq(v4f a, v4f b) { return _mm_cmpeq_ps(a, b); }
inline int signMask(v4f a) { return _mm_movemask_ps(a); }  // bit i = sign bit of lane i
inline int signMask(v4i a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
inline v4f bitAnd(v4f a, v4f b) { return _mm_and_ps(a, b); }
inline v4f bitOr(v4f a, v4f b) { return _mm_or_ps(a, b); }
inline v4f bitXor(v4f a, v4f b) { return _mm_xor_ps(a, b); }
inline v4f bitAndNot(v4f notThis, v4f b) { return _mm_andnot_ps(notThis, b); }  // ~a & b
// Bit by bit: mask's ones take ifTrue, its zeros ifFalse.
inline v4f select(v4f mask, v4f ifTrue, v4f ifFalse) {
    return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
}
inline v4i bitAnd(v4i a, v4i b) { return _mm_and_si128(a, b); }
inline v4i bitOr(v4i a, v4i b) { return _mm_or_si128(a, b); }
inline v4i cmpgtInt(v4i a, v4i b) { return _mm_cmpgt_epi32(a, b); }  // signed
inline v4i cmpeqInt(v4i a, v4i b) { return _mm_cmpeq_epi32(a, b); }
inline v4i cmpgtHalves(v4i a, v4i b) { return _mm_cmpgt_epi16(a, b); }  // signed 16-bit halves
// Each 64-bit pair (lanes 0-1, lanes 2-3) shifted left by N, zeros in.
template <int N> inline v4i shiftLeft64(v4i a) { return _mm_slli_epi64(a, N); }

// ==== lane moves =============================================================
// (a[L0], a[L1], b[L2], b[L3]), lanes named in reading order.
template <int L0, int L1, int L2, int L3>
inline v4f pick(v4f a, v4f b) {
    static_assert(L0 >= 0 && L0 < 4 && L1 >= 0 && L1 < 4 && L2 >= 0 && L2 < 4 && L3 >= 0 && L3 < 4);
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(L3, L2, L1, L0));
}
// Lane I as a float.
template <int I>
inline float lane(v4f a) {
    static_assert(I >= 0 && I < 4);
    if constexpr (I == 0) return _mm_cvtss_f32(a);
    else if constexpr (I == 2) return _mm_cvtss_f32(_mm_movehl_ps(a, a));
    else return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(I, I, I, I)));
}
// Lane j moves to j+S (lanesUp) or j-S (lanesDown); zeros come in.
template <int S>
inline v4f lanesUp(v4f a) {
    static_assert(S >= 0 && S <= 4);
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4 * S));
}
template <int S>
inline v4f lanesDown(v4f a) {
    static_assert(S >= 0 && S <= 4);
    return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(a), 4 * S));
}
inline v4f replaceLane0(v4f a, v4f b) { return _mm_move_ss(a, b); }                   // (b0, a1, a2, a3)
inline v4f reverse(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }    // (a3, a2, a1, a0)
inline v4f swapPairs(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }  // (a1, a0, a3, a2)
inline v4f swapHalves(v4f a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)); } // (a2, a3, a0, a1)
inline v4f lowHalves(v4f a, v4f b) { return _mm_movelh_ps(a, b); }                    // (a0, a1, b0, b1)
inline v4f highHalves(v4f a, v4f b) { return _mm_movehl_ps(b, a); }                   // (a2, a3, b2, b3)
inline v4f interleaveLo(v4f a, v4f b) { return _mm_unpacklo_ps(a, b); }               // (a0, b0, a1, b1)
inline v4f interleaveHi(v4f a, v4f b) { return _mm_unpackhi_ps(a, b); }               // (a2, b2, a3, b3)
inline v4f evenLanes(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }  // (a0, a2, b0, b2)
inline v4f oddLanes(v4f a, v4f b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }   // (a1, a3, b1, b3)
// Rows r0..r3 become columns: afterwards ri = (old r0[i], r1[i], r2[i], r3[i]).
inline void transpose(v4f& r0, v4f& r1, v4f& r2, v4f& r3) { _MM_TRANSPOSE4_PS(r0, r1, r2, r3); }
inline v4i spreadLow2(v4i a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 0, 0)); }  // (l0, l0, l1, l1)
inline v4i highLanes2(v4i a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 3, 2)); }  // (l2, l3, l2, l3)
// Groups of four lanes (Target::kGroups: a v4f is one group, a v8f two), so
// that a kernel over either type names the groups alike.
template <int G> inline v4f group(v4f a) { static_assert(G == 0); return a; }  // lanes 4G..4G+3: a itself
template <class V = v4f> inline V fromGroups(const v4f* g) { return g[0]; }   // group j from g[j]: g[0]
inline v4f groupsUp(v4f in, v4f) { return in; }  // in's group 0, then a's groups one up: in alone

// ==== double lanes ===========================================================
// Two doubles, for the kernels that evaluate in double precision.  Lane 0 of
// a v2d seen as a v4i is lanes 0-1 (low word first).  Arithmetic rounds each
// lane to double, with the NaN rules of the float lanes (default NaN
// 0xFFF8000000000000).
template <class D> requires(doubleLanes<D>()) inline D splat(double x) { return _mm_set1_pd(x); }  // x in both lanes
inline v2d set(double l0, double l1) { return _mm_setr_pd(l0, l1); }
// Two doubles from and to memory at any address a double may have.
template <class V = v2d> inline V loadu(const double* p) { return _mm_loadu_pd(p); }
inline void storeu(double* p, v2d v) { _mm_storeu_pd(p, v); }
// Widening is exact (a NaN keeps sign and payload, made quiet); narrowing
// rounds once to float under the current rounding (a NaN keeps sign and the
// payload's top bits, made quiet).
inline v2d widenLow(v4f a) { return _mm_cvtps_pd(a); }                       // lanes 0-1
inline v2d widenHigh(v4f a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }   // lanes 2-3
inline v4f narrowLow(v2d a) { return _mm_cvtpd_ps(a); }                     // into lanes 0-1, lanes 2-3 zero
inline v4f narrow(v2d lo, v2d hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
template <class D> requires(doubleLanes<D>()) inline D toDoubles(v4i a) { return _mm_cvtepi32_pd(a); }  // int lanes 0-1, exact
// Lane i of D is table[j_i] (int lane i of j), loaded unchanged: the two
// lanes of a v2d, the four of a v4d where it exists.
template <class D> D gather(const double* table, v4i j);
template <> inline v2d gather<v2d>(const double* table, v4i j) {
    const IntLanes i = toArray(j);
    return _mm_setr_pd(table[i[0]], table[i[1]]);
}
// The int lanes of a v4i, each twice, (l0, l0, l1, l1, ...) in the integer
// vector I of twice its width: v8i where it exists (no other I has one).
template <class I> I spreadEach2(v4i a);
// Into lanes 0-1 (lanes 2-3 zero), current rounding; NaN and results outside
// the int32 range give INT32_MIN.
inline v4i roundToInt(v2d a) { return _mm_cvtpd_epi32(a); }
inline v2d add(v2d a, v2d b) { return _mm_add_pd(a, b); }
inline v2d sub(v2d a, v2d b) { return _mm_sub_pd(a, b); }
inline v2d mul(v2d a, v2d b) { return _mm_mul_pd(a, b); }
inline v2d div(v2d a, v2d b) { return _mm_div_pd(a, b); }
inline v2d sqrt(v2d a) { return _mm_sqrt_pd(a); }
inline v2d min(v2d a, v2d b) { return _mm_min_pd(a, b); }
inline v2d max(v2d a, v2d b) { return _mm_max_pd(a, b); }
inline v2d cmpgt(v2d a, v2d b) { return _mm_cmpgt_pd(a, b); }
inline v2d cmplt(v2d a, v2d b) { return _mm_cmplt_pd(a, b); }
inline v2d bitAnd(v2d a, v2d b) { return _mm_and_pd(a, b); }
inline v2d bitOr(v2d a, v2d b) { return _mm_or_pd(a, b); }
inline v2d bitXor(v2d a, v2d b) { return _mm_xor_pd(a, b); }
inline v2d bitAndNot(v2d notThis, v2d b) { return _mm_andnot_pd(notThis, b); }
inline v2d select(v2d mask, v2d ifTrue, v2d ifFalse) {
    return _mm_or_pd(_mm_and_pd(mask, ifTrue), _mm_andnot_pd(mask, ifFalse));
}
inline v2d swapLanes(v2d a) { return _mm_shuffle_pd(a, a, 1); }  // (l1, l0)
inline v2d evenLanesTwice(v2d a) { return _mm_unpacklo_pd(a, a); }  // (l0, l0)
inline v2d oddLanesTwice(v2d a) { return _mm_unpackhi_pd(a, a); }   // (l1, l1)
inline v4i asInt(v2d a) { return _mm_castpd_si128(a); }
inline v2d asDouble(v4i a) { return _mm_castsi128_pd(a); }
// A double vector from its 128-bit groups of two lanes, as fromGroups builds
// a float vector (a v2d is one group, a v4d two): group j from g[j].
template <class D = v2d> inline D fromGroups(const v2d* g) { return g[0]; }

// ==== hints ==================================================================
// A prefetch brings the cache line holding p closer; it changes no value and
// p may lie past the end of an array.  All: into every cache level, for data
// used again soon.  NonTemporal: close to the core only, for data used once,
// so that it does not displace what a kernel keeps in the caches.
enum class Locality { All, NonTemporal };
template <Locality L = Locality::All>
inline void prefetch(const void* p) {
    _mm_prefetch(static_cast<const char*>(p), L == Locality::All ? _MM_HINT_T0 : _MM_HINT_NTA);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd

// ==== 256-bit: v8f (AVX) =====================================================
// Built only into translation units compiled for AVX (-mavx, never -mfma).
// The same names as v4f, lane by lane the same results; shuffles act on each
// 128-bit half (lanes 0-3 and 4-7) by itself, exactly as the v4f operation
// of the same name acts on that half, so that a kernel templated over the
// vector type computes on each half what the 128-bit kernel computes on the
// same data.  Cross-half moves are only lowHalf / highHalf / combine.
// Add what a wider kernel needs here, in the same terms.
#if defined(__AVX__) || defined(VELKOR_SIMD_V8F)
namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v8f = __m256;  // eight floats: two 128-bit halves

// memory (the aligned forms need a 32-byte aligned address)
template <> inline v8f load<v8f>(const float* p) { return _mm256_load_ps(p); }
template <> inline v8f loadu<v8f>(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, v8f v) { _mm256_store_ps(p, v); }
inline void storeu(float* p, v8f v) { _mm256_storeu_ps(p, v); }
inline void stream(float* p, v8f v) { _mm256_stream_ps(p, v); }

// constructors
template <> inline v8f splat<v8f>(float x) { return _mm256_set1_ps(x); }
template <> inline v8f zero<v8f>() { return _mm256_setzero_ps(); }

// arithmetic
inline v8f add(v8f a, v8f b) { return _mm256_add_ps(a, b); }
inline v8f sub(v8f a, v8f b) { return _mm256_sub_ps(a, b); }
inline v8f mul(v8f a, v8f b) { return _mm256_mul_ps(a, b); }
inline v8f div(v8f a, v8f b) { return _mm256_div_ps(a, b); }
inline v8f sqrt(v8f a) { return _mm256_sqrt_ps(a); }
inline v8f min(v8f a, v8f b) { return _mm256_min_ps(a, b); }
inline v8f max(v8f a, v8f b) { return _mm256_max_ps(a, b); }
inline v8f negate(v8f a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
// The reciprocal estimate: the processor's own bits, as for v4f.  On one
// processor each lane gets the bits the 128-bit form gives it (the estimate
// is one table per processor, whatever the register width; the AVX layer
// test sweeps the patterns that show it).
inline v8f rcpEstimate(v8f a) { return _mm256_rcp_ps(a); }

// compares and bits (the predicates of the SSE compares: ordered, signalling)
inline v8f cmpgt(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
inline v8f cmpge(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
inline v8f cmplt(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline v8f cmple(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
// Quiet forms (no 128-bit twin): false where an operand is a NaN, like the
// ones above, but a quiet NaN raises no invalid-operation flag.
inline v8f cmpgeQuiet(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
inline v8f cmpleQuiet(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
inline v8f cmpgtQuiet(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline v8f cmpltQuiet(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
// True where a > b or either is a NaN; quiet.
inline v8f cmpgtOrUnordered(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_NLE_UQ); }
inline v8f cmpeq(v8f a, v8f b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline int signMask(v8f a) { return _mm256_movemask_ps(a); }  // bit i = sign bit of lane i
inline v8f bitAnd(v8f a, v8f b) { return _mm256_and_ps(a, b); }
inline v8f bitOr(v8f a, v8f b) { return _mm256_or_ps(a, b); }
inline v8f bitXor(v8f a, v8f b) { return _mm256_xor_ps(a, b); }
inline v8f bitAndNot(v8f notThis, v8f b) { return _mm256_andnot_ps(notThis, b); }
inline v8f select(v8f mask, v8f ifTrue, v8f ifFalse) {
    return _mm256_or_ps(_mm256_and_ps(mask, ifTrue), _mm256_andnot_ps(mask, ifFalse));
}
// Lane i from ifTrue where the sign bit of lane i of signs is set: only
// the sign bits count, so signs need not be a full mask (one instruction).
// Written as the instruction itself: GCC 12 rewrites the intrinsic as an
// integer compare of the mask, which AVX lacks at 256 bits, and then splits
// it into a test and a branch per lane.
inline v8f selectBySign(v8f signs, v8f ifTrue, v8f ifFalse) {
    v8f r;
    __asm__("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(ifFalse), "x"(ifTrue), "x"(signs));
    return r;
}

// lane moves within each half
template <int L0, int L1, int L2, int L3>
inline v8f pick(v8f a, v8f b) {
    static_assert(L0 >= 0 && L0 < 4 && L1 >= 0 && L1 < 4 && L2 >= 0 && L2 < 4 && L3 >= 0 && L3 < 4);
    return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(L3, L2, L1, L0));
}
inline v8f reverse(v8f a) { return pick<3, 2, 1, 0>(a, a); }
inline v8f swapPairs(v8f a) { return pick<1, 0, 3, 2>(a, a); }
inline v8f swapHalves(v8f a) { return pick<2, 3, 0, 1>(a, a); }  // the 64-bit pairs of each half
inline v8f lowHalves(v8f a, v8f b) { return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b))); }
inline v8f highHalves(v8f a, v8f b) { return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b))); }
inline v8f interleaveLo(v8f a, v8f b) { return _mm256_unpacklo_ps(a, b); }
inline v8f interleaveHi(v8f a, v8f b) { return _mm256_unpackhi_ps(a, b); }
inline v8f evenLanes(v8f a, v8f b) { return pick<0, 2, 0, 2>(a, b); }
inline v8f oddLanes(v8f a, v8f b) { return pick<1, 3, 1, 3>(a, b); }
// Each half transposed as its v4f namesake does.
inline void transpose(v8f& r0, v8f& r1, v8f& r2, v8f& r3) {
    const v8f t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const v8f t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// the two halves
inline v4f lowHalf(v8f a) { return _mm256_castps256_ps128(a); }       // lanes 0-3
inline v4f highHalf(v8f a) { return _mm256_extractf128_ps(a, 1); }    // lanes 4-7
inline v8f combine(v4f lo, v4f hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
// The v4f form over both halves: lanes 4-7 one groupStride on.
template <> inline v8f loadGroups<v8f>(const float* p, int64_t groupStride) {
    return combine(_mm_loadu_ps(p), _mm_loadu_ps(p + groupStride));
}

// Moves across the halves, for the IIR wavefronts: a lane from one half to
// the other (a's low half, then b's), the halves swapped, and a blend (lane
// i from b where bit i of Mask is set).
inline v8f lowHalvesOf(v8f a, v8f b) { return _mm256_permute2f128_ps(a, b, 0x20); }
inline v8f highHalvesOf(v8f a, v8f b) { return _mm256_permute2f128_ps(a, b, 0x31); }  // a's high half, then b's
inline v8f swapHalvesOf(v8f a) { return _mm256_permute2f128_ps(a, a, 0x01); }         // (high half | low half)
template <int Mask>
inline v8f blend(v8f a, v8f b) {
    static_assert(Mask >= 0 && Mask < 256);
    return _mm256_blend_ps(a, b, Mask);
}
// The groups of four lanes (see the v4f forms) and replaceLane0 on each half.
template <int G> inline v4f group(v8f a) {  // lanes 4G..4G+3
    static_assert(G == 0 || G == 1);
    if constexpr (G == 0) return lowHalf(a);
    else return highHalf(a);
}
template <> inline v8f fromGroups<v8f>(const v4f* g) { return combine(g[0], g[1]); }  // (g[0] | g[1])
inline v8f groupsUp(v8f in, v8f a) { return lowHalvesOf(in, a); }   // (in0..in3 | a0..a3)
inline v8f replaceLane0(v8f a, v8f b) { return blend<0x11>(a, b); }  // (b0, a1, a2, a3 | b4, a5, a6, a7)

// Integer lanes kept as float bit patterns (AVX has no 256-bit integer
// arithmetic): every lane's pattern read as an int32 and converted to float,
// as toFloat converts the v4i of each half (current rounding).
inline v8f intBitsToFloat(v8f a) { return _mm256_cvtepi32_ps(_mm256_castps_si256(a)); }

// Four double lanes (two 128-bit halves of two), for the FFT's joining
// stages, which evaluate in double precision; the rules of the v2d lanes.
using v4d = __m256d;
inline v4d set(double l0, double l1, double l2, double l3) { return _mm256_setr_pd(l0, l1, l2, l3); }
inline v4d widen(v4f a) { return _mm256_cvtps_pd(a); }   // all four lanes, exact
inline v4f narrow(v4d a) { return _mm256_cvtpd_ps(a); }  // all four lanes, rounded once to float
inline v4d add(v4d a, v4d b) { return _mm256_add_pd(a, b); }
inline v4d sub(v4d a, v4d b) { return _mm256_sub_pd(a, b); }
inline v4d mul(v4d a, v4d b) { return _mm256_mul_pd(a, b); }
inline v4d swapLanes(v4d a) { return _mm256_permute_pd(a, 0x5); }  // (l1, l0, l3, l2): within each half
inline v4d evenLanesTwice(v4d a) { return _mm256_movedup_pd(a); }      // (l0, l0, l2, l2)
inline v4d oddLanesTwice(v4d a) { return _mm256_permute_pd(a, 0xF); }  // (l1, l1, l3, l3)
// Four doubles from and to memory at any address a double may have, and one
// double in every lane.
template <> inline v4d loadu<v4d>(const double* p) { return _mm256_loadu_pd(p); }
inline void storeu(double* p, v4d v) { _mm256_storeu_pd(p, v); }
template <> constexpr bool doubleLanes<v4d>() { return true; }
template <> inline v4d splat<v4d>(double x) { return _mm256_set1_pd(x); }  // x in all four lanes
// The v4f double-lane names over v8f, exact / rounded once as theirs.
inline v4d widenLow(v8f a) { return _mm256_cvtps_pd(_mm256_castps256_ps128(a)); }     // lanes 0-3
inline v4d widenHigh(v8f a) { return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1)); }  // lanes 4-7
inline v8f narrow(v4d lo, v4d hi) {  // lo into lanes 0-3, hi into lanes 4-7
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
}

// Double lanes of the conversions' wider kernels: the v2d names over four
// lanes, each lane as the v2d operation computes it (ordered, signalling
// compares; min / max return the second operand on unordered or equal).
inline v4d div(v4d a, v4d b) { return _mm256_div_pd(a, b); }
inline v4d sqrt(v4d a) { return _mm256_sqrt_pd(a); }
inline v4d min(v4d a, v4d b) { return _mm256_min_pd(a, b); }
inline v4d max(v4d a, v4d b) { return _mm256_max_pd(a, b); }
inline v4d cmpgt(v4d a, v4d b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
inline v4d cmplt(v4d a, v4d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
inline v4d bitAnd(v4d a, v4d b) { return _mm256_and_pd(a, b); }
inline v4d bitOr(v4d a, v4d b) { return _mm256_or_pd(a, b); }
inline v4d bitXor(v4d a, v4d b) { return _mm256_xor_pd(a, b); }
inline v4d bitAndNot(v4d notThis, v4d b) { return _mm256_andnot_pd(notThis, b); }
inline v4d select(v4d mask, v4d ifTrue, v4d ifFalse) {
    return _mm256_or_pd(_mm256_and_pd(mask, ifTrue), _mm256_andnot_pd(mask, ifFalse));
}
#if !(defined(__AVX2__) || defined(VELKOR_SIMD_V8I))
template <> inline v4d gather<v4d>(const double* table, v4i j) {  // four loads (AVX2: one gather)
    const IntLanes i = toArray(j);
    return _mm256_setr_pd(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}
#endif
template <> inline v4d toDoubles<v4d>(v4i a) { return _mm256_cvtepi32_pd(a); }  // all four int lanes, exact
// All four lanes into int lanes, current rounding; NaN and results outside
// the int32 range give INT32_MIN.
inline v4i roundToInt(v4d a) { return _mm256_cvtpd_epi32(a); }
inline v4d combine(v2d lo, v2d hi) { return _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1); }
template <> inline v4d fromGroups<v4d>(const v2d* g) { return combine(g[0], g[1]); }  // (g[0] | g[1])
// A v8f to and from its lanes in memory order, bit patterns unchanged.
using FloatLanes8 = std::array<float, 8>;
inline FloatLanes8 toArray(v8f v) {
    FloatLanes8 a;
    _mm256_storeu_ps(a.data(), v);
    return a;
}
inline v8f fromArray(const FloatLanes8& a) { return _mm256_loadu_ps(a.data()); }

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd
#endif  // 256-bit

// ==== 256-bit integers: v8i (AVX2) ============================================
// Built only into translation units compiled for AVX2 (-mavx2, never -mfma):
// the v4i names over eight int lanes, each lane as the v4i operation
// computes it (integer arithmetic is exact, so the bits cannot differ), for
// kernels that work on the bit patterns of a whole v8f at once.  (The layer
// test compiles this section under a target pragma: VELKOR_SIMD_V8I.)
#if defined(__AVX2__) || defined(VELKOR_SIMD_V8I)
namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v8i = __m256i;  // eight 32-bit integers (also read as 16-bit halves)
template <> inline v8i splatInt<v8i>(int32_t x) { return _mm256_set1_epi32(x); }
inline v8i addInt(v8i a, v8i b) { return _mm256_add_epi32(a, b); }
inline v8i subInt(v8i a, v8i b) { return _mm256_sub_epi32(a, b); }
inline v8i maxHalves(v8i a, v8i b) { return _mm256_max_epi16(a, b); }
inline v8i asInt(v8f a) { return _mm256_castps_si256(a); }
inline v8f asFloat(v8i a) { return _mm256_castsi256_ps(a); }
inline v8f toFloat(v8i a) { return _mm256_cvtepi32_ps(a); }  // current rounding
inline int signMask(v8i a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
inline v8i bitAnd(v8i a, v8i b) { return _mm256_and_si256(a, b); }
inline v8i bitOr(v8i a, v8i b) { return _mm256_or_si256(a, b); }
inline v8i cmpgtInt(v8i a, v8i b) { return _mm256_cmpgt_epi32(a, b); }  // signed
inline v8i cmpeqInt(v8i a, v8i b) { return _mm256_cmpeq_epi32(a, b); }
inline v8i cmpgtHalves(v8i a, v8i b) { return _mm256_cmpgt_epi16(a, b); }  // signed 16-bit halves
using IntLanes8 = std::array<int32_t, 8>;
inline IntLanes8 toArray(v8i v) {
    IntLanes8 a;
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(a.data()), v);
    return a;
}
inline v8i fromArray(const IntLanes8& a) { return _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(a.data())); }
// Each 64-bit quarter shifted left by N, zeros in, and the bits seen as
// four doubles.
template <int N> inline v8i shiftLeft64(v8i a) { return _mm256_slli_epi64(a, N); }
inline v4d asDouble(v8i a) { return _mm256_castsi256_pd(a); }
template <> inline v8i spreadEach2<v8i>(v4i a) {  // (l0, l0, l1, l1 | l2, l2, l3, l3)
    return _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(a), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}
// table[j_i] in lane i, one gather instruction: the same loads, the same
// bits.  The masked form over zeros, all lanes on (GCC's unmasked intrinsic
// starts from an undefined register, which it then warns about).
template <> inline v4d gather<v4d>(const double* table, v4i j) {
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, j, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd
#endif  // 256-bit integers

// ==== 512-bit: v8d (AVX-512F) ================================================
// Built only into translation units compiled for 512-bit registers
// (-mavx512f -mavx512vl; never FMA, which only -ffp-contract=off keeps the
// compiler from forming, and no name here forms it).  Eight double lanes for
// the FFT's joining stages: the v4d names, each lane as the v4d operation
// computes it; swapLanes acts on each 128-bit quarter by itself.  The conversions are
// written with an all-lanes mask so that no lane is left undefined.
#if defined(__AVX512F__)
namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v8d = __m512d;
inline v8d widen(v8f a) { return _mm512_maskz_cvtps_pd(0xFF, a); }   // all eight lanes, exact
inline v8f narrow(v8d a) { return _mm512_maskz_cvtpd_ps(0xFF, a); }  // all eight, rounded once
inline v8d add(v8d a, v8d b) { return _mm512_add_pd(a, b); }
inline v8d sub(v8d a, v8d b) { return _mm512_sub_pd(a, b); }
inline v8d mul(v8d a, v8d b) { return _mm512_mul_pd(a, b); }
inline v8d swapLanes(v8d a) { return _mm512_maskz_permute_pd(0xFF, a, 0x55); }  // (l1, l0, l3, l2, ...)
inline v8d evenLanesTwice(v8d a) { return _mm512_maskz_movedup_pd(0xFF, a); }      // (l0, l0, l2, l2, ...)
inline v8d oddLanesTwice(v8d a) { return _mm512_maskz_permute_pd(0xFF, a, 0xFF); }  // (l1, l1, l3, l3, ...)
inline v8d bitXor(v8d a, v8d b) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd
#endif  // 512-bit

#endif  // SSE2 / NEON / the scalar twin

// ==== helpers over the layer (every implementation) ===========================
#include <cstddef>
#include <tuple>
#include <utility>

namespace velkor::VELKOR_SIMD_IMPLEMENTATION {
inline namespace VELKOR_WIDTH_NAMESPACE {

// ==== the build target =======================================================
// What the translation unit is built for, described once; kernels ask this
// and never the compiler's or the build's macros.  The targets:
//   sse2    v4f, 128-bit registers, which every x86 processor has;
//   avx     v8f, 256-bit registers, VEX encoding, no 256-bit integers;
//   avx2    as avx, plus v8i: integer operations on all eight lanes;
//   avx512  as avx for the float kernels, plus v8d (the FFT's joins);
//   scalar  the scalar twin: v4f over lane arrays, the sse2 kernels;
//   neon    64-bit ARM: v4f on NEON, the sse2 kernels (KernelWidth::Sse2,
//           the 128-bit build, the only one there).
// Floats is the widest float vector the kernels use and kLanes its lanes;
// Doubles holds half of Floats' lanes as doubles (widenLow / narrow);
// WidestDoubles is the widest double vector (v2d, v4d at avx, v8d at
// avx512), for kernels that evaluate in double at full width (the FFT's
// joins; it widens from and narrows to float memory, see below);
// Ints is the widest integer vector: v8i at avx2, else v4i, so that a kernel
// works on Floats' bits in sizeof(Floats) / sizeof(Ints) pieces (at avx in
// its kGroups groups of four).  kRegisters is how many vector registers the
// compiler has for a kernel's values (8 on 32-bit x86, 16 on x86-64, 32 on
// 64-bit ARM), which sets how many sums a loop can keep.
#if defined(__aarch64__)
inline constexpr int kVectorRegisters = 32;
#elif defined(__x86_64__)
inline constexpr int kVectorRegisters = 16;
#else
inline constexpr int kVectorRegisters = 8;
#endif
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
struct Target {
    static constexpr KernelWidth kWidth = KernelWidth::VELKOR_KERNEL_WIDTH;
    static constexpr bool kScalarTwin = false;
    using Floats = v8f;
    using Doubles = v4d;  // widenLow(Floats)
#if defined(__AVX512F__)
    using WidestDoubles = v8d;
#else
    using WidestDoubles = v4d;
#endif
    static constexpr int kLanes = 8;
    static constexpr int kGroups = 2;
#if defined(__AVX2__)
    using Ints = v8i;
#else
    using Ints = v4i;
#endif
    static constexpr int kRegisters = kVectorRegisters;
};
#else
struct Target {
    static constexpr KernelWidth kWidth = KernelWidth::VELKOR_KERNEL_WIDTH;
#if defined(VELKOR_SIMD_SCALAR)
    static constexpr bool kScalarTwin = true;
#else
    static constexpr bool kScalarTwin = false;
#endif
    using Floats = v4f;
    using Doubles = v2d;  // widenLow(Floats)
    using WidestDoubles = v2d;
    static constexpr int kLanes = 4;
    static constexpr int kGroups = 1;
    using Ints = v4i;
    static constexpr int kRegisters = kVectorRegisters;
};
#endif
// The target each per-target kernel file defines its builds for (see
// core/width_kernels.h).
constexpr KernelWidth kBuildWidth = Target::kWidth;

// ==== interleaved complex values ==============================================
// n complex values as (re, im) pairs at p, any 4-byte address, to and from a
// vector of real parts and one of imaginary parts, element j in lane j.
inline void loadInterleaved(const float* p, v4f& re, v4f& im) {
    const v4f lo = loadu(p), hi = loadu(p + 4);
    re = evenLanes(lo, hi);
    im = oddLanes(lo, hi);
}
inline void storeInterleaved(float* p, v4f re, v4f im) {
    storeu(p, interleaveLo(re, im));
    storeu(p + 4, interleaveHi(re, im));
}
// The same in reverse order: of the n values at p, element n-1-j in lane j.
inline void loadInterleavedReversed(const float* p, v4f& re, v4f& im) {
    const v4f lo = loadu(p), hi = loadu(p + 4);  // (e0, e1), (e2, e3)
    re = pick<2, 0, 2, 0>(hi, lo);
    im = pick<3, 1, 3, 1>(hi, lo);
}
inline void storeInterleavedReversed(float* p, v4f re, v4f im) {
    storeu(p + 4, swapHalves(interleaveLo(re, im)));  // (e2, e3) = lanes 1, 0
    storeu(p, swapHalves(interleaveHi(re, im)));      // (e0, e1) = lanes 3, 2
}
// n floats at p, any 4-byte address, lane j to p[n-1-j].
inline void storeuReversed(float* p, v4f v) { storeu(p, reverse(v)); }
#if !defined(VELKOR_SIMD_SCALAR) && (defined(__AVX__) || defined(VELKOR_SIMD_V8F))
// Elements 0-3 in the low half and 4-7 in the high half, so that each
// half's shuffles see what the v4f forms see.
inline void loadInterleaved(const float* p, v8f& re, v8f& im) {
    const v8f lo = combine(loadu(p), loadu(p + 8)), hi = combine(loadu(p + 4), loadu(p + 12));
    re = evenLanes(lo, hi);
    im = oddLanes(lo, hi);
}
inline void storeInterleaved(float* p, v8f re, v8f im) {
    // (e0 e1 | e4 e5) and (e2 e3 | e6 e7), then put in element order by
    // crossing the halves (one lane move per store: measured faster than
    // extracting and inserting them, in the FFT's last stages and split steps).
    const v8f lo = interleaveLo(re, im), hi = interleaveHi(re, im);
    storeu(p, lowHalvesOf(lo, hi));
    storeu(p + 8, highHalvesOf(lo, hi));
}
// Reversed over all eight lanes: the eight values are moved as two 32-byte
// runs, their halves crossed in registers.
inline void loadInterleavedReversed(const float* p, v8f& re, v8f& im) {
    const v8f lo = loadu<v8f>(p), hi = loadu<v8f>(p + 8);           // (e0 e1 | e2 e3), (e4 e5 | e6 e7)
    const v8f a = lowHalvesOf(hi, lo), b = highHalvesOf(hi, lo);  // (e4 e5 | e0 e1), (e6 e7 | e2 e3)
    re = pick<2, 0, 2, 0>(b, a);
    im = pick<3, 1, 3, 1>(b, a);
}
inline void storeInterleavedReversed(float* p, v8f re, v8f im) {
    // (l1 l0 | l5 l4) and (l3 l2 | l7 l6), then the halves in memory order.
    const v8f lo = swapHalves(interleaveLo(re, im)), hi = swapHalves(interleaveHi(re, im));
    storeu(p, highHalvesOf(hi, lo));
    storeu(p + 8, lowHalvesOf(hi, lo));
}
inline void storeuReversed(float* p, v8f v) { storeu(p, swapHalvesOf(reverse(v))); }  // lane j to p[7-j]
#endif

// storeInterleaved's values and bits, written group by group: each group of
// four lanes of the interleaved vectors stored by itself (for a v8f four
// 128-bit stores rather than two 256-bit ones after inserts; which of the
// two is faster depends on the kernel around it).
template <class V>
inline void storeInterleavedByGroups(float* p, V re, V im) {
    const V lo = interleaveLo(re, im), hi = interleaveHi(re, im);  // (e0 e1, e4 e5) and (e2 e3, e6 e7) for v8f
    [&]<int... G>(std::integer_sequence<int, G...>) {
        ((storeu(p + 8 * G, group<G>(lo)), storeu(p + 8 * G + 4, group<G>(hi))), ...);
    }(std::make_integer_sequence<int, static_cast<int>(sizeof(V) / (4 * sizeof(float)))>{});
}

// ==== the integer pieces of a float vector ======================================
// The integer vector the bit patterns of a float vector V are worked on in,
// IntsOf<V>, and how many of them a V holds, kIntPiecesOf<V>: a v4f is one
// v4i; a v8f is two v4i at avx, which has no integer arithmetic at 256 bits,
// and one v8i at avx2.  IntPieceOf<V> is the float vector of an IntsOf<V>'s
// size, kIntPieceLanesOf<V> its lanes.
template <class V, bool = sizeof(Target::Ints) == sizeof(V)>
struct IntPieceTypes {  // groups of four
    using I = v4i;
    using P = v4f;
};
template <class V>
struct IntPieceTypes<V, true> {
    using I = Target::Ints;
    using P = V;
};
template <class V>
using IntsOf = typename IntPieceTypes<V>::I;
template <class V>
using IntPieceOf = typename IntPieceTypes<V>::P;
template <class V>
constexpr int kIntPiecesOf = static_cast<int>(sizeof(V) / sizeof(IntsOf<V>));
template <class V>
constexpr int kIntPieceLanesOf = static_cast<int>(sizeof(IntPieceOf<V>) / sizeof(float));
// The V whose pieces are p[0 .. kIntPiecesOf<V> - 1], in lane order.
template <class V>
inline V joinIntPieces(const IntPieceOf<V>* p) {
    if constexpr (kIntPiecesOf<V> == 1) return p[0];
    else return fromGroups<V>(p);
}
// fn(bits) for the bit patterns of each piece of x, in lane order.
template <class V, class Fn>
inline void forEachIntPiece(V x, Fn&& fn) {
    if constexpr (kIntPiecesOf<V> == 1) {
        fn(asInt(x));
    } else {
        [&]<int... G>(std::integer_sequence<int, G...>) {
            (fn(asInt(group<G>(x))), ...);
        }(std::make_integer_sequence<int, kIntPiecesOf<V>>{});
    }
}

// ==== double lanes from and to float memory ====================================
// As many floats at p (any 4-byte address) as the double vector D has lanes,
// lane i at p[i]: loaded and widened exactly, or rounded once to float
// (current rounding) and stored; roundedToFloat is that round trip in
// registers.  For v2d, and v4d / v8d where they exist.
template <class D> D loadWidened(const float* p);
// Float pairs `stride` floats apart, pair i into lanes 2i and 2i+1, widened exactly.
template <class D> D loadWidenedPairs(const float* p, int64_t stride);
// Lane i from p[i * stride], widened exactly.
template <class D> D loadWidenedStrided(const float* p, int64_t stride);
template <> inline v2d loadWidened<v2d>(const float* p) { return widenLow(load2(p)); }
template <> inline v2d loadWidenedStrided<v2d>(const float* p, int64_t stride) {
    return widenLow(interleaveLo(load1(p), load1(p + stride)));
}
template <> inline v2d loadWidenedPairs<v2d>(const float* p, int64_t) { return widenLow(load2(p)); }  // one pair
inline v2d roundedToFloat(v2d a) { return widenLow(narrowLow(a)); }  // each lane as a float store and load leave it
inline void storeNarrowed(float* p, v2d a) { store2(p, narrowLow(a)); }
// Rounded once to float, then multiplied by s in single precision, and stored.
inline void storeNarrowed(float* p, v2d a, float s) { store2(p, mul(narrowLow(a), splat(s))); }
#if !defined(VELKOR_SIMD_SCALAR) && (defined(__AVX__) || defined(VELKOR_SIMD_V8F))
template <> inline v4d loadWidened<v4d>(const float* p) { return widen(loadu(p)); }
template <> inline v4d loadWidenedStrided<v4d>(const float* p, int64_t stride) {
    return widen(set(p[0], p[stride], p[2 * stride], p[3 * stride]));
}
template <> inline v4d loadWidenedPairs<v4d>(const float* p, int64_t stride) {
    return widen(lowHalves(load2(p), load2(p + stride)));
}
inline v4d roundedToFloat(v4d a) { return widen(narrow(a)); }
inline void storeNarrowed(float* p, v4d a) { storeu(p, narrow(a)); }
inline void storeNarrowed(float* p, v4d a, float s) { storeu(p, mul(narrow(a), splat(s))); }
#endif
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX512F__)
template <> inline v8d loadWidened<v8d>(const float* p) { return widen(loadu<v8f>(p)); }
template <> inline v8d loadWidenedPairs<v8d>(const float* p, int64_t stride) {
    const v4f first = lowHalves(load2(p), load2(p + stride));
    return widen(combine(first, lowHalves(load2(p + 2 * stride), load2(p + 3 * stride))));
}
inline v8d roundedToFloat(v8d a) { return widen(narrow(a)); }
inline void storeNarrowed(float* p, v8d a) { storeu(p, narrow(a)); }
inline void storeNarrowed(float* p, v8d a, float s) { storeu(p, mul(narrow(a), splat<v8f>(s))); }
#endif

// Lanes a kernel finishes one by one: every vector in vs is spilled to its
// lanes, fix(l0, l1, ...) is called with references to lane `lane` of each
// for every lane whose bit is set in `lanes`, and the vectors are reloaded.
// The other lanes come back bit for bit.
template <class Fix, class... V>
inline void patchLanes(int lanes, Fix&& fix, V&... vs) {
    using Spilled = std::tuple<decltype(toArray(vs))...>;
    constexpr int kLanes = static_cast<int>(std::tuple_size_v<std::tuple_element_t<0, Spilled>>);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        Spilled spilled{toArray(vs)...};
        for (int l = 0; l < kLanes; ++l)
            if (lanes & (1 << l)) fix(std::get<I>(spilled)[l]...);
        ((vs = fromArray(std::get<I>(spilled))), ...);
    }(std::index_sequence_for<V...>{});
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::VELKOR_SIMD_IMPLEMENTATION

#undef VELKOR_SIMD_IMPLEMENTATION
