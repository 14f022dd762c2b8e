#include "vector/tovlnexp_kernels.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {

constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;

// The vector path's arithmetic, on G groups of four lanes at once, valid for
// positive normal finite lanes (the others are put right afterwards).
//   x = f * 2^k with f in [0.70710671, 1.4142134): the fraction field m and
//   exponent field E give f = (127, m), k = E - 127 for m < 0x3504F2, else
//   f = (126, m), k = E - 126;
//   s = (f - 1) / (f + 1), the division by a reciprocal estimate r0 and one
//   Newton step r = r0 * (2 - (f + 1) * r0);
//   ln f = 2 atanh(s) ~ Q = (P(z) * z + 2) * s, z = s^2, P of degree 3;
//   ln x = k * ln2 + Q.
// Every step is one single-precision operation, in the order written, on
// each group by itself.  The groups only share the instruction stream: one
// group's chain is some sixty cycles long and its steps depend on each other
// one after the other, so the steps are written stage by stage across the
// groups, which hands the multipliers and adders eight independent chains
// at a time where the reorder window alone finds fewer (more groups per
// turn measured no faster: the spills grow with them).
//
// The split takes three integer operations.  With d = bits - 0x3F3504F2 (the
// pattern with exponent field 126 and fraction 0x3504F2), the top nine bits
// of d, sign filled, are k: below the split the subtraction borrows from the
// exponent field.  kHigh = d & 0xFF800000 is k * 2^23, and bits - kHigh is f
// (the low 23 bits of d on top of 0x3F3504F2).  kHigh converts exactly to
// float, and k * 2^23 times ln2 * 2^-23 is the same real number as k times
// ln2 (both scalings are exact: the constant is ln2's pattern with its
// exponent lowered by 23), so it rounds to the same float as k * ln2.
constexpr int32_t kSplitPattern = 0x3F3504F2;
constexpr int32_t kExponentBits = static_cast<int32_t>(0xFF800000u);
constexpr int32_t kLn2Pattern = 0x3F317218;
constexpr int32_t kLn2Scaled = kLn2Pattern - (23 << 23);  // ln2 * 2^-23

template <int G>
inline void lnLanes(const v4i (&bits)[G], v4f (&y)[G]) {
    const v4f one = splat(1.0f), two = splat(2.0f);
    v4f kl[G], fPlus1[G], fMinus1[G], r[G], s[G], z[G], p[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        v4i kHigh = bitAnd(subInt(bits[g], splatInt(kSplitPattern)), splatInt(kExponentBits));
        kl[g] = mul(toFloat(kHigh), asFloat(splatInt(kLn2Scaled)));  // k ln2
        v4f f = asFloat(subInt(bits[g], kHigh));
        fPlus1[g] = add(f, one);
        fMinus1[g] = sub(f, one);
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        v4f r0 = rcpEstimate(fPlus1[g]);
        r[g] = mul(r0, sub(two, mul(fPlus1[g], r0)));
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        s[g] = mul(r[g], fMinus1[g]);
        z[g] = mul(s[g], s[g]);
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(asFloat(splatInt(0x3E7353DA)), z[g]), asFloat(splatInt(0x3E920CCA)));  // c1 z + c2
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(p[g], z[g]), asFloat(splatInt(0x3ECCCD95)));  // .. z + c3
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(p[g], z[g]), asFloat(splatInt(0x3F2AAAAA)));  // .. z + c4
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        v4f q = mul(add(mul(p[g], z[g]), two), s[g]);
        y[g] = add(kl[g], q);  // k ln2 + Q
    }
}

// Whether any lane of the G groups lies outside the patterns the arithmetic
// serves, the positive normal finite numbers 0x00800000 to 0x7F7FFFFF.
// Adding 0x7F800000 maps that range, and only it, onto the signed integers
// below 0xFF000000; that bound is a multiple of 2^16, so the signed high
// halves decide alone, and their maximum over all groups is compared once.
template <int G>
inline bool anySpecial(const v4i (&bits)[G]) {
    const v4i bias = splatInt(0x7F800000);
    v4i top = addInt(bits[0], bias);
#pragma GCC unroll 16
    for (int g = 1; g < G; ++g) top = maxHalves(top, addInt(bits[g], bias));
    return signMask(cmpgtHalves(top, splatInt(static_cast<int32_t>(0xFEFF0000u)))) != 0;
}

// Lane mask of the lanes outside that range, for one group.
inline int specialLanes(v4i bits) {
    return signMask(cmpgtInt(addInt(bits, splatInt(0x7F800000)), splatInt(static_cast<int32_t>(0xFEFFFFFFu))));
}

// Groups with a lane the arithmetic does not serve, rare in practice, so
// out of line and one group at a time, from the top group down, each read
// before its own place is written.  +0.0 gives -inf and a set sign bit the
// default NaN; +inf, NaNs without the sign bit and subnormals get what the
// scalar path gives them.
__attribute__((noinline)) void lnGroupsWithSpecials(const float* src, float* dst, int groups) {
    for (int g = groups - 1; g >= 0; --g) {
        v4i bits[1] = {asInt(loadu(src + 4 * g))};
        v4f y[1];
        lnLanes<1>(bits, y);
        patchLanes(specialLanes(bits[0]), [](int32_t lane, float& out) {
            const uint32_t in = static_cast<uint32_t>(lane);
            const uint32_t result = in == 0 ? kMinusInf : (in & 0x80000000u) ? kDefaultNaN : lnScalar(in);
            out = std::bit_cast<float>(result);
        }, bits[0], y[0]);
        storeu(dst + 4 * g, y[0]);
    }
}

// The G groups starting at src and dst, results stored from the top group
// down.  Every lane of src is read before dst is written (dst may be src).
template <int G>
__attribute__((always_inline)) inline void lnGroupsAt(const float* src, float* dst) {
    v4i bits[G];
    v4f y[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) bits[g] = asInt(loadu(src + 4 * (G - 1 - g)));
    // Deciding before the arithmetic keeps nothing of it alive across the
    // branch; the rare turn with a special lane starts over out of line.
    if (anySpecial<G>(bits)) {
        lnGroupsWithSpecials(src, dst, G);
        return;
    }
    lnLanes<G>(bits, y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) storeu(dst + 4 * (G - 1 - g), y[g]);
}

}  // namespace

uint32_t lnScalar(uint32_t bits) {
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) return bits | 0x00400000u;  // a NaN, made quiet
    if (magnitude == 0) return kMinusInf;                     // either zero
    if (bits & 0x80000000u) return kDefaultNaN;              // negative, -inf included
    if (bits == 0x7F800000u) return 0x7F800000u;
    // Positive and finite, subnormals included: the logarithm in double,
    // whose error is far below a float's half unit, rounded once to float.
    float x;
    std::memcpy(&x, &bits, 4);
    float y = static_cast<float>(std::log(static_cast<double>(x)));
    uint32_t out;
    std::memcpy(&out, &y, 4);
    return out;
}

void lnKernel(const float* src, float* dst, int32_t n) {
    constexpr int32_t kTurn = 32;  // eight groups, two cache lines
    int32_t left = n;
    for (; left >= kTurn; left -= kTurn) {
        // The two lines of the turn after the next.
        if (left >= 3 * kTurn) {
            prefetch<Locality::NonTemporal>(src + left - 2 * kTurn - 16);
            prefetch<Locality::NonTemporal>(src + left - 3 * kTurn);
        }
        lnGroupsAt<8>(src + left - kTurn, dst + left - kTurn);
    }
    for (; left >= 16; left -= 16) lnGroupsAt<4>(src + left - 16, dst + left - 16);
    for (; left >= 4; left -= 4) lnGroupsAt<1>(src + left - 4, dst + left - 4);
    while (left > 0) {
        --left;
        uint32_t bits;
        std::memcpy(&bits, src + left, 4);
        bits = lnScalar(bits);
        std::memcpy(dst + left, &bits, 4);
    }
}

}  // namespace velkor
