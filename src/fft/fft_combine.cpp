// The radix-2 stages that join 16384-point pieces into larger transforms,
// evaluated in double precision.  Built once per target.
//
// A stage of half-size S joins groups of 2S elements: top[x] and bottom[x],
// x = 0 .. S-1, become top + T and top - T with T = f * bottom, each rounded
// once to float, f = exp(-+2 pi j x / (2S)).  Both products of T.re (and of
// T.im) are exact in double (24-bit by 24-bit significands), so T is the
// exact sum rounded once however the sum is arranged.
//
// Schedule.  Two consecutive stages S and 2S run as one pass over groups of
// 4S elements (stagesPass): the four elements x, x+S, x+2S, x+3S go through the two
// butterflies of stage S, are rounded to float as a stage's stores would
// round them, and go through the two butterflies of stage 2S before they are
// stored.  Every butterfly reads the values it reads stage by stage; the
// array is read and written once for two stages.  The twiddles of an x are
// formed once and serve all the groups of the pass (there are few: the
// transform joins blocks of 65536 points depth-first, see complexFft).
//
// Targets: the arithmetic runs on the target's widest double vector, four
// complex values in a v8d at avx512, two in a v4d at avx, one in a v2d at
// sse2; each lane computes what the sse2 build computes.
#include <cstdint>
#include <type_traits>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"

// Templates over the vector types: the compiler notes that the types' vector
// attributes play no part in the template arguments, which is what is meant.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// The double vector of the target and the complex values it holds.  Its
// memory moves take kPoints complex floats at any 4-byte boundary, widened
// exactly / rounded once to float (and then, when scaled, multiplied by the
// scale in single precision); pairsAt(w, step): the kPoints (re, im) pairs
// w[0], w[2 step], ... widened.
using D = Target::WidestDoubles;
constexpr int64_t kPoints = sizeof(D) / (2 * sizeof(double));
inline D pairsAt(const float* w, int64_t step) {
    return kPoints == 1 || step == 1 ? loadWidened<D>(w) : loadWidenedPairs<D>(w, 2 * step);
}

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
// The pair is widened once and its parts duplicated in double; negation is
// exact, so setting the signs on the widened values gives the same bits as
// setting them on the floats.
struct Stage {
    int64_t S;
    const float* table;
    int64_t step;
    D lowSigns, highSigns;  // sign bits for the two lanes of each complex value
};
// The sign bits of the first and of the second lane of every complex value.
constexpr float kMinusFirst[8] = {-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f};
constexpr float kMinusSecond[8] = {0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f};
// Joins of 16384-point pieces inside a larger transform use the 8192 factors
// of size 32768 kept after the N/4 factors of size N.
inline Stage stageOf(const float* tw, int64_t N, int64_t S, bool inverse) {
    const D lowSigns = loadWidened<D>(inverse ? kMinusSecond : kMinusFirst),
            highSigns = loadWidened<D>(inverse ? kMinusFirst : kMinusSecond);
    if (N > 2 * kKernelMaxPoints && S < 2 * kKernelMaxPoints)
        return {S, tw + 2 * (N / 4), 2 * kKernelMaxPoints / (2 * S), lowSigns, highSigns};
    return {S, tw, N / (2 * S), lowSigns, highSigns};
}
// The twiddles of both sides that the table entries of x .. x + kPoints - 1
// give: those of x (low) and of x + S/2 (high), widened once.
struct BothSides {
    Twiddles low, high;
};
inline BothSides twiddlesFrom(const Stage& t, int64_t x) {
    const D pair = pairsAt(t.table + 2 * t.step * x, t.step);  // (wr, wi) of each x
    const D r = evenLanesTwice(pair), i = oddLanesTwice(pair);
    return {{r, bitXor(i, t.lowSigns)}, {i, bitXor(r, t.highSigns)}};
}
// The twiddles of x .. x + kPoints - 1, all on the same side of S/2.
template <bool Low>
inline Twiddles twiddlesAt(const Stage& t, int64_t x) {
    if constexpr (Low) return twiddlesFrom(t, x).low;
    return twiddlesFrom(t, x - t.S / 2).high;
}

template <bool Scaled>
inline void put(float* p, D v, float s) {
    if constexpr (Scaled) {
        storeNarrowed(p, v, s);
    } else {
        storeNarrowed(p, v);
    }
}

// Stages S, 2S, ..., 2^(Depth-1) S as one pass over `groups` groups of
// 2^Depth S elements at z (see the top of the file).  For x < S the pass
// holds the elements e_m = x + m S, m < 2^Depth; at level l (half-size
// S_l = 2^l S) e_m with bit l of m clear is the top of a butterfly whose
// bottom is e_(m + 2^l), at position x + (m mod 2^l) S of the stage's top
// block.  From level 1 on that position's side of S_l / 2 depends on m alone;
// at level 0 it is the side of x, so x below and above S/2 run as two loops.
// Every level's results but the last are rounded to float as a stage's
// stores round them; Scaled applies to the last level's.
template <int Depth, bool Scaled>
void stagesPass(float* z, int64_t groups, const Stage* t, float s) {
    constexpr int kCount = 1 << Depth;
    const int64_t S = t[0].S;
    auto run = [&](auto lowTag, int64_t from, int64_t to) {
        constexpr bool kLow = decltype(lowTag)::value;
        for (int64_t x = from; x < to; x += kPoints) {
            // f[l][j]: the twiddle of level l at position x + j S, j < 2^l.
            Twiddles f[Depth][kCount / 2];
            f[0][0] = twiddlesAt<kLow>(t[0], x);
            for (int l = 1; l < Depth; ++l) {
                const int half = 1 << (l - 1);
                // x + j S and x + (half + j) S lie S_l / 2 = half S apart:
                // one table entry serves both.
                for (int j = 0; j < half; ++j) {
                    const BothSides b = twiddlesFrom(t[l], x + j * S);
                    f[l][j] = b.low;
                    f[l][half + j] = b.high;
                }
            }
            for (int64_t g = 0; g < groups; ++g) {
                float* p = z + 2 * (g * kCount * S + x);
                D e[kCount];
                for (int m = 0; m < kCount; ++m) e[m] = loadWidened<D>(p + 2 * m * S);
                for (int l = 0; l < Depth; ++l) {
                    const int span = 1 << l;
                    for (int m = 0; m < kCount; ++m) {
                        if (m & span) continue;
                        const D T = times(e[m + span], f[l][m % span]);
                        D top = add(e[m], T), bottom = sub(e[m], T);
                        if (l + 1 < Depth) {
                            top = roundedToFloat(top);
                            bottom = roundedToFloat(bottom);
                        }
                        e[m] = top;
                        e[m + span] = bottom;
                    }
                }
                for (int m = 0; m < kCount; ++m) put<Scaled>(p + 2 * m * S, e[m], s);
            }
        }
    };
    run(std::true_type{}, 0, S / 2);
    run(std::false_type{}, S / 2, S);
}

}  // namespace

// The build of this file's target (fft/width_kernels.h); fft_dispatch.cpp
// picks the build.
template <>
__attribute__((flatten)) void radix2CombineAt<kBuildWidth>(float* z, int64_t len, int64_t sub, const float* tw,
                                                           int64_t N, int32_t direction, float scale) {
    const bool inverse = direction <= 0;
    const bool scaled = scale != 0.0f;
    // Stages S = sub, 2 sub, ..., len/2, two in one pass (three were measured
    // slower: the 8 elements and 7 twiddles of an x exceed the registers),
    // the last one alone when their number is odd.  The last stage written
    // carries the scaling.
    for (int64_t S = sub; S < len;) {
        const int depth = 4 * S <= len ? 2 : 1;
        Stage t[2];
        for (int l = 0; l < depth; ++l) t[l] = stageOf(tw, N, S << l, inverse);
        const int64_t groups = len / (S << depth);
        const bool last = (S << depth) == len && scaled;
        switch (depth * 2 + (last ? 1 : 0)) {
            case 2: stagesPass<1, false>(z, groups, t, scale); break;
            case 3: stagesPass<1, true>(z, groups, t, scale); break;
            case 4: stagesPass<2, false>(z, groups, t, scale); break;
            default: stagesPass<2, true>(z, groups, t, scale); break;
        }
        S <<= depth;
    }
}

}  // namespace velkor::fft
