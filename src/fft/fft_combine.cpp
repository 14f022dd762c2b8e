// The radix-2 stages that join 16384-point pieces into larger transforms,
// evaluated in double precision.  Built once per register width.
//
// A stage of half-size S joins groups of 2S elements: top[x] and bottom[x],
// x = 0 .. S-1, become top + T and top - T with T = f * bottom, each rounded
// once to float, f = exp(-+2 pi j x / (2S)).  Both products of T.re (and of
// T.im) are exact in double (24-bit by 24-bit significands), so T is the
// exact sum rounded once however the sum is arranged.
//
// Schedule.  Two consecutive stages S and 2S run as one pass over groups of
// 4S elements: the four elements x, x+S, x+2S, x+3S go through the two
// butterflies of stage S, are rounded to float as a stage's stores would
// round them, and go through the two butterflies of stage 2S before they are
// stored.  Every butterfly reads the values it reads stage by stage; the
// array is read and written once for two stages.  The twiddles of an x are
// formed once and serve all the groups of the pass (there are few: the
// transform joins blocks of 65536 points depth-first, see complexFft).
//
// Register width: two complex values per 256-bit double register (v4d), one
// per 128-bit one (v2d); each lane computes what the narrow build computes.
#include <cstdint>
#include <type_traits>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// The double type of the build and its memory moves: `kPoints` complex floats
// at any 4-byte boundary, widened exactly / rounded once to float (and then,
// when scaled, multiplied by s in single precision).
#if VELKOR_FFT_HAS_V8F
using D = v4d;
constexpr int64_t kPoints = 2;
inline D loadWide(const float* p) { return widen(loadu(p)); }
inline v4f toFloat(D a) { return narrow(a); }
inline D fromFloat(v4f a) { return widen(a); }
inline void storeFloat(float* p, v4f a) { storeu(p, a); }
#else
using D = v2d;
constexpr int64_t kPoints = 1;
inline D loadWide(const float* p) { return widenLow(load2(p)); }
inline v4f toFloat(D a) { return narrowLow(a); }
inline D fromFloat(v4f a) { return widenLow(a); }
inline void storeFloat(float* p, v4f a) { store2(p, a); }
#endif

// A stage's twiddles for kPoints consecutive x: the real parts twice and the
// imaginary parts negated and as is, so that
//   T = b * re + swapLanes(b) * imAlt = (b.re f.re - b.im f.im, b.im f.re + b.re f.im).
struct Twiddles {
    D re;
    D imAlt;
};
inline D times(D b, const Twiddles& f) { return add(mul(b, f.re), mul(swapLanes(b), f.imAlt)); }

// The factors of a stage of half-size S: w(x) = table[step * x] =
// exp(-2 pi j x / (2S)) for x < S/2, and f = w for x < S/2, -j w from S/2 on
// (forward), conj(w) and +j conj(w) (inverse).  With w = (wr, wi):
//   forward, low x:  re = wr, imAlt = (-wi, wi);  high x: re = wi, imAlt = (wr, -wr)
//   inverse, low x:  re = wr, imAlt = (wi, -wi);  high x: re = wi, imAlt = (-wr, wr)
// Negation is exact, so the signs are set on the floats before widening.
struct Stage {
    int64_t S;
    const float* table;
    int64_t step;
    v4f lowSigns, highSigns;  // sign bits for the two lanes of each complex value
};
// Joins of 16384-point pieces inside a larger transform use the 8192 factors
// of size 32768 kept after the N/4 factors of size N.
inline Stage stageOf(const float* tw, int64_t N, int64_t S, bool inverse) {
    const v4f minusFirst = set(-0.0f, 0.0f, -0.0f, 0.0f), minusSecond = set(0.0f, -0.0f, 0.0f, -0.0f);
    const v4f lowSigns = inverse ? minusSecond : minusFirst, highSigns = inverse ? minusFirst : minusSecond;
    if (N > 2 * kKernelMaxPoints && S < 2 * kKernelMaxPoints)
        return {S, tw + 2 * (N / 4), 2 * kKernelMaxPoints / (2 * S), lowSigns, highSigns};
    return {S, tw, N / (2 * S), lowSigns, highSigns};
}
// The twiddles of x .. x + kPoints - 1, all on the same side of S/2.
template <bool Low>
inline Twiddles twiddlesAt(const Stage& t, int64_t x) {
    const float* w = t.table + 2 * t.step * (Low ? x : x - t.S / 2);
    v4f pair;  // (wr, wi) of each x
    if constexpr (kPoints == 2) {
        pair = t.step == 1 ? loadu(w) : lowHalves(load2(w), load2(w + 2 * t.step));
    } else {
        pair = load2(w);
    }
    const v4f r = pick<0, 0, 2, 2>(pair, pair), i = pick<1, 1, 3, 3>(pair, pair);
    if constexpr (Low) return {fromFloat(r), fromFloat(bitXor(i, t.lowSigns))};
    return {fromFloat(i), fromFloat(bitXor(r, t.highSigns))};
}

template <bool Scaled>
inline void put(float* p, D v, v4f s) {
    v4f r = toFloat(v);
    if constexpr (Scaled) r = mul(r, s);
    storeFloat(p, r);
}

// Both pass shapes run x below and above S/2 as two loops, so that the side
// of the twiddle is fixed in each.
//
// One stage of half-size S over `groups` groups of 2S elements at z.
template <bool Scaled>
void singleStage(float* z, int64_t groups, const Stage& t, v4f s) {
    const int64_t S = t.S;
    auto run = [&](auto lowTag, int64_t from, int64_t to) {
        constexpr bool kLow = decltype(lowTag)::value;
        for (int64_t x = from; x < to; x += kPoints) {
            const Twiddles f = twiddlesAt<kLow>(t, x);
            for (int64_t g = 0; g < groups; ++g) {
                float* top = z + 2 * (g * 2 * S + x);
                float* bottom = top + 2 * S;
                const D a = loadWide(top), b = loadWide(bottom);
                const D T = times(b, f);
                put<Scaled>(top, add(a, T), s);
                put<Scaled>(bottom, sub(a, T), s);
            }
        }
    };
    run(std::true_type{}, 0, S / 2);
    run(std::false_type{}, S / 2, S);
}

// Stages S and 2S as one pass over `groups` groups of 4S elements at z (see
// the top of the file); Scaled applies to the second stage's results.  x < S
// is always on the low side of stage 2S, x + S on its high side.
template <bool Scaled>
void stagePair(float* z, int64_t groups, const Stage& t1, const Stage& t2, v4f s) {
    const int64_t S = t1.S;
    auto run = [&](auto lowTag, int64_t from, int64_t to) {
        constexpr bool kLow = decltype(lowTag)::value;
        for (int64_t x = from; x < to; x += kPoints) {
            const Twiddles f1 = twiddlesAt<kLow>(t1, x);
            const Twiddles f2a = twiddlesAt<true>(t2, x), f2b = twiddlesAt<false>(t2, S + x);
            for (int64_t g = 0; g < groups; ++g) {
                float* p0 = z + 2 * (g * 4 * S + x);
                float* p1 = p0 + 2 * S;
                float* p2 = p1 + 2 * S;
                float* p3 = p2 + 2 * S;
                const D a = loadWide(p0), b = loadWide(p1), c = loadWide(p2), d = loadWide(p3);
                // Stage S: (a, b) and (c, d), each result rounded to float.
                const D T1 = times(b, f1), T2 = times(d, f1);
                const D a1 = fromFloat(toFloat(add(a, T1))), b1 = fromFloat(toFloat(sub(a, T1)));
                const D c1 = fromFloat(toFloat(add(c, T2))), d1 = fromFloat(toFloat(sub(c, T2)));
                // Stage 2S: (a1, c1) at x and (b1, d1) at x + S.
                const D T3 = times(c1, f2a), T4 = times(d1, f2b);
                put<Scaled>(p0, add(a1, T3), s);
                put<Scaled>(p2, sub(a1, T3), s);
                put<Scaled>(p1, add(b1, T4), s);
                put<Scaled>(p3, sub(b1, T4), s);
            }
        }
    };
    run(std::true_type{}, 0, S / 2);
    run(std::false_type{}, S / 2, S);
}

}  // namespace

// The strip width does not shape this schedule: each twiddle is formed once
// per pass and serves every group of the pass right away.
template <KernelWidth W>
__attribute__((flatten)) void radix2CombineAt(float* z, int64_t len, int64_t sub, const float* tw, int64_t N,
                                              int32_t direction, int32_t /*strip*/, float scale) {
    const bool inverse = direction <= 0;
    const v4f s = splat(scale);
    const bool scaled = scale != 0.0f;
    // Stages S = sub, 2 sub, ..., len/2, two at a time; the last one alone
    // when their number is odd.  The last stage written carries the scaling.
    for (int64_t S = sub; S < len;) {
        if (4 * S <= len) {
            const Stage t1 = stageOf(tw, N, S, inverse), t2 = stageOf(tw, N, 2 * S, inverse);
            if (4 * S == len && scaled) {
                stagePair<true>(z, len / (4 * S), t1, t2, s);
            } else {
                stagePair<false>(z, len / (4 * S), t1, t2, s);
            }
            S *= 4;
        } else {
            const Stage t = stageOf(tw, N, S, inverse);
            if (scaled) {
                singleStage<true>(z, len / (2 * S), t, s);
            } else {
                singleStage<false>(z, len / (2 * S), t, s);
            }
            S *= 2;
        }
    }
}

template void radix2CombineAt<kBuildWidth>(float*, int64_t, int64_t, const float*, int64_t, int32_t, int32_t, float);

}  // namespace velkor::fft
