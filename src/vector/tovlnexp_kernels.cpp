#include "vector/tovlnexp_kernels.h"

#include <cmath>
#include <cstring>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {

constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;

// The vector path's arithmetic on four lanes, valid for positive normal
// finite lanes (the others are put right afterwards).
//   x = f * 2^k with f in [0.70710671, 1.4142134): the fraction field m and
//   exponent field E give f = (127, m), k = E - 127 for m < 0x3504F2, else
//   f = (126, m), k = E - 126;
//   s = (f - 1) / (f + 1), the division by a reciprocal estimate r0 and one
//   Newton step r = r0 * (2 - (f + 1) * r0);
//   ln f = 2 atanh(s) ~ Q = (P(z) * z + 2) * s, z = s^2, P of degree 3;
//   ln x = k * ln2 + Q.
// Every step is one single-precision operation, in the order written.
//
// The split takes four integer operations: with d = bits - 0x3F3504F2 (the
// pattern with exponent field 126 and fraction 0x3504F2), d >> 23 (sign
// filling) is k, and the low 23 bits of d plus 0x3F3504F2 are f: below the
// split the subtraction borrows from the exponent field, which leaves
// exponent 127 once the pattern is added back.
inline v4f lnLanes(v4i bits) {
    const v4i splitPattern = splatInt(0x3F3504F2);
    v4i d = subInt(bits, splitPattern);
    v4i k = shiftRightArith<23>(d);
    v4f f = asFloat(addInt(bitAnd(d, splatInt(0x007FFFFF)), splitPattern));

    v4f fPlus1 = add(f, splat(1.0f));
    v4f fMinus1 = sub(f, splat(1.0f));
    v4f r0 = rcpEstimate(fPlus1);
    v4f r = mul(r0, sub(splat(2.0f), mul(fPlus1, r0)));
    v4f s = mul(r, fMinus1);
    v4f z = mul(s, s);

    v4f p = add(mul(asFloat(splatInt(0x3E7353DA)), z), asFloat(splatInt(0x3E920CCA)));  // c1 z + c2
    p = add(mul(p, z), asFloat(splatInt(0x3ECCCD95)));                                  // .. z + c3
    p = add(mul(p, z), asFloat(splatInt(0x3F2AAAAA)));                                  // .. z + c4
    v4f q = mul(add(mul(p, z), splat(2.0f)), s);
    return add(mul(toFloat(k), asFloat(splatInt(0x3F317218))), q);                      // k ln2 + Q
}

// Lanes that the arithmetic above serves, as a 4-bit mask: positive normal
// finite numbers, patterns 0x00800000 to 0x7F7FFFFF.  Adding 0x7F800000 maps
// that range, and only it, onto the signed integers below 0xFF000000.
inline int normalLanes(v4i bits) {
    return signMask(cmpgtInt(splatInt(static_cast<int32_t>(0xFF000000u)), addInt(bits, splatInt(0x7F800000))));
}

// A group with a lane the arithmetic does not serve.  +0.0 gives -inf and a
// set sign bit the default NaN; +inf, NaNs without the sign bit and
// subnormals get what the scalar path gives them.
__attribute__((noinline)) void storeWithSpecials(v4i bits, v4f y, int normal, float* dst) {
    uint32_t in[4], out[4];
    std::memcpy(in, &bits, 16);
    std::memcpy(out, &y, 16);
    for (int lane = 0; lane < 4; ++lane) {
        if (normal & (1 << lane)) continue;
        if (in[lane] == 0) out[lane] = kMinusInf;
        else if (in[lane] & 0x80000000u) out[lane] = kDefaultNaN;
        else out[lane] = lnScalar(in[lane]);
    }
    std::memcpy(dst, out, 16);
}

// Every lane of src is read before dst is written (dst may be src).
inline void lnGroupAt(const float* src, float* dst) {
    v4i bits = asInt(loadu(src));
    v4f y = lnLanes(bits);
    int normal = normalLanes(bits);
    if (normal == 0xF) storeu(dst, y);
    else storeWithSpecials(bits, y, normal, dst);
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
    int32_t left = n;
    // Two groups per turn give the processor two independent chains.
    for (; left >= 8; left -= 8) {
        if (left >= 40) prefetchNta(src + left - 40);  // two cache lines further down
        v4i hi = asInt(loadu(src + left - 4)), lo = asInt(loadu(src + left - 8));
        v4f yHi = lnLanes(hi), yLo = lnLanes(lo);
        int normalHi = normalLanes(hi), normalLo = normalLanes(lo);
        if ((normalHi & normalLo) == 0xF) {
            storeu(dst + left - 4, yHi);
            storeu(dst + left - 8, yLo);
        } else {
            storeWithSpecials(hi, yHi, normalHi, dst + left - 4);
            storeWithSpecials(lo, yLo, normalLo, dst + left - 8);
        }
    }
    if (left >= 4) {
        lnGroupAt(src + left - 4, dst + left - 4);
        left -= 4;
    }
    while (left > 0) {
        --left;
        uint32_t bits;
        std::memcpy(&bits, src + left, 4);
        bits = lnScalar(bits);
        std::memcpy(dst + left, &bits, 4);
    }
}

}  // namespace velkor
