// The scalar twin of the SIMD layer: the names of core/simd.h over plain
// lane arrays, each lane computed exactly as the SSE instruction computes it.
//
// A configure option (VELKOR_SIMD_SCALAR) makes core/simd.h use this header
// instead of the instructions, so that every kernel is built once more
// without a single vector instruction: the bit-exact tests of that build show
// that the kernels rest on nothing but the lane-by-lane results the layer
// states, and the library builds on a processor without SSE.
//
// What "exactly" takes, lane by lane:
//   - arithmetic in the lane's own format under the caller's rounding mode;
//     a NaN operand gives that NaN made quiet (the first operand's when both
//     are NaN, which the layer promises only for sub and div: the compiler
//     may swap the operands of an SSE add or mul), an invalid operation on
//     numbers the default NaN (sign set, quiet bit only), which is the SSE
//     rule and not every processor's;
//   - min(a, b) = a < b ? a : b and max(a, b) = a > b ? a : b, so the second
//     operand on equal or unordered lanes, bit for bit;
//   - conversions to int32 under the current rounding, INT32_MIN for NaN and
//     out of range; float <-> double conversions keep a NaN's sign and
//     payload (made quiet);
//   - the estimates: on x86 through their one-lane instructions (rcpss,
//     rsqrtss), whose bits are those of the four-lane ones on the same
//     processor; elsewhere through portableRcpEstimate /
//     portableRsqrtEstimate below, which keep the instructions' special
//     values and error bound but not their exact bits;
//   - aligned loads and stores trap on a misaligned address, as the
//     instructions fault.
// Lanes are kept as bit patterns (uint32_t / uint64_t), so that moving a lane
// never passes it through a floating-point register, which on some
// processors would quieten a signalling NaN.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/dispatch.h"

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define VELKOR_TWIN_HAS_SSE_ESTIMATES 1
#endif

namespace velkor::simd_scalar {
inline namespace VELKOR_WIDTH_NAMESPACE {

struct v4f { uint32_t b[4]; };  // four floats, as bit patterns
struct v4i { uint32_t b[4]; };  // four 32-bit integers
struct v2d { uint64_t b[2]; };  // two doubles, as bit patterns

// As in core/simd.h: splat<V> takes a double for the double-lane vectors.
template <class V> constexpr bool doubleLanes() { return false; }
template <> constexpr bool doubleLanes<v2d>() { return true; }

using FloatLanes = std::array<float, 4>;
using IntLanes = std::array<int32_t, 4>;
using DoubleLanes = std::array<double, 2>;

namespace lanes {

constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint32_t kQuiet32 = 0x00400000u;
constexpr uint32_t kDefaultNaN32 = 0xFFC00000u;
constexpr uint64_t kSign64 = 0x8000000000000000u;
constexpr uint64_t kQuiet64 = 0x0008000000000000u;
constexpr uint64_t kDefaultNaN64 = 0xFFF8000000000000u;

inline float f32(uint32_t b) { return std::bit_cast<float>(b); }
inline uint32_t u32(float x) { return std::bit_cast<uint32_t>(x); }
inline double f64(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }
inline bool isNaN32(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }
inline bool isNaN64(uint64_t b) { return (b & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }

// The SSE result of an arithmetic operation whose value on numbers is r.
inline uint32_t result32(uint32_t a, uint32_t b, float r) {
    if (isNaN32(a)) return a | kQuiet32;
    if (isNaN32(b)) return b | kQuiet32;
    const uint32_t rb = u32(r);
    return isNaN32(rb) ? kDefaultNaN32 : rb;
}
inline uint64_t result64(uint64_t a, uint64_t b, double r) {
    if (isNaN64(a)) return a | kQuiet64;
    if (isNaN64(b)) return b | kQuiet64;
    const uint64_t rb = u64(r);
    return isNaN64(rb) ? kDefaultNaN64 : rb;
}

inline uint32_t sqrt32(uint32_t a) {
    if (isNaN32(a)) return a | kQuiet32;
    if ((a & kSign32) && (a & 0x7FFFFFFFu)) return kDefaultNaN32;  // below zero, -inf included
    return u32(std::sqrt(f32(a)));                                // -0 stays -0
}
inline uint64_t sqrt64(uint64_t a) {
    if (isNaN64(a)) return a | kQuiet64;
    if ((a & kSign64) && (a & ~kSign64)) return kDefaultNaN64;
    return u64(std::sqrt(f64(a)));
}

inline uint64_t widen(uint32_t a) {
    if (isNaN32(a))
        return (static_cast<uint64_t>(a & kSign32) << 32) | 0x7FF0000000000000u | kQuiet64 |
               (static_cast<uint64_t>(a & 0x007FFFFFu) << 29);
    return u64(static_cast<double>(f32(a)));
}
inline uint32_t narrow(uint64_t a) {
    if (isNaN64(a))
        return static_cast<uint32_t>((a & kSign64) >> 32) | 0x7F800000u | kQuiet32 |
               static_cast<uint32_t>((a & 0x000FFFFFFFFFFFFFu) >> 29);
    return u32(static_cast<float>(f64(a)));
}

inline uint32_t roundToInt(float x) {
    if (!(x >= -2147483648.0f && x < 2147483648.0f)) return kSign32;  // NaN too
    return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(x)));
}
inline uint32_t roundToInt(double x) {
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return kSign32;
    return static_cast<uint32_t>(static_cast<int32_t>(r));
}

inline uint32_t mask32(bool c) { return c ? 0xFFFFFFFFu : 0u; }
inline uint64_t mask64(bool c) { return c ? ~uint64_t{0} : 0u; }

// Rounds a positive finite double to 12 significant bits.
inline double keep12Bits(double r) {
    int e;
    const double m = std::frexp(r, &e);  // r = m 2^e, m in [0.5, 1)
    return std::ldexp(std::nearbyint(std::ldexp(m, 12)), e - 12);
}

}  // namespace lanes

// The fallback estimates (used where the processor has no SSE; also tested
// on x86 against the instructions' special values and error bound).  Both
// treat subnormal inputs as zero, the reciprocal gives zero from 2^126 on
// (where the exact result is at or below the smallest normal), as the
// instructions do, and both round the exact value to 12 significant bits
// (relative error at most 2^-13, within the instructions' 1.5 * 2^-12).
inline uint32_t portableRcpEstimate(uint32_t a) {
    using namespace lanes;
    if (isNaN32(a)) return a | kQuiet32;
    const uint32_t sign = a & kSign32, mag = a & 0x7FFFFFFFu;
    if (mag < 0x00800000u) return sign | 0x7F800000u;  // zero or subnormal: infinity
    if (mag >= 0x7E800000u) return sign;                // from 2^126 (infinity included): zero
    const double r = keep12Bits(1.0 / static_cast<double>(f32(mag)));
    return sign | u32(static_cast<float>(r));
}
inline uint32_t portableRsqrtEstimate(uint32_t a) {
    using namespace lanes;
    if (isNaN32(a)) return a | kQuiet32;
    const uint32_t sign = a & kSign32, mag = a & 0x7FFFFFFFu;
    if (mag < 0x00800000u) return sign | 0x7F800000u;  // +-0, subnormals: +-infinity
    if (sign) return kDefaultNaN32;
    if (mag == 0x7F800000u) return 0;
    return u32(static_cast<float>(keep12Bits(1.0 / std::sqrt(static_cast<double>(f32(mag))))));
}

namespace lanes {
inline uint32_t rcp32(uint32_t a) {
#if defined(VELKOR_TWIN_HAS_SSE_ESTIMATES)
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_castps_si128(_mm_rcp_ss(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(a)))))));
#else
    return portableRcpEstimate(a);
#endif
}
inline uint32_t rsqrt32(uint32_t a) {
#if defined(VELKOR_TWIN_HAS_SSE_ESTIMATES)
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_castps_si128(_mm_rsqrt_ss(_mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(a)))))));
#else
    return portableRsqrtEstimate(a);
#endif
}
inline void requireAligned(const void* p, uintptr_t to) {
    if (reinterpret_cast<uintptr_t>(p) & (to - 1)) __builtin_trap();
}
}  // namespace lanes

// ==== memory =================================================================
template <class V = v4f> inline V load(const float* p) {
    lanes::requireAligned(p, 16);
    V v;
    std::memcpy(v.b, p, 16);
    return v;
}
template <class V = v4f> inline V loadu(const float* p) {
    V v;
    std::memcpy(v.b, p, 16);
    return v;
}
// Group g of four lanes from p + g * groupStride: the one group of a v4f.
template <class V = v4f> inline V loadGroups(const float* p, int64_t) { return loadu<V>(p); }
inline void store(float* p, v4f v) {
    lanes::requireAligned(p, 16);
    std::memcpy(p, v.b, 16);
}
inline void storeu(float* p, v4f v) { std::memcpy(p, v.b, 16); }
inline void stream(float* p, v4f v) { store(p, v); }
inline void storeFence() {}  // plain stores need no fence
inline v4f load1(const float* p) {
    v4f v{};
    std::memcpy(v.b, p, 4);
    return v;
}
inline void store1(float* p, v4f v) { std::memcpy(p, v.b, 4); }
inline v4f load2(const float* p) {
    v4f v{};
    std::memcpy(v.b, p, 8);
    return v;
}
inline void store2(float* p, v4f v) { std::memcpy(p, v.b, 8); }
inline void store2hi(float* p, v4f v) { std::memcpy(p, v.b + 2, 8); }
inline v4f load1Bits(const void* p) { return load1(static_cast<const float*>(p)); }
inline void store1Bits(void* p, v4f v) { std::memcpy(p, v.b, 4); }
inline float loadScalar(const float* p) {
    float x;
    std::memcpy(&x, p, 4);
    return x;
}
inline void storeScalar(float* p, float x) { std::memcpy(p, &x, 4); }
inline FloatLanes toArray(v4f v) {
    FloatLanes a;
    std::memcpy(a.data(), v.b, 16);
    return a;
}
inline IntLanes toArray(v4i v) {
    IntLanes a;
    std::memcpy(a.data(), v.b, 16);
    return a;
}
inline DoubleLanes toArray(v2d v) {
    DoubleLanes a;
    std::memcpy(a.data(), v.b, 16);
    return a;
}
inline v4f fromArray(const FloatLanes& a) {
    v4f v;
    std::memcpy(v.b, a.data(), 16);
    return v;
}
inline v4i fromArray(const IntLanes& a) {
    v4i v;
    std::memcpy(v.b, a.data(), 16);
    return v;
}
inline v2d fromArray(const DoubleLanes& a) {
    v2d v;
    std::memcpy(v.b, a.data(), 16);
    return v;
}

// ==== constructors ===========================================================
template <class V = v4f> requires(!doubleLanes<V>()) inline V splat(float x) {
    const uint32_t b = lanes::u32(x);
    return V{{b, b, b, b}};
}
template <class V = v4f> inline V zero() { return V{}; }
inline v4f set(float l0, float l1, float l2, float l3) {
    return v4f{{lanes::u32(l0), lanes::u32(l1), lanes::u32(l2), lanes::u32(l3)}};
}
template <class I = v4i> inline I splatInt(int32_t x) {
    const uint32_t b = static_cast<uint32_t>(x);
    return v4i{{b, b, b, b}};
}
inline v4i setInt(int32_t l0, int32_t l1, int32_t l2, int32_t l3) {
    return v4i{{static_cast<uint32_t>(l0), static_cast<uint32_t>(l1), static_cast<uint32_t>(l2),
                static_cast<uint32_t>(l3)}};
}

// ==== arithmetic =============================================================
#define VELKOR_TWIN_FLOAT_OP(name, expr)                                                      \
    inline v4f name(v4f a, v4f b) {                                                           \
        v4f r;                                                                                \
        for (int i = 0; i < 4; ++i) {                                                         \
            const float x = lanes::f32(a.b[i]), y = lanes::f32(b.b[i]);                       \
            r.b[i] = lanes::result32(a.b[i], b.b[i], expr);                                   \
        }                                                                                     \
        return r;                                                                             \
    }                                                                                         \
    inline v2d name(v2d a, v2d b) {                                                           \
        v2d r;                                                                                \
        for (int i = 0; i < 2; ++i) {                                                         \
            const double x = lanes::f64(a.b[i]), y = lanes::f64(b.b[i]);                      \
            r.b[i] = lanes::result64(a.b[i], b.b[i], expr);                                   \
        }                                                                                     \
        return r;                                                                             \
    }
VELKOR_TWIN_FLOAT_OP(add, x + y)
VELKOR_TWIN_FLOAT_OP(sub, x - y)
VELKOR_TWIN_FLOAT_OP(mul, x * y)
VELKOR_TWIN_FLOAT_OP(div, x / y)
#undef VELKOR_TWIN_FLOAT_OP

inline v4f sqrt(v4f a) { return v4f{{lanes::sqrt32(a.b[0]), lanes::sqrt32(a.b[1]), lanes::sqrt32(a.b[2]), lanes::sqrt32(a.b[3])}}; }
inline v4f mul1(v4f a, v4f b) {
    v4f r = a;
    r.b[0] = mul(a, b).b[0];
    return r;
}
inline v4f min(v4f a, v4f b) {
    v4f r;
    for (int i = 0; i < 4; ++i) r.b[i] = lanes::f32(a.b[i]) < lanes::f32(b.b[i]) ? a.b[i] : b.b[i];
    return r;
}
inline v4f max(v4f a, v4f b) {
    v4f r;
    for (int i = 0; i < 4; ++i) r.b[i] = lanes::f32(a.b[i]) > lanes::f32(b.b[i]) ? a.b[i] : b.b[i];
    return r;
}
inline v4f negate(v4f a) {
    for (auto& x : a.b) x ^= lanes::kSign32;
    return a;
}
inline v4f rcpEstimate(v4f a) {
    for (auto& x : a.b) x = lanes::rcp32(x);
    return a;
}
inline v4f rsqrtEstimate(v4f a) {
    for (auto& x : a.b) x = lanes::rsqrt32(x);
    return a;
}
inline v4i addInt(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) a.b[i] += b.b[i];
    return a;
}
inline v4i subInt(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) a.b[i] -= b.b[i];
    return a;
}
inline v4i maxHalves(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) {
        uint32_t r = 0;
        for (int h = 0; h < 32; h += 16) {
            const int16_t x = static_cast<int16_t>(a.b[i] >> h), y = static_cast<int16_t>(b.b[i] >> h);
            r |= static_cast<uint32_t>(static_cast<uint16_t>(x > y ? x : y)) << h;
        }
        a.b[i] = r;
    }
    return a;
}

// ==== conversions ============================================================
inline v4i asInt(v4f a) { return v4i{{a.b[0], a.b[1], a.b[2], a.b[3]}}; }
inline v4f asFloat(v4i a) { return v4f{{a.b[0], a.b[1], a.b[2], a.b[3]}}; }
inline v4f toFloat(v4i a) {
    v4f r;
    for (int i = 0; i < 4; ++i) r.b[i] = lanes::u32(static_cast<float>(static_cast<int32_t>(a.b[i])));
    return r;
}
inline v4f intBitsToFloat(v4f a) { return toFloat(asInt(a)); }  // each lane's pattern as an int32, converted
inline v4i roundToInt(v4f a) {
    v4i r;
    for (int i = 0; i < 4; ++i) r.b[i] = lanes::roundToInt(lanes::f32(a.b[i]));
    return r;
}

// ==== compares and bits ======================================================
#define VELKOR_TWIN_COMPARE(name, op)                                                          \
    inline v4f name(v4f a, v4f b) {                                                            \
        v4f r;                                                                                 \
        for (int i = 0; i < 4; ++i) r.b[i] = lanes::mask32(lanes::f32(a.b[i]) op lanes::f32(b.b[i])); \
        return r;                                                                              \
    }
VELKOR_TWIN_COMPARE(cmpgt, >)
VELKOR_TWIN_COMPARE(cmpge, >=)
VELKOR_TWIN_COMPARE(cmplt, <)
VELKOR_TWIN_COMPARE(cmple, <=)
VELKOR_TWIN_COMPARE(cmpeq, ==)
#undef VELKOR_TWIN_COMPARE
inline int signMask(v4f a) {
    int m = 0;
    for (int i = 0; i < 4; ++i) m |= static_cast<int>(a.b[i] >> 31) << i;
    return m;
}
inline int signMask(v4i a) { return signMask(asFloat(a)); }
#define VELKOR_TWIN_BIT_OP(name, V, expr)         \
    inline V name(V a, V b) {                     \
        for (std::size_t i = 0; i < sizeof(a.b) / sizeof(a.b[0]); ++i) { \
            const auto x = a.b[i], y = b.b[i];    \
            a.b[i] = (expr);                      \
        }                                         \
        return a;                                 \
    }
VELKOR_TWIN_BIT_OP(bitAnd, v4f, x & y)
VELKOR_TWIN_BIT_OP(bitOr, v4f, x | y)
VELKOR_TWIN_BIT_OP(bitXor, v4f, x ^ y)
VELKOR_TWIN_BIT_OP(bitAndNot, v4f, ~x & y)
VELKOR_TWIN_BIT_OP(bitAnd, v4i, x & y)
VELKOR_TWIN_BIT_OP(bitOr, v4i, x | y)
VELKOR_TWIN_BIT_OP(bitAnd, v2d, x & y)
VELKOR_TWIN_BIT_OP(bitOr, v2d, x | y)
VELKOR_TWIN_BIT_OP(bitXor, v2d, x ^ y)
VELKOR_TWIN_BIT_OP(bitAndNot, v2d, ~x & y)
#undef VELKOR_TWIN_BIT_OP
inline v4f select(v4f mask, v4f ifTrue, v4f ifFalse) { return bitOr(bitAnd(mask, ifTrue), bitAndNot(mask, ifFalse)); }
inline v4i cmpgtInt(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) a.b[i] = lanes::mask32(static_cast<int32_t>(a.b[i]) > static_cast<int32_t>(b.b[i]));
    return a;
}
inline v4i cmpeqInt(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) a.b[i] = lanes::mask32(a.b[i] == b.b[i]);
    return a;
}
inline v4i cmpgtHalves(v4i a, v4i b) {
    for (int i = 0; i < 4; ++i) {
        uint32_t r = 0;
        for (int h = 0; h < 32; h += 16)
            if (static_cast<int16_t>(a.b[i] >> h) > static_cast<int16_t>(b.b[i] >> h)) r |= 0xFFFFu << h;
        a.b[i] = r;
    }
    return a;
}
template <int N> inline v4i shiftLeft64(v4i a) {
    static_assert(N >= 0 && N < 64);
    for (int p = 0; p < 4; p += 2) {
        const uint64_t w = ((static_cast<uint64_t>(a.b[p + 1]) << 32) | a.b[p]) << N;
        a.b[p] = static_cast<uint32_t>(w);
        a.b[p + 1] = static_cast<uint32_t>(w >> 32);
    }
    return a;
}

// ==== lane moves =============================================================
template <int L0, int L1, int L2, int L3>
inline v4f pick(v4f a, v4f b) {
    static_assert(L0 >= 0 && L0 < 4 && L1 >= 0 && L1 < 4 && L2 >= 0 && L2 < 4 && L3 >= 0 && L3 < 4);
    return v4f{{a.b[L0], a.b[L1], b.b[L2], b.b[L3]}};
}
template <int I>
inline float lane(v4f a) {
    static_assert(I >= 0 && I < 4);
    return lanes::f32(a.b[I]);
}
template <int S>
inline v4f lanesUp(v4f a) {
    static_assert(S >= 0 && S <= 4);
    v4f r{};
    for (int i = S; i < 4; ++i) r.b[i] = a.b[i - S];
    return r;
}
template <int S>
inline v4f lanesDown(v4f a) {
    static_assert(S >= 0 && S <= 4);
    v4f r{};
    for (int i = 0; i + S < 4; ++i) r.b[i] = a.b[i + S];
    return r;
}
inline v4f replaceLane0(v4f a, v4f b) { return v4f{{b.b[0], a.b[1], a.b[2], a.b[3]}}; }
inline v4f reverse(v4f a) { return pick<3, 2, 1, 0>(a, a); }
inline v4f swapPairs(v4f a) { return pick<1, 0, 3, 2>(a, a); }
inline v4f swapHalves(v4f a) { return pick<2, 3, 0, 1>(a, a); }
inline v4f lowHalves(v4f a, v4f b) { return pick<0, 1, 0, 1>(a, b); }
inline v4f highHalves(v4f a, v4f b) { return pick<2, 3, 2, 3>(a, b); }
inline v4f interleaveLo(v4f a, v4f b) { return v4f{{a.b[0], b.b[0], a.b[1], b.b[1]}}; }
inline v4f interleaveHi(v4f a, v4f b) { return v4f{{a.b[2], b.b[2], a.b[3], b.b[3]}}; }
inline v4f evenLanes(v4f a, v4f b) { return pick<0, 2, 0, 2>(a, b); }
inline v4f oddLanes(v4f a, v4f b) { return pick<1, 3, 1, 3>(a, b); }
inline void transpose(v4f& r0, v4f& r1, v4f& r2, v4f& r3) {
    const v4f in[4] = {r0, r1, r2, r3};
    v4f* out[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i]->b[j] = in[j].b[i];
}
inline v4i spreadLow2(v4i a) { return v4i{{a.b[0], a.b[0], a.b[1], a.b[1]}}; }
inline v4i highLanes2(v4i a) { return v4i{{a.b[2], a.b[3], a.b[2], a.b[3]}}; }
template <int G> inline v4f group(v4f a) { static_assert(G == 0); return a; }  // lanes 4G..4G+3: a itself
template <class V = v4f> inline V fromGroups(const v4f* g) { return g[0]; }   // group j from g[j]: g[0]
inline v4f groupsUp(v4f in, v4f) { return in; }  // in's group 0, then a's groups one up: in alone

// ==== double lanes ===========================================================
template <class D> requires(doubleLanes<D>()) inline D splat(double x) {  // x in both lanes
    const uint64_t b = lanes::u64(x);
    return v2d{{b, b}};
}
inline v2d set(double l0, double l1) { return v2d{{lanes::u64(l0), lanes::u64(l1)}}; }
template <class V = v2d> inline V loadu(const double* p) {
    V v;
    std::memcpy(v.b, p, 16);
    return v;
}
inline void storeu(double* p, v2d v) { std::memcpy(p, v.b, 16); }
inline v2d widenLow(v4f a) { return v2d{{lanes::widen(a.b[0]), lanes::widen(a.b[1])}}; }
inline v2d widenHigh(v4f a) { return v2d{{lanes::widen(a.b[2]), lanes::widen(a.b[3])}}; }
inline v4f narrowLow(v2d a) { return v4f{{lanes::narrow(a.b[0]), lanes::narrow(a.b[1]), 0, 0}}; }
inline v4f narrow(v2d lo, v2d hi) {
    return v4f{{lanes::narrow(lo.b[0]), lanes::narrow(lo.b[1]), lanes::narrow(hi.b[0]), lanes::narrow(hi.b[1])}};
}
template <class D> requires(doubleLanes<D>()) inline D toDoubles(v4i a) {  // int lanes 0-1, exact
    return v2d{{lanes::u64(static_cast<double>(static_cast<int32_t>(a.b[0]))),
                lanes::u64(static_cast<double>(static_cast<int32_t>(a.b[1])))}};
}
// Lane i of D is table[j_i] (int lane i of j), loaded unchanged.
template <class D> D gather(const double* table, v4i j);
template <> inline v2d gather<v2d>(const double* table, v4i j) {
    return set(table[static_cast<int32_t>(j.b[0])], table[static_cast<int32_t>(j.b[1])]);
}
// Each int lane twice in an integer vector of twice v4i's width: none here.
template <class I> I spreadEach2(v4i a);
inline v4i roundToInt(v2d a) {
    return v4i{{lanes::roundToInt(lanes::f64(a.b[0])), lanes::roundToInt(lanes::f64(a.b[1])), 0, 0}};
}
inline v2d sqrt(v2d a) { return v2d{{lanes::sqrt64(a.b[0]), lanes::sqrt64(a.b[1])}}; }
inline v2d min(v2d a, v2d b) {
    for (int i = 0; i < 2; ++i) a.b[i] = lanes::f64(a.b[i]) < lanes::f64(b.b[i]) ? a.b[i] : b.b[i];
    return a;
}
inline v2d max(v2d a, v2d b) {
    for (int i = 0; i < 2; ++i) a.b[i] = lanes::f64(a.b[i]) > lanes::f64(b.b[i]) ? a.b[i] : b.b[i];
    return a;
}
inline v2d cmpgt(v2d a, v2d b) {
    for (int i = 0; i < 2; ++i) a.b[i] = lanes::mask64(lanes::f64(a.b[i]) > lanes::f64(b.b[i]));
    return a;
}
inline v2d cmplt(v2d a, v2d b) {
    for (int i = 0; i < 2; ++i) a.b[i] = lanes::mask64(lanes::f64(a.b[i]) < lanes::f64(b.b[i]));
    return a;
}
inline v2d select(v2d mask, v2d ifTrue, v2d ifFalse) { return bitOr(bitAnd(mask, ifTrue), bitAndNot(mask, ifFalse)); }
inline v2d swapLanes(v2d a) { return v2d{{a.b[1], a.b[0]}}; }
inline v2d evenLanesTwice(v2d a) { return v2d{{a.b[0], a.b[0]}}; }
inline v2d oddLanesTwice(v2d a) { return v2d{{a.b[1], a.b[1]}}; }
inline v4i asInt(v2d a) {
    return v4i{{static_cast<uint32_t>(a.b[0]), static_cast<uint32_t>(a.b[0] >> 32), static_cast<uint32_t>(a.b[1]),
                static_cast<uint32_t>(a.b[1] >> 32)}};
}
inline v2d asDouble(v4i a) {
    return v2d{{(static_cast<uint64_t>(a.b[1]) << 32) | a.b[0], (static_cast<uint64_t>(a.b[3]) << 32) | a.b[2]}};
}
template <class D = v2d> inline D fromGroups(const v2d* g) { return g[0]; }  // group j from g[j]: g[0]

// ==== hints ==================================================================
enum class Locality { All, NonTemporal };
template <Locality L = Locality::All>
inline void prefetch(const void* p) {
    __builtin_prefetch(p, 0, L == Locality::All ? 3 : 0);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::simd_scalar
