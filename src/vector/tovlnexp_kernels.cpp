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

// Lane mask of the lanes outside that range, for one group.
inline int specialLanes(v4i bits) {
    return signMask(cmpgtInt(addInt(bits, splatInt(0x7F800000)), splatInt(static_cast<int32_t>(0xFEFFFFFFu))));
}

// Groups of four with a lane the arithmetic does not serve, rare in
// practice, so out of line and one group at a time, from the top group
// down, each read before its own place is written.  A lane's result does not
// depend on the group it is computed in, so the wider build comes here with
// its groups of four as well.  +0.0 gives -inf and a set sign bit the
// default NaN; +inf, NaNs without the sign bit and subnormals get what the
// scalar path gives them.
__attribute__((noinline)) void lnGroupsWithSpecials(const float* src, float* dst, int groups) {
    for (int g = groups - 1; g >= 0; --g) {
        v4i bits[1][1] = {{asInt(loadu(src + 4 * g))}};
        v4f y[1];
        lnLanes<Lanes4, 1>(bits, y);
        patchLanes(specialLanes(bits[0][0]), [](int32_t lane, float& out) {
            const uint32_t in = static_cast<uint32_t>(lane);
            const uint32_t result = in == 0 ? kMinusInf : (in & 0x80000000u) ? kDefaultNaN : lnScalar(in);
            out = std::bit_cast<float>(result);
        }, bits[0][0], y[0]);
        storeu(dst + 4 * g, y[0]);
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
            lnGroupsWithSpecials(src, dst, G);
            return;
        }
    } else {
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
        if (anySpecialWide<G>(src)) {
            lnGroupsWithSpecials(src, dst, G * L::kHalves);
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
