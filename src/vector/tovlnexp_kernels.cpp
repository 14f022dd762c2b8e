// The logarithm's vector path, built once per target (see width_kernels.h):
// turns of Target::Floats vectors (v4f at sse2 and in the scalar twin, v8f
// at avx and avx2), and the last groups of four one v4f at a time at every
// target.
// Every lane computes the same steps on the same operands whatever vector
// holds it, so every build gives the same bits; only the number of lanes a
// step covers differs.
#include "vector/tovlnexp_kernels.h"

#include <bit>
#include <cstring>
#include <utility>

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
// vectors a turn at sse2 and twelve at avx measured fastest (kTurnVectors):
// more spill more than they overlap, fewer leave the units idle.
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

// The split of a vector, given as the bit patterns of its pieces, into
// kHigh as a float and f.  The two subtractions and the mask run on the
// pieces (a short chain for the conversion), and the pieces of kHigh are
// joined for one conversion, which avx does have at 256 bits.
template <class V>
inline void split(const IntsOf<V> (&bits)[kIntPiecesOf<V>], V& kHighF, V& f) {
    using I = IntsOf<V>;
    constexpr int kN = kIntPiecesOf<V>;
    I kHigh[kN];
    for (int h = 0; h < kN; ++h)
        kHigh[h] = bitAnd(subInt(bits[h], splatInt<I>(kSplitPattern)), splatInt<I>(kExponentBits));
    IntPieceOf<V> kHighs[kN], fs[kN];
    for (int h = 0; h < kN; ++h) kHighs[h] = asFloat(kHigh[h]);
    kHighF = intBitsToFloat(joinIntPieces<V>(kHighs));
    for (int h = 0; h < kN; ++h) fs[h] = asFloat(subInt(bits[h], kHigh[h]));
    f = joinIntPieces<V>(fs);
}

// The arithmetic on G vectors, after split(g, kHighF, f) has given each
// vector's k * 2^23 as a float and its f.  The reciprocal estimate of a v8f
// is the 256-bit instruction: on one processor it gives every lane the bits
// the 128-bit instruction gives it (the avx layer test sweeps the patterns
// that show it), so the builds agree wherever they run.
template <class V, int G, class Split>
__attribute__((always_inline)) inline void lnLanesAfter(Split split, V (&y)[G]) {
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
        V r0 = rcpEstimate(fPlus1[g]);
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

template <class V, int G>
__attribute__((always_inline)) inline void lnLanes(const IntsOf<V> (&bits)[G][kIntPiecesOf<V>], V (&y)[G]) {
    lnLanesAfter<V, G>([&](int g, V& kHighF, V& f) { split<V>(bits[g], kHighF, f); }, y);
}

// Whether any lane of G vectors lies outside the patterns the arithmetic
// serves, the positive normal finite numbers 0x00800000 to 0x7F7FFFFF.
//
// Where a vector is one integer vector (a v4f, and a v8f at avx2), on the
// patterns the arithmetic then takes (bits, already loaded): adding
// 0x7F800000 maps that range, and only it, onto the signed integers below
// 0xFF000000; that bound is a multiple of 2^16, so the signed high halves
// decide alone, and their maximum over all vectors is compared once.
template <class I, int G>
inline bool anySpecial(const I (&bits)[G][1]) {
    const I bias = splatInt<I>(0x7F800000);
    I top = addInt(bits[0][0], bias);
#pragma GCC unroll 16
    for (int g = 1; g < G; ++g) top = maxHalves(top, addInt(bits[g][0], bias));
    return signMask(cmpgtHalves(top, splatInt<I>(static_cast<int32_t>(0xFEFF0000u)))) != 0;
}

// Where a vector is two integer vectors (avx, whose integer test would run
// on every group by itself), in float compares, so that it reads the source with its own
// loads and holds no bit pattern across the branch (the arithmetic loads its
// groups afresh).  A lane is served when FLT_MIN <= x <= FLT_MAX, false for
// every NaN.  The compares are the quiet ones: a NaN input sets no
// floating-point flag here, as it sets none in the integer test.
template <class V, int G>
inline bool anySpecialByCompares(const float* src) {
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    const V minNormal = constant<V>(0x00800000), maxFinite = constant<V>(0x7F7FFFFF);
    auto servedLanes = [&](int g) {
        const V x = loadu<V>(src + kLanes * g);
        return bitAnd(cmpgeQuiet(x, minNormal), cmpleQuiet(x, maxFinite));
    };
    V served = servedLanes(0);
#pragma GCC unroll 16
    for (int g = 1; g < G; ++g) served = bitAnd(served, servedLanes(g));
    return signMask(served) != (1 << kLanes) - 1;
}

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

// Lanes with a positive subnormal pattern, 0x00000001 to 0x007FFFFF: adding
// 0x7FFFFFFF maps that range, and only it, onto the signed integers below
// 0x807FFFFF.
template <class I>
inline I subnormalLanes(I bits) {
    return cmpgtInt(splatInt<I>(static_cast<int32_t>(0x807FFFFFu)), addInt(bits, splatInt<I>(0x7FFFFFFF)));
}

// 149 * 2^23, the bias of a subnormal lane's k * 2^23.
constexpr int32_t kSubnormalBias = 0x4E950000;
static_assert(std::bit_cast<float>(kSubnormalBias) == 149.0f * 0x1p23f);

// For the vector at p, where a vector is one integer vector: the patterns
// the arithmetic takes and the term added to each lane's result, in integer
// compares, with a subnormal lane's bias taken off its pattern: the exponent
// field of m's pattern minus 149 borrows into the sign, and the split then
// gives kHigh = (k - 149) * 2^23 and the same f, in integer arithmetic.  The
// term is formed after the arithmetic, from the source afresh.
template <class V>
inline void prepareSpecial(const float* p, IntsOf<V> (&x)[1]) {
    using I = IntsOf<V>;
    const I b = asInt(loadu<V>(p));
    const I scaled = subInt(asInt(toFloat(b)), splatInt<I>(149 << 23));
    x[0] = asInt(select(asFloat(subnormalLanes(b)), asFloat(scaled), asFloat(b)));
}
template <class V>
inline V specialTerm(const float* p) {
    using I = IntsOf<V>;
    const I b = asInt(loadu<V>(p));
    const V infOrNaN = asFloat(bitAnd(cmpgtInt(b, splatInt<I>(0x7F7FFFFF)), b));  // without the sign bit
    const V negative = bitAnd(asFloat(cmpgtInt(asInt(zero<V>()), b)), constant<V>(static_cast<int32_t>(kDefaultNaN)));
    const V readAsZero = bitAnd(cmpeq(asFloat(b), zero<V>()), constant<V>(static_cast<int32_t>(kMinusInf)));
    return bitOr(bitOr(infOrNaN, negative), readAsZero);
}

// The bit patterns of x's groups of four (where a piece is a group).
template <class V>
inline void patternsOf(V x, IntsOf<V> (&bits)[kIntPiecesOf<V>]) {
    [&]<int... H>(std::integer_sequence<int, H...>) {
        ((bits[H] = asInt(group<H>(x))), ...);
    }(std::make_integer_sequence<int, kIntPiecesOf<V>>{});
}

// G vectors from src with lanes the arithmetic does not serve.  Where a
// vector is one integer vector, as prepareSpecial and specialTerm say.
// Where it is two (avx), in float compares, with the bias taken off kHigh after
// its conversion and the term formed before the arithmetic; there a
// subnormal the processor reads as zero is not taken for a subnormal, and
// the zero compare gives it -inf at every target.
template <class V, int G>
__attribute__((always_inline)) inline void lnSpecialLanes(const float* src, V (&y)[G]) {
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    IntsOf<V> bits[G][kIntPiecesOf<V>];
    if constexpr (kIntPiecesOf<V> == 1) {
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) prepareSpecial<V>(src + kLanes * g, bits[g]);
        lnLanes<V, G>(bits, y);
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) y[g] = add(y[g], specialTerm<V>(src + kLanes * g));
    } else {
        const V zeros = zero<V>();
        V bias[G], term[G];
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) {
            const V v = loadu<V>(src + kLanes * g);
            const V subnormal = bitAnd(cmpgtQuiet(v, zeros), cmpltQuiet(v, constant<V>(0x00800000)));
            patternsOf(selectBySign(subnormal, intBitsToFloat(v), v), bits[g]);
            bias[g] = bitAnd(subnormal, constant<V>(kSubnormalBias));
            const V infOrNaN = bitAnd(cmpgtOrUnordered(v, constant<V>(0x7F7FFFFF)), v);
            const V readAsZero = bitAnd(cmpeq(v, zeros), constant<V>(static_cast<int32_t>(kMinusInf)));
            term[g] = selectBySign(v, constant<V>(static_cast<int32_t>(kDefaultNaN)), bitOr(infOrNaN, readAsZero));
        }
        lnLanesAfter<V, G>(
            [&](int g, V& kHighF, V& f) {
                split<V>(bits[g], kHighF, f);
                kHighF = sub(kHighF, bias[g]);  // exact: both are integer multiples of 2^23 below 2^31
            },
            y);
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) y[g] = add(y[g], term[g]);
    }
}

// A turn of G vectors with a lane the arithmetic does not serve, from the
// same place as lnGroupsAt; every element is read before its own place is
// written.  Out of line, so that the main path keeps its registers.
template <class V, int G>
__attribute__((noinline)) void lnTurnWithSpecials(const float* src, float* dst) {
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    V y[G];
    lnSpecialLanes<V, G>(src, y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) storeu(dst + kLanes * g, y[g]);
}

// The G vectors starting at src and dst, results stored from the top vector
// down.  Every lane of src is read before dst is written (dst may be src).
// Deciding before the arithmetic keeps nothing of it alive across the
// branch; the rare turn with a special lane starts over out of line.  A
// vector of one integer vector is tested on the patterns the arithmetic
// takes, a wider one on loads of its own, before its patterns are loaded.
template <class V, int G>
__attribute__((always_inline)) inline void lnGroupsAt(const float* src, float* dst) {
    constexpr int kN = kIntPiecesOf<V>;
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    IntsOf<V> bits[G][kN];
    V y[G];
    auto loadPatterns = [&] {
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
            for (int h = 0; h < kN; ++h)
                bits[g][h] = asInt(loadu<IntPieceOf<V>>(src + kLanes * (G - 1 - g) + kIntPieceLanesOf<V> * h));
    };
    bool special;
    if constexpr (kN == 1) {
        loadPatterns();
        special = anySpecial<IntsOf<V>, G>(bits);
    } else {
        special = anySpecialByCompares<V, G>(src);
    }
    if (special) {
        lnTurnWithSpecials<V, G>(src, dst);
        return;
    }
    if constexpr (kN > 1) loadPatterns();
    lnLanes<V, G>(bits, y);
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) storeu(dst + kLanes * (G - 1 - g), y[g]);
}

}  // namespace

// From the top down: turns (kTurnVectors vectors of Target::Floats: 32
// elements at sse2, 96 at avx and avx2), then four vectors, then single vectors,
// then groups of four; the leading n mod 4 elements take the scalar path at
// every target.
template <>
void lnKernelAt<kBuildWidth>(const float* src, float* dst, int32_t n) {
    using F = Target::Floats;
    constexpr int32_t kWidth = Target::kLanes;
    constexpr int kTurnVectors = Target::kLanes == 8 ? 12 : 8;
    constexpr int32_t kTurn = kTurnVectors * kWidth;
    int32_t left = n;
    for (; left >= kTurn; left -= kTurn) {
        // The lines of the turn after the next.
        if (left >= 3 * kTurn) {
            for (int32_t line = 0; line < kTurn; line += 16)
                prefetch<Locality::NonTemporal>(src + left - 3 * kTurn + line);
        }
        lnGroupsAt<F, kTurnVectors>(src + left - kTurn, dst + left - kTurn);
    }
    for (; left >= 4 * kWidth; left -= 4 * kWidth) lnGroupsAt<F, 4>(src + left - 4 * kWidth, dst + left - 4 * kWidth);
    for (; left >= kWidth; left -= kWidth) lnGroupsAt<F, 1>(src + left - kWidth, dst + left - kWidth);
    for (; left >= 4; left -= 4) lnGroupsAt<v4f, 1>(src + left - 4, dst + left - 4);
    while (left > 0) {
        --left;
        uint32_t bits;
        std::memcpy(&bits, src + left, 4);
        bits = lnScalar(bits);
        std::memcpy(dst + left, &bits, 4);
    }
}

}  // namespace velkor
