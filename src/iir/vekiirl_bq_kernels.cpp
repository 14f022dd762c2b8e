// Table-driven single-precision cascade kernels (layout IIR_BQ_TABLES): one
// section, two sections and any number of sections.
//
// Per section, with d1 = D[2k] and d2 = D[2k+1] (w one and two samples back)
// and v the section's input:
//     A = a1' d1 + a2' d2              B = (a1'-b1') d1 + (a2'-b2') d2
//     w = v - A                        output = v - B
//     D[2k+1] = d1,  D[2k] = w
// A and B depend on the delay entries only.  A bqRows row holds
// (a1', a2'-b2', a2', a1'-b1').
//
// Two or more sections run as a wavefront across the lanes (see
// cascadeWavefront): each lane holds one section, and one step takes every
// section through the sample the section before it handled in the step
// before.  Short blocks go through the sections one sample at a time instead
// (cascadeSingleSteps, and cascadePairSteps for the shortest).  All three
// compute exactly the products, sums and differences above, each rounded to
// single precision, so these kernels give the bits of the single steps
// however a signal is split into blocks.  The one-section kernel carries its
// two-sample steps in double (rounded to float only where stored) and uses
// the vector form only for A and B of its single step.
//
// The file is built once per target (iir/width_kernels.h).  The wavefront of
// five to eight sections is held in the target's widest vector: one v8f at
// avx, two v4f at sse2 and in the scalar twin; fewer sections take one v4f at
// every target, and the other step forms are the same everywhere.
//
// Every step reads its inputs before it writes, so outSamps may be inSamps.
// The sample arrays and the delay line are read and written in 4- and 8-byte
// pieces; only the library's tables are loaded 16 bytes at a time.
#include <cstddef>
#include <cstdint>

#include "core/simd.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_tables.h"

namespace velkor::iir {

namespace {

using namespace velkor::simd;

// Single step through one section with entries (d1, d2) in lanes 0-1 of e.
inline float singleOneSection(v4f row, v4f& e, float v) {
    const v4f m = mul(row, pick<0, 1, 1, 0>(e, e));  // (a1 d1, c2 d2, a2 d2, c1 d1)
    const v4f ab = add(m, highHalves(m, m));         // (A, B, ., .)
    const float w = v - lane<0>(ab);
    const float o = v - lane<1>(ab);
    e = set(w, lane<0>(e), 0.0f, 0.0f);
    return o;
}

}  // namespace

// One section: two-sample steps in double, the vector form for A and B of the
// single step.
template <>
void cascade1TableSingleKernelAt<kBuildWidth>(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in,
                                              float* out, int32_t numIters) {
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const double g = t[0], a1 = t[1], a2 = t[2], b1 = t[3], b2 = t[4];
    float d1 = d[0], d2 = d[1];
    const ptrdiff_t count = numIters;  // as in the double-step kernels: i + 2 at INT32_MAX
    ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        prefetchAhead(in + i, out + i);
        const double v0 = g * static_cast<double>(in[i]);
        const double v1 = g * static_cast<double>(in[i + 1]);
        const double w0 = (v0 - a1 * d1) - a2 * d2;
        const double o0 = (w0 + b1 * d1) + b2 * d2;
        const double w1 = (v1 - a1 * w0) - a2 * d1;
        const double o1 = (w1 + b1 * w0) + b2 * d1;
        d1 = static_cast<float>(w1);
        d2 = static_cast<float>(w0);
        out[i] = static_cast<float>(o0);
        out[i + 1] = static_cast<float>(o1);
    }
    if (i < count) {
        const v4f row = load(t + bqLayout(1).bqRows);
        v4f e = set(d1, d2, 0.0f, 0.0f);
        const float v = t[0] * in[i];
        out[i] = singleOneSection(row, e, v);
        d1 = lane<0>(e);
        d2 = lane<1>(e);
    }
    d[0] = d1;
    d[1] = d2;
}

namespace {

constexpr int32_t kMaxWavefrontSections = 8;

// The shortest block the wavefront takes for Q sections.  Filling and
// draining it costs 2(Q-1) steps of about the time of a sample, which pays
// off only once a block is long enough.  On long blocks of two or three
// sections the single steps and the wavefront take about the same time (both
// wait on the same product, sum and difference from one sample to the next
// in a section), but the wavefront issues about half the instructions and so
// keeps its speed better when another thread shares the core.  One section
// alone has nothing to gain.  Measured on blocks of 4 to 4096 samples.
constexpr int32_t wavefrontMinBlock(int q) {
    return q <= 1 ? INT32_MAX : q <= 3 ? 32 : q == 4 ? 24 : q == 5 ? 16 : 8;
}

// The longest block for which the pair steps below are the quickest: they
// set up least, but their path from one sample to the next in a section
// runs through the shuffles that rebuild the entries.
constexpr int32_t pairStepsMaxBlock(int q) { return q <= 2 ? 0 : q <= 4 ? 1 : q <= 7 ? 4 : 6; }

// Single steps, for one section and for blocks too short to fill the
// wavefront below: each sample goes through the sections in turn, the delay
// entries and coefficients kept in registers, every operation in the order
// of the single step.
template <int Q, bool kGain>
void cascadeSingleSteps(const float* rows, const float* gain, float* d, const float* in, float* out,
                        int32_t numIters) {
    float a1[Q], a2[Q], c1[Q], c2[Q], d1[Q], d2[Q];
#pragma GCC unroll 8
    for (int k = 0; k < Q; ++k) {
        a1[k] = rows[4 * k];
        c2[k] = rows[4 * k + 1];
        a2[k] = rows[4 * k + 2];
        c1[k] = rows[4 * k + 3];
        d1[k] = loadScalar(d + 2 * k);
        d2[k] = loadScalar(d + 2 * k + 1);
    }
    const float g = kGain ? *gain : 1.0f;
    for (int32_t i = 0; i < numIters; ++i) {
        prefetchAhead(in + i, out + i);
        float v = loadScalar(in + i);
        if (kGain) v = g * v;
#pragma GCC unroll 8
        for (int k = 0; k < Q; ++k) {
            const float sa = a1[k] * d1[k] + a2[k] * d2[k];
            const float sb = c1[k] * d1[k] + c2[k] * d2[k];
            const float w = v - sa;
            v = v - sb;
            d2[k] = d1[k];
            d1[k] = w;
        }
        storeScalar(out + i, v);
    }
#pragma GCC unroll 8
    for (int k = 0; k < Q; ++k) {
        storeScalar(d + 2 * k, d1[k]);
        storeScalar(d + 2 * k + 1, d2[k]);
    }
}

// Single steps with the A and B of two sections from one vector
// multiplication and addition, for the shortest blocks of three or more
// sections: a row pair (a1', c2, a1', c2) and (a2', c1, a2', c1) of sections
// k and k+1 against their entries (d1, d2, d1, d2) and the same swapped
// within each pair gives (A_k, B_k, A_k+1, B_k+1); the subtractions then run
// section by section.  Less to set up than the other step forms, and the
// path through a sample is one subtraction per section.  The entries are
// read and written in 8-byte pieces like everywhere else.
template <int Q, bool kGain>
void cascadePairSteps(const float* rows, const float* gain, float* d, const float* in, float* out,
                      int32_t numIters) {
    constexpr int NP = (Q + 1) / 2;
    v4f lo[NP], hi[NP], e[NP];
#pragma GCC unroll 4
    for (int p = 0; p < NP; ++p) {
        const int k = 2 * p;
        const v4f r0 = load(rows + 4 * k), r1 = k + 1 < Q ? load(rows + 4 * k + 4) : zero();
        lo[p] = lowHalves(r0, r1);
        hi[p] = highHalves(r0, r1);
        e[p] = lowHalves(load2(d + 2 * k), k + 1 < Q ? load2(d + 2 * k + 2) : zero());
    }
    const float g = kGain ? *gain : 1.0f;
    for (int32_t i = 0; i < numIters; ++i) {
        float v = loadScalar(in + i);
        if (kGain) v = g * v;
#pragma GCC unroll 4
        for (int p = 0; p < NP; ++p) {
            const v4f ab = add(mul(lo[p], e[p]), mul(hi[p], swapPairs(e[p])));
            const float w0 = v - lane<0>(ab);
            v = v - lane<1>(ab);
            if (2 * p + 1 < Q) {
                const v4f ab2 = highHalves(ab, ab);
                const float w1 = v - lane<0>(ab2);
                v = v - lane<1>(ab2);
                e[p] = set(w0, lane<0>(e[p]), w1, lane<0>(highHalves(e[p], e[p])));
            } else {
                // (w0, d1, 0, 0) as a mask rather than a set: GCC builds the set's
                // zeroed pair with a register form of movq that memcheck cannot
                // decode.
                e[p] = bitAnd(interleaveLo(splat(w0), e[p]), asFloat(setInt(-1, -1, 0, 0)));
            }
        }
        storeScalar(out + i, v);
    }
#pragma GCC unroll 4
    for (int p = 0; p < NP; ++p) {
        store2(d + 4 * p, e[p]);
        if (2 * p + 1 < Q) store2hi(d + 4 * p + 2, e[p]);
    }
}

// One to kMaxWavefrontSections sections as a wavefront across the lanes of
// NV vectors of V (a v4f, or the target's widest vector): slot l of vector j
// holds section j + NV*l, and step t takes section k through sample t-lag(k),
// lag(k) = k plus the group of four lanes k's slot is in (see below).  A
// section's delay entries then stay in their lane from one sample to the
// next (no shuffle between a w and the products that use it), and a step
// forms the A, B, w and output of a section-sample per lane with four
// multiplications, two additions and two subtractions per vector.  The
// outputs go on to the next sections as they stand, from each vector to the
// next, and only the last vector's move one slot on (the input entering slot
// 0), rotated up one lane within each group of four.  The path from one
// sample to the next in a section stays one product, one sum and one
// difference long, while the work per section-sample is about half that of a
// vector holding two section-samples (two multiplications, one of them of
// shuffled entries, and an addition for the A and B of two section-samples).
//
// In a v8f the move from slot 3 to slot 4 also crosses the 128-bit halves
// (an in-half rotation, vperm2f128 and a blend, six cycles or so before the
// subtraction); on every step that would be slower than the section's own
// path.  So each group above the first runs one sample further behind: the
// section in slot 4 takes the output slot 3 formed two steps before, and the
// crossing has a step of its own to finish in; the other slots take the
// outputs of the step before (the rotation of step t serves steps t+1 and
// t+2).
//
// Each lane computes exactly the single step's operations on the same
// values, so the bits do not depend on the schedule or the vector.  While
// the wavefront fills (the first lag(Q-1) steps) and drains (the last
// lag(Q-1)), a lane whose section has no sample to take keeps its entries:
// the masked steps select the old entries there.  Lanes of section Q or
// above have zero coefficients, feed only such lanes and are never stored.
// Step t reads input t before it writes output t-lag(Q-1), so outSamps may be
// inSamps.
//
// `rows` and `d` point at the first section's row and delay entries; the
// gain at `gain` multiplies the input unless kGain is false (a later run of
// sections, whose input is the output of the run before).
template <class V, int Q, bool kGain>
void cascadeWavefront(const float* rows, const float* gain, float* d, const float* in, float* out,
                      int32_t numIters) {
    static_assert(Q >= 1 && Q <= kMaxWavefrontSections);
    constexpr int kGroups = kGroupsIn<V>;
    constexpr int NV = (Q + 4 * kGroups - 1) / (4 * kGroups);
    constexpr int kOutVector = (Q - 1) % NV, kOutSlot = (Q - 1) / NV;
    constexpr int kLastLag = Q - 1 + kOutSlot / 4;  // lag of section Q-1
    if (numIters <= 0) return;
    if (numIters <= pairStepsMaxBlock(Q)) return cascadePairSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    if (numIters < wavefrontMinBlock(Q)) return cascadeSingleSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    const v4f z = zero();
    const v4f gv = kGain ? load1(gain) : z;
    // The run's input (times the gain) in lane 0 of every group.
    auto input = [&](int64_t i) {
        const v4f x = kGain ? mul1(load1(in + i), gv) : load1(in + i);
        v4f g[kGroups];
        for (v4f& e : g) e = x;
        return fromGroups<V>(g);
    };
    V a1[NV], a2[NV], c1[NV], c2[NV], d1[NV], d2[NV], o[NV], lag[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        // Slot 4h+s of the vector is section j + NV*(4h+s).
        auto section = [&](int h, int s) { return j + NV * (4 * h + s); };
        V r[4];
        for (int s = 0; s < 4; ++s) {
            v4f g[kGroups];
            for (int h = 0; h < kGroups; ++h) g[h] = section(h, s) < Q ? load(rows + 4 * section(h, s)) : z;
            r[s] = fromGroups<V>(g);
        }
        transpose(r[0], r[1], r[2], r[3]);  // rows (a1', c2, a2', c1) per section
        a1[j] = r[0];
        c2[j] = r[1];
        a2[j] = r[2];
        c1[j] = r[3];
        v4f e1[kGroups], e2[kGroups], lags[kGroups];
        for (int h = 0; h < kGroups; ++h) {
            v4f p[4];
            for (int s = 0; s < 4; ++s) p[s] = section(h, s) < Q ? load2(d + 2 * section(h, s)) : z;
            const v4f lo = lowHalves(p[0], p[1]), hi = lowHalves(p[2], p[3]);
            e1[h] = evenLanes(lo, hi);
            e2[h] = oddLanes(lo, hi);
            auto lagOf = [&](int s) { return static_cast<float>(section(h, s) + h); };
            lags[h] = set(lagOf(0), lagOf(1), lagOf(2), lagOf(3));
        }
        d1[j] = fromGroups<V>(e1);
        d2[j] = fromGroups<V>(e2);
        lag[j] = fromGroups<V>(lags);
        o[j] = zero<V>();
    }

    // rot1 / rot2, for a vector of more than one group: the last vector's
    // outputs of the step before and of the one before that, each group
    // rotated up one lane (o3 o0 o1 o2 | o7 o4 o5 o6).
    V rot1 = zero<V>(), rot2 = rot1;
    // One step; `x` holds the run's input in lane 0 of every group.  The
    // inputs of vector j > 0 are vector j-1's outputs of the step before,
    // those of vector 0 the last vector's moved one slot on:
    // (x o0 o1 o2 | o3' o4 o5 o6), o3' of two steps before.  With one group
    // two shuffles of x and the outputs give (x o0 o1 o2) directly, which
    // is a little quicker at avx than a rotation and a lane replaced.
    // Masked, a lane works only where above > its lag > below.
    auto step = [&](V x, bool masked, float above, float below) {
        V v[NV];
        if constexpr (kGroups == 1)
            v[0] = pick<0, 2, 1, 2>(pick<0, 0, 0, 0>(x, o[NV - 1]), o[NV - 1]);
        else
            v[0] = replaceLane0(rot1, groupsUp(x, rot2));
#pragma GCC unroll 4
        for (int j = 1; j < NV; ++j) v[j] = o[j - 1];
#pragma GCC unroll 4
        for (int j = 0; j < NV; ++j) {
            const V sa = add(mul(a1[j], d1[j]), mul(a2[j], d2[j]));
            const V sb = add(mul(c1[j], d1[j]), mul(c2[j], d2[j]));
            const V w = sub(v[j], sa);
            o[j] = sub(v[j], sb);
            if (masked) {
                const V m = bitAnd(cmplt(lag[j], splat<V>(above)), cmpgt(lag[j], splat<V>(below)));
                d2[j] = select(m, d1[j], d2[j]);
                d1[j] = select(m, w, d1[j]);
            } else {
                d2[j] = d1[j];
                d1[j] = w;
            }
        }
        if constexpr (kGroups > 1) {
            rot2 = rot1;
            rot1 = pick<3, 0, 1, 2>(o[NV - 1], o[NV - 1]);
        }
    };
    auto outLane = [&]() { return lane<kOutSlot % 4>(group<kOutSlot / 4>(o[kOutVector])); };
    // The lane of lag L works at step i when i-n < L <= i; the bounds are
    // clamped to -1 .. kLastLag+1, small whole numbers that floats hold
    // exactly.
    auto maskedStep = [&](int64_t i) {
        const V x = i < numIters ? input(i) : zero<V>();
        const int64_t above = i + 1 < kLastLag + 1 ? i + 1 : kLastLag + 1;
        const int64_t below = i - numIters > -1 ? i - numIters : -1;
        step(x, true, static_cast<float>(above), static_cast<float>(below));
        if (i >= kLastLag) storeScalar(out + (i - kLastLag), outLane());
    };
    int64_t i = 0;
    for (; i < kLastLag && i < numIters; ++i) maskedStep(i);
    for (; i < numIters; ++i) {
        prefetchAhead(in + i, out + i - kLastLag);
        step(input(i), false, 0.0f, 0.0f);
        storeScalar(out + (i - kLastLag), outLane());
    }
    for (; i < int64_t{numIters} + kLastLag; ++i) maskedStep(i);
    // Slots 2m and 2m+1 of a vector as (d1, d2, d1, d2) in e[m].
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        v4f e[2 * kGroups];
        for (int h = 0; h < kGroups; ++h) {
            const v4f e1 = groupAt(d1[j], h), e2 = groupAt(d2[j], h);
            e[2 * h] = interleaveLo(e1, e2);
            e[2 * h + 1] = interleaveHi(e1, e2);
        }
        for (int s = 0; s < 4 * kGroups; ++s) {
            const int k = j + NV * s;
            if (k >= Q) continue;
            if (s % 2 == 0)
                store2(d + 2 * k, e[s / 2]);
            else
                store2hi(d + 2 * k, e[s / 2]);
        }
    }
}

// The vector a wavefront of Q sections is held in: from five sections on the
// target's widest (at avx one v8f for all of them, four multiplications, two
// additions and two subtractions a step, where two v4f need as many again),
// below that one v4f, which holds them all.
template <int Q>
auto wavefrontVector() {
    if constexpr (Q >= 5)
        return Target::Floats{};
    else
        return v4f{};
}
template <int Q>
using WavefrontFloats = decltype(wavefrontVector<Q>());

}  // namespace

template <>
void cascade2TableSingleKernelAt<kBuildWidth>(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in,
                                              float* out, int32_t numIters) {
    const float* t = tapSt->taps;
    cascadeWavefront<WavefrontFloats<2>, 2, true>(t + bqLayout(2).bqRows, t, dlySt->dlyl, in, out, numIters);
}

namespace {

// Any number of sections (three or more): up to kMaxWavefrontSections in
// one wavefront; a longer cascade in runs of kMaxWavefrontSections sections,
// each run filtering the whole block, the later ones in place on the output
// of the run before.  Every section still takes its samples in order, so the
// bits are those of the single steps.
template <int Q>
void cascadeRun(const float* rows, const float* gain, float* d, const float* in, float* out, int32_t n,
                bool first) {
    if (first)
        cascadeWavefront<WavefrontFloats<Q>, Q, true>(rows, gain, d, in, out, n);
    else
        cascadeWavefront<WavefrontFloats<Q>, Q, false>(rows, gain, d, in, out, n);
}

}  // namespace

template <>
void cascadeAnyTableSingleKernelAt<kBuildWidth>(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in,
                                                float* out, int32_t numIters) {
    const int32_t q = tapSt->order / 2;
    const float* t = tapSt->taps;
    const float* rows = t + bqLayout(q).bqRows;
    float* d = dlySt->dlyl;
    forEachRunOfSections<kMaxWavefrontSections>(q, [&]<int Q>(int64_t k) {
        cascadeRun<Q>(rows + 4 * k, t, d + 2 * k, k == 0 ? in : out, out, numIters, k == 0);
    });
}

}  // namespace velkor::iir
