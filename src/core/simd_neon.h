// The 128-bit names of core/simd.h on 64-bit ARM (NEON), included from it.
//
// The contract is the lane-by-lane result that core/simd.h states for each
// name, which is what the SSE instructions compute; where NEON's own rule
// differs, the few extra instructions that give the stated bits are here,
// so that every kernel computes on ARM the bits it computes on x86:
//   - an invalid operation on numbers (inf - inf, 0 * inf, 0 / 0, the square
//     root of a negative number) gives NEON's default NaN 0x7FC00000; the
//     layer's default NaN has the sign set (0xFFC00000): the lanes where the
//     result is that NaN and no operand was are given the sign;
//   - with a signalling NaN in one operand and a quiet one in the other,
//     NEON returns the signalling one (made quiet), SSE the first operand's:
//     sub and div, which promise the first operand's NaN, take the second
//     operand made quiet (fmin(b, b) quietens a NaN and keeps every other
//     value, -0 included); add and mul promise either operand's;
//   - min / max: NEON's fmin / fmax return a NaN operand and order -0 below
//     +0; the layer's return the second operand on unordered or equal lanes,
//     which a compare and a bit select give exactly;
//   - conversions to int32 round under the current rounding mode (frinti)
//     and give INT32_MIN for NaN and out-of-range lanes, where NEON's
//     conversion truncates and saturates (NaN to 0);
//   - the estimates: NEON's own (frecpe, frsqrte) are good to about 2^-8,
//     far from the layer's 1.5 * 2^-12; here the exact value is computed in
//     double and rounded to 12 significant bits, with the special values of
//     the SSE instructions (subnormal inputs as zero, the reciprocal zero
//     from 2^126 on).  These are exactly the scalar twin's portable
//     estimates (core/simd_scalar.h), relative error at most 2^-13, the same
//     bits on every ARM processor; they differ from an x86 processor's
//     estimate bits by at most 2 * 2^-12 relative (1.5 * 2^-12 + 2^-13).
// Rounding and flush-to-zero follow FPCR as SSE's follow MXCSR; ARM has one
// flush-to-zero control (FZ) for inputs and outputs both.
// No fused multiply-add: every product is an fmul of its own (the library
// is built with -ffp-contract=off, and no name here uses a fused form).
#pragma once

#include <arm_neon.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "core/dispatch.h"

namespace velkor::simd {
inline namespace VELKOR_WIDTH_NAMESPACE {

using v4f = float32x4_t;  // four floats
using v4i = int32x4_t;    // four 32-bit integers (also read as 16-bit halves or 64-bit pairs)
using v2d = float64x2_t;  // two doubles

template <class V> constexpr bool doubleLanes() { return false; }
template <> constexpr bool doubleLanes<v2d>() { return true; }

using FloatLanes = std::array<float, 4>;
using IntLanes = std::array<int32_t, 4>;
using DoubleLanes = std::array<double, 2>;

namespace neon {
inline uint32x4_t u(v4f a) { return vreinterpretq_u32_f32(a); }
inline uint32x4_t u(v4i a) { return vreinterpretq_u32_s32(a); }
inline uint64x2_t u(v2d a) { return vreinterpretq_u64_f64(a); }
inline v4f f(uint32x4_t a) { return vreinterpretq_f32_u32(a); }
inline v2d d(uint64x2_t a) { return vreinterpretq_f64_u64(a); }
inline v4i i(uint32x4_t a) { return vreinterpretq_s32_u32(a); }

// r = a op b as NEON computes it, with the sign of the layer's default NaN
// on the lanes where r is NEON's default NaN and neither operand was that
// NaN (a NaN operand comes back unchanged but for its quiet bit, and only
// the pattern 0x7FC00000 itself quietens to NEON's default NaN).
inline v4f signDefaultNaN(v4f r, v4f a, v4f b) {
    const uint32x4_t dn = vdupq_n_u32(0x7FC00000u);
    const uint32x4_t made =
        vbicq_u32(vceqq_u32(u(r), dn), vorrq_u32(vceqq_u32(u(a), dn), vceqq_u32(u(b), dn)));
    return f(vorrq_u32(u(r), vshlq_n_u32(made, 31)));
}
inline v2d signDefaultNaN(v2d r, v2d a, v2d b) {
    const uint64x2_t dn = vdupq_n_u64(0x7FF8000000000000u);
    const uint64x2_t made =
        vbicq_u64(vceqq_u64(u(r), dn), vorrq_u64(vceqq_u64(u(a), dn), vceqq_u64(u(b), dn)));
    return d(vorrq_u64(u(r), vshlq_n_u64(made, 63)));
}
// A NaN made quiet, every other value unchanged (also -0 and subnormals
// under the caller's flush mode, as the arithmetic sees them).  Written as
// the instruction itself: the compiler may fold fmin(b, b) into b.
inline v4f quieted(v4f a) {
    v4f r;
    __asm__("fmin %0.4s, %1.4s, %1.4s" : "=w"(r) : "w"(a));
    return r;
}
inline v2d quieted(v2d a) {
    v2d r;
    __asm__("fmin %0.2d, %1.2d, %1.2d" : "=w"(r) : "w"(a));
    return r;
}

// x rounded to 12 significant bits under the current rounding mode, for a
// positive normal double: adding and subtracting 2^(e + 41), e its exponent,
// leaves the bits above 2^(e - 11).
inline v2d keep12Bits(v2d x) {
    const uint64x2_t c = vaddq_u64(vandq_u64(u(x), vdupq_n_u64(0x7FF0000000000000u)),
                                   vdupq_n_u64(uint64_t{41} << 52));
    return vsubq_f64(vaddq_f64(x, d(c)), d(c));
}
}  // namespace neon

// ==== memory =================================================================
template <class V = v4f> inline V load(const float* p) { return vld1q_f32(p); }
template <class V = v4f> inline V loadu(const float* p) { return vld1q_f32(p); }
template <class V = v4f> inline V loadGroups(const float* p, int64_t) { return vld1q_f32(p); }
inline void store(float* p, v4f v) { vst1q_f32(p, v); }
inline void storeu(float* p, v4f v) { vst1q_f32(p, v); }
// ARM has no non-temporal store of one register from C; a plain store, and
// no fence is needed before what follows.
inline void stream(float* p, v4f v) { vst1q_f32(p, v); }
inline void storeFence() {}
inline v4f load1(const float* p) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    return neon::f(vsetq_lane_u32(x, vdupq_n_u32(0), 0));
}
inline void store1(float* p, v4f v) {
    const uint32_t x = vgetq_lane_u32(neon::u(v), 0);
    std::memcpy(p, &x, 4);
}
inline v4f load2(const float* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return vreinterpretq_f32_u64(vsetq_lane_u64(x, vdupq_n_u64(0), 0));
}
inline void store2(float* p, v4f v) {
    const uint64_t x = vgetq_lane_u64(vreinterpretq_u64_f32(v), 0);
    std::memcpy(p, &x, 8);
}
inline void store2hi(float* p, v4f v) {
    const uint64_t x = vgetq_lane_u64(vreinterpretq_u64_f32(v), 1);
    std::memcpy(p, &x, 8);
}
inline v4f load1Bits(const void* p) { return load1(static_cast<const float*>(p)); }
inline void store1Bits(void* p, v4f v) { store1(static_cast<float*>(p), v); }
inline float loadScalar(const float* p) {
    float x;
    std::memcpy(&x, p, 4);
    return x;
}
inline void storeScalar(float* p, float x) { std::memcpy(p, &x, 4); }
inline FloatLanes toArray(v4f v) {
    FloatLanes a;
    vst1q_f32(a.data(), v);
    return a;
}
inline IntLanes toArray(v4i v) {
    IntLanes a;
    vst1q_s32(a.data(), v);
    return a;
}
inline DoubleLanes toArray(v2d v) {
    DoubleLanes a;
    vst1q_f64(a.data(), v);
    return a;
}
inline v4f fromArray(const FloatLanes& a) { return vld1q_f32(a.data()); }
inline v4i fromArray(const IntLanes& a) { return vld1q_s32(a.data()); }
inline v2d fromArray(const DoubleLanes& a) { return vld1q_f64(a.data()); }

// ==== constructors ===========================================================
template <class V = v4f> requires(!doubleLanes<V>()) inline V splat(float x) { return vdupq_n_f32(x); }
template <class V = v4f> inline V zero() { return vdupq_n_f32(0.0f); }
inline v4f set(float l0, float l1, float l2, float l3) {
    const FloatLanes a = {l0, l1, l2, l3};
    return vld1q_f32(a.data());
}
// splatInt<I> makes the integer vector I (v4i, the only one here).
template <class I = v4i> inline I splatInt(int32_t x) { return vdupq_n_s32(x); }
inline v4i setInt(int32_t l0, int32_t l1, int32_t l2, int32_t l3) {
    const IntLanes a = {l0, l1, l2, l3};
    return vld1q_s32(a.data());
}

// ==== arithmetic =============================================================
inline v4f add(v4f a, v4f b) { return neon::signDefaultNaN(vaddq_f32(a, b), a, b); }
inline v4f sub(v4f a, v4f b) { return neon::signDefaultNaN(vsubq_f32(a, neon::quieted(b)), a, b); }
inline v4f mul(v4f a, v4f b) { return neon::signDefaultNaN(vmulq_f32(a, b), a, b); }
inline v4f div(v4f a, v4f b) { return neon::signDefaultNaN(vdivq_f32(a, neon::quieted(b)), a, b); }
// Correctly rounded; sqrt(-0) = -0; below zero (-inf included) the layer's
// default NaN.
// (NEON's result there is its default NaN, which the sign bit makes the
// layer's; done on the bits, since the compiler takes any NaN for any other.)
inline v4f sqrt(v4f a) {
    return neon::f(vorrq_u32(neon::u(vsqrtq_f32(a)), vandq_u32(vcltzq_f32(a), vdupq_n_u32(0x80000000u))));
}
// Lane 0 computed (the first operand's NaN where both are NaN, as for sub),
// lanes 1-3 taken from a.
inline v4f mul1(v4f a, v4f b) {
    return vcopyq_laneq_f32(a, 0, neon::signDefaultNaN(vmulq_f32(a, neon::quieted(b)), a, b), 0);
}
inline v4f min(v4f a, v4f b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
inline v4f max(v4f a, v4f b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
inline v4f negate(v4f a) { return neon::f(veorq_u32(neon::u(a), vdupq_n_u32(0x80000000u))); }
// The estimates (see the top of this file): the exact reciprocal or
// reciprocal square root in double, rounded to 12 significant bits.
inline v4f rcpEstimate(v4f a) {
    const uint32x4_t sign = vandq_u32(neon::u(a), vdupq_n_u32(0x80000000u));
    const uint32x4_t mag = vandq_u32(neon::u(a), vdupq_n_u32(0x7FFFFFFFu));
    const v2d one = vdupq_n_f64(1.0);
    const v4f m = neon::f(mag);
    const v4f r = vcvt_high_f32_f64(vcvt_f32_f64(neon::keep12Bits(vdivq_f64(one, vcvt_f64_f32(vget_low_f32(m))))),
                                    neon::keep12Bits(vdivq_f64(one, vcvt_high_f64_f32(m))));
    uint32x4_t out = vorrq_u32(sign, neon::u(r));
    // zero or subnormal: infinity; from 2^126 on (infinity included): zero
    out = vbslq_u32(vcltq_u32(mag, vdupq_n_u32(0x00800000u)), vorrq_u32(sign, vdupq_n_u32(0x7F800000u)), out);
    out = vbslq_u32(vcgeq_u32(mag, vdupq_n_u32(0x7E800000u)), sign, out);
    const uint32x4_t nan = vcgtq_u32(mag, vdupq_n_u32(0x7F800000u));
    return neon::f(vbslq_u32(nan, vorrq_u32(neon::u(a), vdupq_n_u32(0x00400000u)), out));
}
inline v4f rsqrtEstimate(v4f a) {
    const uint32x4_t sign = vandq_u32(neon::u(a), vdupq_n_u32(0x80000000u));
    const uint32x4_t mag = vandq_u32(neon::u(a), vdupq_n_u32(0x7FFFFFFFu));
    const v2d one = vdupq_n_f64(1.0);
    const v4f m = neon::f(mag);
    const v4f r = vcvt_high_f32_f64(
        vcvt_f32_f64(neon::keep12Bits(vdivq_f64(one, vsqrtq_f64(vcvt_f64_f32(vget_low_f32(m)))))),
        neon::keep12Bits(vdivq_f64(one, vsqrtq_f64(vcvt_high_f64_f32(m)))));
    uint32x4_t out = neon::u(r);
    out = vbslq_u32(vceqq_u32(mag, vdupq_n_u32(0x7F800000u)), vdupq_n_u32(0), out);      // +inf: zero
    out = vbslq_u32(vtstq_u32(sign, sign), vdupq_n_u32(0xFFC00000u), out);              // below zero
    out = vbslq_u32(vcltq_u32(mag, vdupq_n_u32(0x00800000u)), vorrq_u32(sign, vdupq_n_u32(0x7F800000u)), out);
    const uint32x4_t nan = vcgtq_u32(mag, vdupq_n_u32(0x7F800000u));
    return neon::f(vbslq_u32(nan, vorrq_u32(neon::u(a), vdupq_n_u32(0x00400000u)), out));
}
inline v4i addInt(v4i a, v4i b) { return vaddq_s32(a, b); }
inline v4i subInt(v4i a, v4i b) { return vsubq_s32(a, b); }
inline v4i maxHalves(v4i a, v4i b) {
    return vreinterpretq_s32_s16(vmaxq_s16(vreinterpretq_s16_s32(a), vreinterpretq_s16_s32(b)));
}

// ==== conversions ============================================================
inline v4i asInt(v4f a) { return vreinterpretq_s32_f32(a); }
inline v4f asFloat(v4i a) { return vreinterpretq_f32_s32(a); }
inline v4f toFloat(v4i a) { return vcvtq_f32_s32(a); }  // current rounding (scvtf follows FPCR)
inline v4f intBitsToFloat(v4f a) { return vcvtq_f32_s32(vreinterpretq_s32_f32(a)); }
inline v4i roundToInt(v4f a) {
    const v4f r = vrndiq_f32(a);  // current rounding
    const uint32x4_t inRange =
        vandq_u32(vcgeq_f32(r, vdupq_n_f32(-2147483648.0f)), vcltq_f32(r, vdupq_n_f32(2147483648.0f)));
    return neon::i(vbslq_u32(inRange, neon::u(vcvtq_s32_f32(r)), vdupq_n_u32(0x80000000u)));
}

// ==== compares and bits ======================================================
inline v4f cmpgt(v4f a, v4f b) { return neon::f(vcgtq_f32(a, b)); }
inline v4f cmpge(v4f a, v4f b) { return neon::f(vcgeq_f32(a, b)); }
inline v4f cmplt(v4f a, v4f b) { return neon::f(vcltq_f32(a, b)); }
inline v4f cmple(v4f a, v4f b) { return neon::f(vcleq_f32(a, b)); }
inline v4f cmpeq(v4f a, v4f b) { return neon::f(vceqq_f32(a, b)); }
inline int signMask(v4i a) {
    const int32x4_t shifts = {0, 1, 2, 3};
    return static_cast<int>(vaddvq_u32(vshlq_u32(vshrq_n_u32(neon::u(a), 31), shifts)));
}
inline int signMask(v4f a) { return signMask(vreinterpretq_s32_f32(a)); }
inline v4f bitAnd(v4f a, v4f b) { return neon::f(vandq_u32(neon::u(a), neon::u(b))); }
inline v4f bitOr(v4f a, v4f b) { return neon::f(vorrq_u32(neon::u(a), neon::u(b))); }
inline v4f bitXor(v4f a, v4f b) { return neon::f(veorq_u32(neon::u(a), neon::u(b))); }
inline v4f bitAndNot(v4f notThis, v4f b) { return neon::f(vbicq_u32(neon::u(b), neon::u(notThis))); }
inline v4f select(v4f mask, v4f ifTrue, v4f ifFalse) { return vbslq_f32(neon::u(mask), ifTrue, ifFalse); }
inline v4i bitAnd(v4i a, v4i b) { return vandq_s32(a, b); }
inline v4i bitOr(v4i a, v4i b) { return vorrq_s32(a, b); }
inline v4i cmpgtInt(v4i a, v4i b) { return neon::i(vcgtq_s32(a, b)); }
inline v4i cmpeqInt(v4i a, v4i b) { return neon::i(vceqq_s32(a, b)); }
inline v4i cmpgtHalves(v4i a, v4i b) {
    return vreinterpretq_s32_u16(vcgtq_s16(vreinterpretq_s16_s32(a), vreinterpretq_s16_s32(b)));
}
template <int N> inline v4i shiftLeft64(v4i a) {
    static_assert(N >= 0 && N < 64);
    return vreinterpretq_s32_u64(vshlq_n_u64(vreinterpretq_u64_s32(a), N));
}

// ==== lane moves =============================================================
template <int L0, int L1, int L2, int L3>
inline v4f pick(v4f a, v4f b) {
    static_assert(L0 >= 0 && L0 < 4 && L1 >= 0 && L1 < 4 && L2 >= 0 && L2 < 4 && L3 >= 0 && L3 < 4);
    return __builtin_shufflevector(a, b, L0, L1, L2 + 4, L3 + 4);
}
template <int I>
inline float lane(v4f a) {
    static_assert(I >= 0 && I < 4);
    return vgetq_lane_f32(a, I);
}
template <int S>
inline v4f lanesUp(v4f a) {
    static_assert(S >= 0 && S <= 4);
    if constexpr (S == 0) return a;
    else if constexpr (S == 4) return vdupq_n_f32(0.0f);
    else return vextq_f32(vdupq_n_f32(0.0f), a, 4 - S);
}
template <int S>
inline v4f lanesDown(v4f a) {
    static_assert(S >= 0 && S <= 4);
    if constexpr (S == 0) return a;
    else if constexpr (S == 4) return vdupq_n_f32(0.0f);
    else return vextq_f32(a, vdupq_n_f32(0.0f), S);
}
inline v4f replaceLane0(v4f a, v4f b) { return vcopyq_laneq_f32(a, 0, b, 0); }  // (b0, a1, a2, a3)
inline v4f reverse(v4f a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
inline v4f swapPairs(v4f a) { return vrev64q_f32(a); }                           // (a1, a0, a3, a2)
inline v4f swapHalves(v4f a) { return vextq_f32(a, a, 2); }                      // (a2, a3, a0, a1)
inline v4f lowHalves(v4f a, v4f b) { return vcombine_f32(vget_low_f32(a), vget_low_f32(b)); }
inline v4f highHalves(v4f a, v4f b) { return vcombine_f32(vget_high_f32(a), vget_high_f32(b)); }
inline v4f interleaveLo(v4f a, v4f b) { return vzip1q_f32(a, b); }  // (a0, b0, a1, b1)
inline v4f interleaveHi(v4f a, v4f b) { return vzip2q_f32(a, b); }  // (a2, b2, a3, b3)
inline v4f evenLanes(v4f a, v4f b) { return vuzp1q_f32(a, b); }     // (a0, a2, b0, b2)
inline v4f oddLanes(v4f a, v4f b) { return vuzp2q_f32(a, b); }      // (a1, a3, b1, b3)
inline void transpose(v4f& r0, v4f& r1, v4f& r2, v4f& r3) {
    const v4f t0 = vzip1q_f32(r0, r1), t1 = vzip1q_f32(r2, r3);
    const v4f t2 = vzip2q_f32(r0, r1), t3 = vzip2q_f32(r2, r3);
    r0 = lowHalves(t0, t1);
    r1 = highHalves(t0, t1);
    r2 = lowHalves(t2, t3);
    r3 = highHalves(t2, t3);
}
inline v4i spreadLow2(v4i a) { return vzip1q_s32(a, a); }  // (l0, l0, l1, l1)
inline v4i highLanes2(v4i a) {                               // (l2, l3, l2, l3)
    return vreinterpretq_s32_s64(vdupq_laneq_s64(vreinterpretq_s64_s32(a), 1));
}
template <int G> inline v4f group(v4f a) { static_assert(G == 0); return a; }
template <class V = v4f> inline V fromGroups(const v4f* g) { return g[0]; }
inline v4f groupsUp(v4f in, v4f) { return in; }

// ==== double lanes ===========================================================
template <class D> requires(doubleLanes<D>()) inline D splat(double x) { return vdupq_n_f64(x); }
inline v2d set(double l0, double l1) {
    const DoubleLanes a = {l0, l1};
    return vld1q_f64(a.data());
}
template <class V = v2d> inline V loadu(const double* p) { return vld1q_f64(p); }
inline void storeu(double* p, v2d v) { vst1q_f64(p, v); }
inline v2d widenLow(v4f a) { return vcvt_f64_f32(vget_low_f32(a)); }
inline v2d widenHigh(v4f a) { return vcvt_high_f64_f32(a); }
inline v4f narrowLow(v2d a) { return vcombine_f32(vcvt_f32_f64(a), vdup_n_f32(0.0f)); }
inline v4f narrow(v2d lo, v2d hi) { return vcvt_high_f32_f64(vcvt_f32_f64(lo), hi); }
template <class D> requires(doubleLanes<D>()) inline D toDoubles(v4i a) {  // int lanes 0-1, exact
    return vcvtq_f64_s64(vmovl_s32(vget_low_s32(a)));
}
// Lane i of D is table[j_i] (int lane i of j), loaded unchanged.
template <class D> D gather(const double* table, v4i j);
template <> inline v2d gather<v2d>(const double* table, v4i j) {
    return set(table[vgetq_lane_s32(j, 0)], table[vgetq_lane_s32(j, 1)]);
}
// Each int lane twice in an integer vector of twice v4i's width: none here.
template <class I> I spreadEach2(v4i a);
inline v4i roundToInt(v2d a) {
    const v2d r = vrndiq_f64(a);  // current rounding
    const uint64x2_t inRange =
        vandq_u64(vcgeq_f64(r, vdupq_n_f64(-2147483648.0)), vcleq_f64(r, vdupq_n_f64(2147483647.0)));
    const int64x2_t v = vbslq_s64(inRange, vcvtq_s64_f64(r), vdupq_n_s64(INT32_MIN));
    return vcombine_s32(vmovn_s64(v), vdup_n_s32(0));
}
inline v2d add(v2d a, v2d b) { return neon::signDefaultNaN(vaddq_f64(a, b), a, b); }
inline v2d sub(v2d a, v2d b) { return neon::signDefaultNaN(vsubq_f64(a, neon::quieted(b)), a, b); }
inline v2d mul(v2d a, v2d b) { return neon::signDefaultNaN(vmulq_f64(a, b), a, b); }
inline v2d div(v2d a, v2d b) { return neon::signDefaultNaN(vdivq_f64(a, neon::quieted(b)), a, b); }
inline v2d sqrt(v2d a) {
    return neon::d(vorrq_u64(neon::u(vsqrtq_f64(a)), vandq_u64(vcltzq_f64(a), vdupq_n_u64(0x8000000000000000u))));
}
inline v2d min(v2d a, v2d b) { return vbslq_f64(vcltq_f64(a, b), a, b); }
inline v2d max(v2d a, v2d b) { return vbslq_f64(vcgtq_f64(a, b), a, b); }
inline v2d cmpgt(v2d a, v2d b) { return neon::d(vcgtq_f64(a, b)); }
inline v2d cmplt(v2d a, v2d b) { return neon::d(vcltq_f64(a, b)); }
inline v2d bitAnd(v2d a, v2d b) { return neon::d(vandq_u64(neon::u(a), neon::u(b))); }
inline v2d bitOr(v2d a, v2d b) { return neon::d(vorrq_u64(neon::u(a), neon::u(b))); }
inline v2d bitXor(v2d a, v2d b) { return neon::d(veorq_u64(neon::u(a), neon::u(b))); }
inline v2d bitAndNot(v2d notThis, v2d b) { return neon::d(vbicq_u64(neon::u(b), neon::u(notThis))); }
inline v2d select(v2d mask, v2d ifTrue, v2d ifFalse) { return vbslq_f64(neon::u(mask), ifTrue, ifFalse); }
inline v2d swapLanes(v2d a) { return vextq_f64(a, a, 1); }         // (l1, l0)
inline v2d evenLanesTwice(v2d a) { return vdupq_laneq_f64(a, 0); }  // (l0, l0)
inline v2d oddLanesTwice(v2d a) { return vdupq_laneq_f64(a, 1); }   // (l1, l1)
inline v4i asInt(v2d a) { return vreinterpretq_s32_f64(a); }
inline v2d asDouble(v4i a) { return vreinterpretq_f64_s32(a); }
template <class D = v2d> inline D fromGroups(const v2d* g) { return g[0]; }

// ==== hints ==================================================================
enum class Locality { All, NonTemporal };
template <Locality L = Locality::All>
inline void prefetch(const void* p) {
    __builtin_prefetch(p, 0, L == Locality::All ? 3 : 0);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd
