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

constexpr KernelWidth kBuildWidth = KernelWidth::VELKOR_KERNEL_WIDTH;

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
    static V rcp(V a) { return rcpEstimate(a); }
};
using WideLanes = Lanes8;
#else
using WideLanes = Lanes4;
#endif

template <class L, int G>
inline void lnLanes(const v4i (&bits)[G][L::kHalves], typename L::V (&y)[G]) {
    using V = typename L::V;
    const V one = splat<V>(1.0f), two = splat<V>(2.0f);
    V kl[G], fPlus1[G], fMinus1[G], r[G], s[G], z[G], p[G];
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        V kHighF, fj;
        L::split(bits[g], kHighF, fj);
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
// Their results are fixed by the bit pattern alone, so a turn holding one is
// still computed in its lanes: the arithmetic for the normal lanes (left out
// when there are none), the subnormals' logarithms in double lanes, and, in
// each group of four that holds such a lane, compares and selects that put
// the results in place:
//   +0.0                              -inf
//   sign bit set (-0.0, negatives,    the default NaN
//     -inf, NaNs with the sign bit)
//   +inf                              +inf
//   NaN without the sign bit          the same NaN, made quiet
//   positive subnormal m * 2^-149     its logarithm in double, rounded once
// which is, lane for lane, what the scalar path gives the last three.  No
// float operation touches such a lane's own value, so no NaN here raises a
// flag.

inline v4f minusInf() { return constant<v4f>(static_cast<int32_t>(kMinusInf)); }
inline v4f defaultNaN() { return constant<v4f>(static_cast<int32_t>(kDefaultNaN)); }

// Lanes with a positive normal finite pattern (the test of anySpecial).
inline v4i normalLanes(v4i bits) {
    return cmpgtInt(splatInt(static_cast<int32_t>(0xFF000000u)), addInt(bits, splatInt(0x7F800000)));
}
// Lanes with a positive subnormal pattern, 0x00000001 to 0x007FFFFF: adding
// 0x7FFFFFFF maps that range, and only it, onto the signed integers below
// 0x807FFFFF.
inline v4i subnormalLanes(v4i bits) {
    return cmpgtInt(splatInt(static_cast<int32_t>(0x807FFFFFu)), addInt(bits, splatInt(0x7FFFFFFF)));
}

// The logarithm of a positive subnormal x = m * 2^-149 (m its fraction
// field), as the scalar path gives it: the logarithm in double rounded once
// to float.  m converts exactly to float and is split as a normal number is,
// m = f * 2^k; then ln x = (k - 149) ln2 + ln f, in double:
//   s = (f - 1) / (f + 1), z = s^2, ln f = 2 atanh(s) ~ s (z P(z) + 2),
// P of degree 3 fitted for the least largest error on |s| <= 0.1716
// (1.0e-12 in ln f).  Every subnormal's logarithm lies at least 1.9e-12
// from the midpoint between two floats (the results lie near -90, where
// floats are 2^-17 apart), and this evaluation stays within 1.1e-12 of it,
// so rounding it to float gives the float that the correctly rounded double
// rounds to (a test checks every subnormal).  The
// ln2 term is k * 2^23 times ln2 * 2^-23, one rounding, as in the float
// path.
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
using SubnormalDoubles = v4d;  // the four lanes of a group in one vector
inline v4d splatDoubles(double x) { return splat4D(x); }
#else
using SubnormalDoubles = v2d;  // a group's lanes in two vectors
inline v2d splatDoubles(double x) { return splatD(x); }
#endif
struct SubnormalConstants {
    SubnormalDoubles one, two, p0, p1, p2, p3, ln2Scaled;
};
inline SubnormalConstants subnormalConstants() {
    return {splatDoubles(1.0),
            splatDoubles(2.0),
            splatDoubles(0x1.555554cd7143ap-1),  // ~2/3
            splatDoubles(0x1.999abcd99047ap-2),  // ~2/5
            splatDoubles(0x1.242b14e802a04p-2),  // ~2/7
            splatDoubles(0x1.e4bd5ac42a5ddp-3),  // ~2/9, taking the tail
            splatDoubles(0.6931471805599453094 * 0x1p-23)};  // ln2 * 2^-23: an exact scaling of ln2's double
}

// The logarithms of the subnormal lanes of B groups of four (the other
// lanes get finite values of no meaning), stage by stage across the groups:
// one group's chain (a division, the polynomial) is much longer than the
// reorder window covers, so the groups' chains are interleaved here as the
// float path interleaves its vectors.
constexpr int kSubnormalBatch = 4;
template <int B>
inline void lnSubnormalGroups(const v4i (&bits)[B], v4f (&y)[B], const SubnormalConstants& c) {
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
    constexpr int kChains = B;  // one four-lane double vector per group
#else
    constexpr int kChains = 2 * B;  // two two-lane double vectors per group
#endif
    using D = SubnormalDoubles;
    D f[kChains], kHigh[kChains], s[kChains], z[kChains], p[kChains];
#pragma GCC unroll 8
    for (int q = 0; q < B; ++q) {
        const v4i scaled = asInt(toFloat(bits[q]));  // m, exact for the subnormal lanes
        const v4i kHighOfM = bitAnd(subInt(scaled, splatInt(kSplitPattern)), splatInt(kExponentBits));
        const v4f fq = asFloat(subInt(scaled, kHighOfM));
        const v4i kHighOfX = subInt(kHighOfM, splatInt(149 << 23));  // (k - 149) * 2^23
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
        f[q] = widen(fq);
        kHigh[q] = toDouble4(kHighOfX);
#else
        f[2 * q] = widenLow(fq);
        f[2 * q + 1] = widenHigh(fq);
        kHigh[2 * q] = toDouble(kHighOfX);
        kHigh[2 * q + 1] = toDouble(highLanes2(kHighOfX));
#endif
    }
#pragma GCC unroll 8
    for (int j = 0; j < kChains; ++j) s[j] = div(sub(f[j], c.one), add(f[j], c.one));
#pragma GCC unroll 8
    for (int j = 0; j < kChains; ++j) {
        z[j] = mul(s[j], s[j]);
        p[j] = add(mul(c.p3, z[j]), c.p2);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kChains; ++j) p[j] = add(mul(p[j], z[j]), c.p1);
#pragma GCC unroll 8
    for (int j = 0; j < kChains; ++j) p[j] = add(mul(p[j], z[j]), c.p0);
#pragma GCC unroll 8
    for (int j = 0; j < kChains; ++j)
        p[j] = add(mul(kHigh[j], c.ln2Scaled), mul(s[j], add(mul(z[j], p[j]), c.two)));  // k ln2 + ln f
#pragma GCC unroll 8
    for (int q = 0; q < B; ++q) {
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
        y[q] = narrow(p[q]);
#else
        y[q] = narrow(p[2 * q], p[2 * q + 1]);
#endif
    }
}

// The fixed results of the lanes of one group of four that are not
// normal: +0.0 gives -inf, a set sign bit the default NaN, +inf itself, a
// NaN itself made quiet, and a subnormal -inf, which is its result where
// the processor reads subnormal operands as zero (lnSubnormalGroups gives
// the others).
inline v4f fixedResults(v4i bits) {
    const v4i zeroBits = asInt(zero());
    v4f r = asFloat(bitOr(bits, bitAnd(cmpgtInt(bits, splatInt(0x7F800000)), splatInt(0x00400000))));
    r = select(asFloat(cmpgtInt(splatInt(0x00800000), bits)), minusInf(), r);
    return select(asFloat(cmpgtInt(zeroBits, bits)), defaultNaN(), r);
}

// The lanes of the vector at p that the arithmetic serves, one bit each:
// the integer test of normalLanes, or in the wider build the float compares
// of anySpecialWide on the whole vector.
inline int servedLanes(const float* p, Lanes4) { return signMask(normalLanes(asInt(loadu(p)))); }
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
inline int servedLanes(const float* p, Lanes8) {
    const v8f x = loadu<v8f>(p);
    return signMask(bitAnd(cmpgeQuiet(x, constant<v8f>(0x00800000)), cmpleQuiet(x, constant<v8f>(0x7F7FFFFF))));
}
#endif

// Whether every lane of the N groups of four at src is a positive subnormal.
template <int N>
inline bool allSubnormal(const float* src) {
    int all = 0xF;
#pragma GCC unroll 32
    for (int q = 0; q < N; ++q) all &= signMask(subnormalLanes(asInt(loadu(src + 4 * q))));
    return all == 0xF;
}

// A turn of N groups of four that holds nothing but positive subnormals,
// the common case of a run of them, without the buffers of the general
// case; each batch of groups is read before its own place is written.
template <int N>
__attribute__((noinline)) void lnSubnormalTurn(const float* src, float* dst) {
    constexpr int kBatch = N < kSubnormalBatch ? N : kSubnormalBatch;
    static_assert(N % kBatch == 0);
    const SubnormalConstants c = subnormalConstants();
#pragma GCC unroll 1
    for (int b = 0; b < N; b += kBatch) {
        v4i bits[kBatch];
        v4f y[kBatch];
        for (int j = 0; j < kBatch; ++j) bits[j] = asInt(loadu(src + 4 * (b + j)));
        lnSubnormalGroups<kBatch>(bits, y, c);
        for (int j = 0; j < kBatch; ++j) {
            // A lane the compare reads as zero gives -inf.
            const v4f readAsZero = cmpeq(asFloat(bits[j]), zero());
            storeu(dst + 4 * (b + j), select(readAsZero, minusInf(), y[j]));
        }
    }
}

// A turn of G vectors with a lane the arithmetic does not serve, from the
// same place as lnGroupsAt; every element is read before its own place is
// written.  Out of line, so that the main path keeps its registers:
//   0. a turn of nothing but positive subnormals goes to lnSubnormalTurn;
//   1. which vectors hold such lanes, and which hold a served lane;
//   2. for each group of four in those vectors, its fixed results and the
//      mask of its served lanes, into buffers, and the list of the groups
//      that hold subnormals;
//   3. the logarithms of those subnormals, four groups at a time;
//   4. the arithmetic over the whole turn, as lnGroupsAt does it, or, when
//      some vectors have no served lane, over the others only, a few at a
//      time; stored, and each vector of step 1 put together again from what
//      was stored and the buffers.
// Steps 2 and 3 are loops over the groups rather than steps written out per
// group, so that nothing of them is kept in registers across the arithmetic.
template <class L, int G>
__attribute__((noinline)) void lnTurnWithSpecials(const float* src, float* dst) {
    using V = typename L::V;
    constexpr int kWidth = 4 * L::kHalves;
    constexpr int kGroups = G * L::kHalves;
    constexpr int kAllLanes = (1 << kWidth) - 1;
    uint32_t specialVectors = 0, servedVectors = 0;
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g) {
        const int served = servedLanes(src + kWidth * g, L{});
        if (served != kAllLanes) specialVectors |= 1u << g;
        if (served != 0) servedVectors |= 1u << g;
    }

    if (servedVectors == 0 && allSubnormal<kGroups>(src)) {
        lnSubnormalTurn<kGroups>(src, dst);
        return;
    }

    alignas(32) float fixed[kGroups * 4];
    alignas(32) float keep[kGroups * 4];
    int subnormalGroups[kGroups];
    int subnormalCount = 0;
    // Over the set bits only, rather than a test per vector: the positions
    // of special values change from turn to turn, and a mispredicted branch
    // costs a good part of a turn.
    for (uint32_t vectors = specialVectors; vectors != 0; vectors &= vectors - 1) {
        const int g = std::countr_zero(vectors);
        for (int h = 0; h < L::kHalves; ++h) {
            const int q = g * L::kHalves + h;
            const v4i bits = asInt(loadu(src + 4 * q));
            const int subnormal = signMask(subnormalLanes(bits));
            store(keep + 4 * q, asFloat(normalLanes(bits)));
            store(fixed + 4 * q, subnormal == 0xF ? minusInf() : fixedResults(bits));
            subnormalGroups[subnormalCount] = q;
            subnormalCount += subnormal != 0;
        }
    }

    if (subnormalCount != 0) {
        constexpr int kBatch = kGroups < kSubnormalBatch ? kGroups : kSubnormalBatch;
        const SubnormalConstants c = subnormalConstants();
#pragma GCC unroll 1
        for (int i = 0; i < subnormalCount; i += kBatch) {
            // A short last batch repeats its last group.
            int q[kBatch];
            v4i bits[kBatch];
            v4f y[kBatch];
            for (int j = 0; j < kBatch; ++j) {
                q[j] = subnormalGroups[i + j < subnormalCount ? i + j : subnormalCount - 1];
                bits[j] = asInt(loadu(src + 4 * q[j]));
            }
            lnSubnormalGroups<kBatch>(bits, y, c);
            for (int j = 0; j < kBatch; ++j) {
                // A subnormal lane the compare reads as zero keeps -inf.
                const v4f subnormal = asFloat(subnormalLanes(bits[j]));
                const v4f readAsZero = cmpeq(bitAnd(subnormal, asFloat(bits[j])), zero());
                store(fixed + 4 * q[j], select(bitAndNot(readAsZero, subnormal), y[j], load(fixed + 4 * q[j])));
            }
        }
    }

    constexpr uint32_t kAllVectors = (1u << G) - 1;
    if (servedVectors == kAllVectors) {
        v4i bits[G][L::kHalves];
        V y[G];
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
            for (int h = 0; h < L::kHalves; ++h) bits[g][h] = asInt(loadu(src + kWidth * g + 4 * h));
        lnLanes<L, G>(bits, y);
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g) storeu(dst + kWidth * g, y[g]);
    } else if (servedVectors != 0) {
        // Only the vectors with a served lane, a few at a time.
        constexpr int kBatch = G < 4 ? G : 4;
        int served[G];
        int servedCount = 0;
        for (uint32_t vectors = servedVectors; vectors != 0; vectors &= vectors - 1)
            served[servedCount++] = std::countr_zero(vectors);
#pragma GCC unroll 1
        for (int i = 0; i < servedCount; i += kBatch) {
            int g[kBatch];
            v4i bits[kBatch][L::kHalves];
            V y[kBatch];
            for (int j = 0; j < kBatch; ++j) {
                g[j] = served[i + j < servedCount ? i + j : servedCount - 1];
                for (int h = 0; h < L::kHalves; ++h) bits[j][h] = asInt(loadu(src + kWidth * g[j] + 4 * h));
            }
            lnLanes<L, kBatch>(bits, y);
            for (int j = 0; j < kBatch; ++j) storeu(dst + kWidth * g[j], y[j]);
        }
    }
    // A vector without a served lane keeps no lane of dst (its mask is
    // zero), so the select needs no test of which vectors were computed.
    for (uint32_t vectors = specialVectors; vectors != 0; vectors &= vectors - 1) {
        const int g = std::countr_zero(vectors);
        float* d = dst + kWidth * g;
        storeu(d, select(load<V>(keep + kWidth * g), loadu<V>(d), load<V>(fixed + kWidth * g)));
    }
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
