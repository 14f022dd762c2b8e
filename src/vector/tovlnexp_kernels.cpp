// The logarithm's vector path, built once per register width (see
// sources.cmake): the 128-bit build works on v4f, the AVX build on v8f.
// Every lane computes the same steps on the same operands at either width,
// so the two builds give the same bits; only the number of lanes a step
// covers differs.
#include "vector/tovlnexp_kernels.h"

#include <bit>
#include <cstring>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {


constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;

template <class V>
inline V constant(int32_t pattern) { return splat<V>(std::bit_cast<float>(pattern)); }

// The vector path's arithmetic, on G vectors at once, valid for positive
// normal finite lanes (the others are put right afterwards).
//   x = f * 2^k with f in [0.70710671, 1.4142134): the fraction field m and
//   exponent field E give f = (127, m), k = E - 127 for m < 0x3504F2, else
//   f = (126, m), k = E - 126;
//   s = (f - 1) / (f + 1), the division by a reciprocal estimate r0 and one
//   Newton step r = r0 * (2 - (f + 1) * r0);
//   ln f = 2 atanh(s) ~ Q = (P(z) * z + 2) * s, z = s^2, P of degree 3;
//   ln x = k * ln2 + Q.
// Every step is one single-precision operation, in the order written, on
// each lane by itself.  The vectors only share the instruction stream: one
// vector's chain is some sixty cycles long and its steps depend on each
// other one after the other, so the steps are written stage by stage across
// the vectors, which hands the multipliers and adders a turn's independent
// chains at a time where the reorder window alone finds fewer.  Eight
// vectors a turn in the 128-bit build and twelve in the wider one measured
// fastest: more spill more than they overlap, fewer leave the units idle.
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

// The vector type of this build and what the kernel needs of it beyond the
// layer's common names: the split of kHalves 128-bit groups of bit patterns
// into kHigh as a float and f, and the reciprocal estimate.  AVX has no
// 256-bit integer arithmetic, so the two subtractions run on the 128-bit
// halves; the mask is taken there too (a short chain for the conversion),
// and the halves of kHigh are joined for one 256-bit conversion, which AVX
// does have.  The estimate is the 256-bit instruction: on one processor it
// gives every lane the bits the 128-bit instruction gives it (the AVX layer
// test sweeps the patterns that show it), so the builds agree wherever they
// run.
struct Lanes4 {
    using V = v4f;
    static constexpr int kHalves = 1;
    static void split(const v4i (&bits)[1], V& kHighF, V& f) {
        const v4i kHigh = bitAnd(subInt(bits[0], splatInt(kSplitPattern)), splatInt(kExponentBits));
        kHighF = toFloat(kHigh);
        f = asFloat(subInt(bits[0], kHigh));
    }
    static V rcp(V a) { return rcpEstimate(a); }
};
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
struct Lanes8 {
    using V = v8f;
    static constexpr int kHalves = 2;
    static void split(const v4i (&bits)[2], V& kHighF, V& f) {
        v4i kHigh[2];
        for (int h = 0; h < 2; ++h)
            kHigh[h] = bitAnd(subInt(bits[h], splatInt(kSplitPattern)), splatInt(kExponentBits));
        kHighF = intBitsToFloat(combine(asFloat(kHigh[0]), asFloat(kHigh[1])));
        f = combine(asFloat(subInt(bits[0], kHigh[0])), asFloat(subInt(bits[1], kHigh[1])));
    }
    static void split(const v4i (&bits)[2], V bias, V& kHighF, V& f) {
        v4i kHigh[2];
        for (int h = 0; h < 2; ++h)
            kHigh[h] = bitAnd(subInt(bits[h], splatInt(kSplitPattern)), splatInt(kExponentBits));
        kHighF = sub(intBitsToFloat(combine(asFloat(kHigh[0]), asFloat(kHigh[1]))), bias);
        f = combine(asFloat(subInt(bits[0], kHigh[0])), asFloat(subInt(bits[1], kHigh[1])));
    }
    static V rcp(V a) { return rcpEstimate(a); }
};
using WideLanes = Lanes8;
#else
using WideLanes = Lanes4;
#endif

// The arithmetic on G vectors, after split(g, kHighF, f) has given each
// vector's k * 2^23 as a float and its f.
template <class L, int G, class Split>
__attribute__((always_inline)) inline void lnLanesAfter(Split split, typename L::V (&y)[G]) {
    using V = typename L::V;
    const V one = splat<V>(1.0f), two = splat<V>(2.0f);
    V kl[G], fPlus1[G], fMinus1[G], r[G], s[G], z[G], p[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        V kHighF, fj;
        split(g, kHighF, fj);
        kl[g] = mul(kHighF, constant<V>(kLn2Scaled));  // k ln2
        fPlus1[g] = add(fj, one);
        fMinus1[g] = sub(fj, one);
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        V r0 = L::rcp(fPlus1[g]);
        r[g] = mul(r0, sub(two, mul(fPlus1[g], r0)));
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        s[g] = mul(r[g], fMinus1[g]);
        z[g] = mul(s[g], s[g]);
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(constant<V>(0x3E7353DA), z[g]), constant<V>(0x3E920CCA));  // c1 z + c2
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(p[g], z[g]), constant<V>(0x3ECCCD95));  // .. z + c3
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) p[g] = add(mul(p[g], z[g]), constant<V>(0x3F2AAAAA));  // .. z + c4
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        V q = mul(add(mul(p[g], z[g]), two), s[g]);
        y[g] = add(kl[g], q);  // k ln2 + Q
    }
}

template <class L, int G>
__attribute__((always_inline)) inline void lnLanes(const v4i (&bits)[G][L::kHalves], typename L::V (&y)[G]) {
    lnLanesAfter<L, G>([&](int g, typename L::V& kHighF, typename L::V& f) { L::split(bits[g], kHighF, f); }, y);
}

// Whether any lane of the N groups of four lies outside the patterns the
// arithmetic serves, the positive normal finite numbers 0x00800000 to
// 0x7F7FFFFF.  Adding 0x7F800000 maps that range, and only it, onto the
// signed integers below 0xFF000000; that bound is a multiple of 2^16, so the
// signed high halves decide alone, and their maximum over all groups is
// compared once.
template <int N>
inline bool anySpecial(const v4i* bits) {
    const v4i bias = splatInt(0x7F800000);
    v4i top = addInt(bits[0], bias);
#pragma GCC unroll 16
    for (int g = 1; g < N; ++g) top = maxHalves(top, addInt(bits[g], bias));
    return signMask(cmpgtHalves(top, splatInt(static_cast<int32_t>(0xFEFF0000u)))) != 0;
}

#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
// The same question for G vectors of eight, in float compares, so that it
// reads the source with its own loads and holds no bit pattern across the
// branch (the arithmetic loads its halves afresh).  A lane is served when
// FLT_MIN <= x <= FLT_MAX, false for every NaN.  The compares are the quiet
// ones: a NaN input sets no floating-point flag here, as it sets none in the
// integer test of the 128-bit build.
template <int G>
inline bool anySpecialWide(const float* src) {
    const v8f minNormal = constant<v8f>(0x00800000), maxFinite = constant<v8f>(0x7F7FFFFF);
    auto servedLanes = [&](int g) {
        const v8f x = loadu<v8f>(src + 8 * g);
        return bitAnd(cmpgeQuiet(x, minNormal), cmpleQuiet(x, maxFinite));
    };
    v8f served = servedLanes(0);
#pragma GCC unroll 16
    for (int g = 1; g < G; ++g) served = bitAnd(served, servedLanes(g));
    return signMask(served) != 0xFF;
}
#endif

// ---- lanes the arithmetic does not serve ------------------------------------
//
// A turn holding such a lane runs the arithmetic on every lane and then adds
// to each lane's result a term that is 0.0 where the arithmetic's result
// stands and the lane's fixed result elsewhere:
//   +0.0                              -inf
//   sign bit set (-0.0, negatives,    the default NaN
//     -inf, NaNs with the sign bit)
//   +inf                              +inf
//   NaN without the sign bit          the same NaN (the addition makes it
//                                     quiet)
//   positive subnormal m * 2^-149     its logarithm, within the vector
//                                     path's budget; -inf where the caller
//                                     has subnormal operands read as zero
// The arithmetic's result is finite on every lane whatever its pattern (the
// split makes f a normal number in [0.7, 1.42) and k an exact integer), so
// the sum is the fixed result wherever the term is not 0.0, and no quiet NaN
// raises a flag.  A subnormal m * 2^-149 (m its fraction field) goes in as
// the float m, which converts exactly and is normal, with 149 taken off its
// exponent: the logarithm comes from the same steps as a normal number's and
// stays within the budget, since the result lies near -100, where the
// k ln2 term and its one rounding dominate.  The cost does not depend on
// where in a turn such lanes lie or how many there are.

inline v4f minusInf() { return constant<v4f>(static_cast<int32_t>(kMinusInf)); }
inline v4f defaultNaN() { return constant<v4f>(static_cast<int32_t>(kDefaultNaN)); }

// Lanes with a positive subnormal pattern, 0x00000001 to 0x007FFFFF: adding
// 0x7FFFFFFF maps that range, and only it, onto the signed integers below
// 0x807FFFFF.
inline v4i subnormalLanes(v4i bits) {
    return cmpgtInt(splatInt(static_cast<int32_t>(0x807FFFFFu)), addInt(bits, splatInt(0x7FFFFFFF)));
}

// 149 * 2^23, the bias of a subnormal lane's k * 2^23.
constexpr int32_t kSubnormalBias = 0x4E950000;
static_assert(std::bit_cast<float>(kSubnormalBias) == 149.0f * 0x1p23f);

// For the vector at p: the patterns the arithmetic takes and the term
// added to each lane's result.  In the 128-bit build, in integer compares,
// with a subnormal lane's bias taken off its pattern: the exponent field of
// m's pattern minus 149 borrows into the sign, and the split then gives
// kHigh = (k - 149) * 2^23 and the same f, in integer arithmetic.  In the
// wider build, in float compares (AVX has no 256-bit integer arithmetic),
// with the bias taken off kHigh after its conversion; there a subnormal the
// processor reads as zero is not taken for a subnormal, and the zero compare
// gives it -inf at both widths.
inline void prepareSpecial(const float* p, v4i (&x)[1], Lanes4) {
    const v4i b = asInt(loadu(p));
    const v4i scaled = subInt(asInt(toFloat(b)), splatInt(149 << 23));
    x[0] = asInt(select(asFloat(subnormalLanes(b)), asFloat(scaled), asFloat(b)));
}
inline v4f specialTerm(const float* p, Lanes4) {
    const v4i b = asInt(loadu(p));
    const v4f infOrNaN = asFloat(bitAnd(cmpgtInt(b, splatInt(0x7F7FFFFF)), b));  // without the sign bit
    const v4f negative = bitAnd(asFloat(cmpgtInt(asInt(zero()), b)), defaultNaN());
    const v4f readAsZero = bitAnd(cmpeq(asFloat(b), zero()), minusInf());
    return bitOr(bitOr(infOrNaN, negative), readAsZero);
}
template <int G>
__attribute__((always_inline)) inline void lnSpecialLanes(const float* src, v4f (&y)[G], Lanes4) {
    v4i bits[G][1];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) prepareSpecial(src + 4 * g, bits[g], Lanes4{});
    lnLanes<Lanes4, G>(bits, y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) y[g] = add(y[g], specialTerm(src + 4 * g, Lanes4{}));
}
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
template <int G>
__attribute__((always_inline)) inline void lnSpecialLanes(const float* src, v8f (&y)[G], Lanes8) {
    const v8f zeros = zero<v8f>();
    v4i bits[G][2];
    v8f bias[G], term[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        const v8f v = loadu<v8f>(src + 8 * g);
        const v8f subnormal = bitAnd(cmpgtQuiet(v, zeros), cmpltQuiet(v, constant<v8f>(0x00800000)));
        const v8f in = selectBySign(subnormal, intBitsToFloat(v), v);
        bits[g][0] = asInt(lowHalf(in));
        bits[g][1] = asInt(highHalf(in));
        bias[g] = bitAnd(subnormal, constant<v8f>(kSubnormalBias));
        const v8f infOrNaN = bitAnd(cmpgtOrUnordered(v, constant<v8f>(0x7F7FFFFF)), v);
        const v8f readAsZero = bitAnd(cmpeq(v, zeros), constant<v8f>(static_cast<int32_t>(kMinusInf)));
        term[g] = selectBySign(v, constant<v8f>(static_cast<int32_t>(kDefaultNaN)), bitOr(infOrNaN, readAsZero));
    }
    lnLanesAfter<Lanes8, G>(
        [&](int g, v8f& kHighF, v8f& f) {
            Lanes8::split(bits[g], kHighF, f);
            kHighF = sub(kHighF, bias[g]);  // exact: both are integer multiples of 2^23 below 2^31
        },
        y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) y[g] = add(y[g], term[g]);
}
#endif

// A turn of G vectors with a lane the arithmetic does not serve, from the
// same place as lnGroupsAt; every element is read before its own place is
// written.  Out of line, so that the main path keeps its registers.
template <class L, int G>
__attribute__((noinline)) void lnTurnWithSpecials(const float* src, float* dst) {
    constexpr int kWidth = 4 * L::kHalves;
    typename L::V y[G];
    lnSpecialLanes<G>(src, y, L{});
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) storeu(dst + kWidth * g, y[g]);
}

// The G vectors starting at src and dst, results stored from the top vector
// down.  Every lane of src is read before dst is written (dst may be src).
template <class L, int G>
__attribute__((always_inline)) inline void lnGroupsAt(const float* src, float* dst) {
    constexpr int kWidth = 4 * L::kHalves;
    v4i bits[G][L::kHalves];
    typename L::V y[G];
    // Deciding before the arithmetic keeps nothing of it alive across the
    // branch; the rare turn with a special lane starts over out of line.
    if constexpr (L::kHalves == 1) {
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) bits[g][0] = asInt(loadu(src + kWidth * (G - 1 - g)));
        if (anySpecial<G>(&bits[0][0])) {
            lnTurnWithSpecials<L, G>(src, dst);
            return;
        }
    } else {
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
        if (anySpecialWide<G>(src)) {
            lnTurnWithSpecials<L, G>(src, dst);
            return;
        }
#endif
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
            for (int h = 0; h < L::kHalves; ++h) bits[g][h] = asInt(loadu(src + kWidth * (G - 1 - g) + 4 * h));
    }
    lnLanes<L, G>(bits, y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) storeu(dst + kWidth * (G - 1 - g), y[g]);
}

}  // namespace

// From the top down: turns (eight vectors, 32 elements, in the 128-bit
// build, twelve, 96 elements, in the wider one), then four vectors, then
// single vectors, then groups of four; the leading n mod 4 elements take the
// scalar path at both widths.
template <KernelWidth W>
void lnKernelAt(const float* src, float* dst, int32_t n) {
    using L = WideLanes;
    constexpr int32_t kWidth = 4 * L::kHalves;
    constexpr int kTurnVectors = L::kHalves == 2 ? 12 : 8;
    constexpr int32_t kTurn = kTurnVectors * kWidth;
    int32_t left = n;
    for (; left >= kTurn; left -= kTurn) {
        // The lines of the turn after the next.
        if (left >= 3 * kTurn) {
            for (int32_t line = 0; line < kTurn; line += 16)
                prefetch<Locality::NonTemporal>(src + left - 3 * kTurn + line);
        }
        lnGroupsAt<L, kTurnVectors>(src + left - kTurn, dst + left - kTurn);
    }
    for (; left >= 4 * kWidth; left -= 4 * kWidth) lnGroupsAt<L, 4>(src + left - 4 * kWidth, dst + left - 4 * kWidth);
    for (; left >= kWidth; left -= kWidth) lnGroupsAt<L, 1>(src + left - kWidth, dst + left - kWidth);
    for (; left >= 4; left -= 4) lnGroupsAt<Lanes4, 1>(src + left - 4, dst + left - 4);
    while (left > 0) {
        --left;
        uint32_t bits;
        std::memcpy(&bits, src + left, 4);
        bits = lnScalar(bits);
        std::memcpy(dst + left, &bits, 4);
    }
}

template void lnKernelAt<kBuildWidth>(const float*, float*, int32_t);

}  // namespace velkor
