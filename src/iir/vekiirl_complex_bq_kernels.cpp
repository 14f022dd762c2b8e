// The complex-data table-driven single-precision cascade kernel (layout
// IIR_BQ_TABLES, two or more orders), built once per target
// (iir/width_kernels.h).
//
// Per section and per part (real and imaginary alike, never mixed), with
// d1 = w one sample back, d2 = w two samples back, v the section's input and
// the section's bqRowPairs rows R1 = (a1' a1' c2 c2), R2 = (a2' a2' c1 c1),
// c2 = a2'-b2', c1 = a1'-b1':
//     w      = (v - a1'd1) - a2'd2
//     output = (v - c2 d2) - c1 d1
//     d2 = d1,  d1 = w
// every product and difference rounded to single precision in that order;
// v = G x (a float product) at the input, and each section's output is the
// next one's v.  Every step form below computes exactly these operations on
// the same values, so the bits do not depend on the step form, on how a
// signal is split into blocks or on the target.
//
// Two step forms:
//   - sample steps: each sample through the sections one after the other, a
//     section's (w, output) in one vector.  Little to set up, but a sample's
//     path from input to output is two differences and three shuffles per
//     section, and the speed depends on how well the processor overlaps the
//     samples.
//   - a wavefront across the sections (see complexWavefront): one step takes
//     every section through one sample, each section one sample behind the
//     one before it, so that the path from one step to the next is one
//     section's own recurrence.
// Which one a block takes depends on the number of sections and the block
// length only.  A v4f holds two sections of the wavefront, a v8f (the
// target's widest vector at avx, for three or more sections) four.
//
// Cascades longer than kMaxRun sections go in runs of kMaxRun: each run
// filters the whole block, the later ones in place on the output of the run
// before.  Each section still takes its samples in order, so the bits are
// those of the sample steps.
//
// Every step reads its input before it writes, so outSamps may be inSamps.
// Samples move in 8-byte pieces, a section's four delay floats (d1, d2) in
// one 16-byte piece, at any float alignment: every form reads the line as the
// block before wrote it, so the first loads of a block take the stores of the
// last one whole rather than waiting for two halves to reach the cache.
#include <cstdint>

#include "core/simd.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_tables.h"

namespace velkor::iir {

namespace {

using namespace velkor::simd;

constexpr int kMaxRun = 8;

// ---- sample steps ----------------------------------------------------------------
//
// In one vector per section, both parts side by side, DD = (d1, d2):
//     T = ((V, V) - R1*DD) - R2*(d2, d1) = (w, output);   DD = (w, d1)

struct SectionRows {
    v4f r1;  // a1' a1' c2 c2
    v4f r2;  // a2' a2' c1 c1
};

inline v4f sectionStep(v4f vv, v4f& dd, const SectionRows& rows) {
    const v4f wOut = sub(sub(vv, mul(rows.r1, dd)), mul(rows.r2, swapHalves(dd)));
    dd = lowHalves(wOut, dd);  // (w, d1)
    return highHalves(wOut, wOut);
}

// The run's input in both halves: G x for the first run, the output of the
// run before as it stands for a later one.
template <bool kGain>
inline v4f runInput(v4f g, const float* src) {
    v4f v = load2(src);
    if (kGain) v = mul(g, v);
    return lowHalves(v, v);
}

// A run's rows and delay entries in registers (or, for the longer runs, on
// the stack) for the whole block, the delay line written
// back once: on short blocks of five to eight sections 1.3 to 1.7 times as
// quick as reading and writing the line at every sample.
template <int Q, bool kGain>
void sampleStepsInRegisters(const float* pairs, const float* gain, float* d, const float* in, float* out,
                            int64_t count) {
    SectionRows rows[Q];
    v4f dd[Q];
    for (int k = 0; k < Q; ++k) {
        rows[k] = SectionRows{loadu(pairs + 8 * k), loadu(pairs + 8 * k + 4)};
        dd[k] = loadu(d + 4 * k);
    }
    const v4f g = kGain ? splat(*gain) : zero();
    for (int64_t i = 0; i < count; ++i) {
        v4f vv = runInput<kGain>(g, in + 2 * i);
        for (int k = 0; k < Q; ++k) vv = sectionStep(vv, dd[k], rows[k]);
        store2(out + 2 * i, vv);
    }
    for (int k = 0; k < Q; ++k) storeu(d + 4 * k, dd[k]);
}

// ---- the wavefront ---------------------------------------------------------------
//
// A vector of V holds section slots of one complex value each ((re, im) of a
// section per 8-byte pair: two per group of four lanes, so two in a v4f and
// four in a v8f).  With NV vectors, slot s of vector j holds section
// j + NV*s, and the step forms
//     W = (V - A1*D1) - A2*D2,   O = (V - C2*D2) - C1*D1,   D2 = D1, D1 = W
// for every slot at once: the operations of the sample step, lane by lane,
// with the coefficient pairs spread out as (a1' a1' | a1' a1' ...) and so on.
// A section's d1 and d2 stay in their slot from one sample to the next (no
// shuffle between a w and the products that use it), so the path from one
// step to the next is one product and two differences.
//
// The inputs: vector j > 0 takes vector j-1's outputs of the step before as
// they stand; vector 0 takes the last vector's, moved up one slot, with the
// run's input entering slot 0.  In a v8f the move from slot 1 to slot 2
// crosses the 128-bit halves, which costs more than a step's own path; so
// each group above the first runs one sample further behind, and slot 2 of
// vector 0 takes the output slot 1 of the last vector formed two steps before
// (the crossing has a step of its own to finish in).  Section k in slot s
// thus takes sample t - lag(k) at step t, lag(k) = k plus the group of slot s
// (one in the upper half of a v8f, none in a v4f).
//
// While the wavefront fills (the first lag(Q-1) steps) and drains (the last
// lag(Q-1)), a slot whose section has no sample to take keeps its entries:
// the masked steps select the old ones there.  Slots of section Q or above
// have zero coefficients, feed only such slots and are never stored.  Step t
// reads input t before it writes output t - lag(Q-1), so outSamps may be
// inSamps.

// The slots of a V, over the groups of four lanes.
template <class V>
struct Slots {
    static constexpr int kGroups = kGroupsIn<V>;
    static constexpr int kCount = 2 * kGroups;
    // Slot s from lanes 0-1 of p[s].
    static V gather(const v4f* p) {
        v4f g[kGroups];
        for (int h = 0; h < kGroups; ++h) g[h] = lowHalves(p[2 * h], p[2 * h + 1]);
        return fromGroups<V>(g);
    }
    // x in every group.
    static V spread(v4f x) {
        v4f g[kGroups];
        for (v4f& e : g) e = x;
        return fromGroups<V>(g);
    }
    static void store(float* dst, V v, int s) {
        const v4f h = groupAt(v, s / 2);
        if (s % 2 == 0)
            store2(dst, h);
        else
            store2hi(dst, h);
    }
    // Slot s's (d1, d2) as the delay line holds them.
    static void storeEntries(float* dst, V d1, V d2, int s) {
        const v4f h1 = groupAt(d1, s / 2), h2 = groupAt(d2, s / 2);
        storeu(dst, s % 2 == 0 ? lowHalves(h1, h2) : highHalves(h1, h2));
    }
    // The lag of every slot of vector j of nv.
    static V lags(int j, int nv) {
        v4f g[kGroups];
        for (int h = 0; h < kGroups; ++h) {
            const float a = static_cast<float>(j + nv * (2 * h) + h), b = static_cast<float>(j + nv * (2 * h + 1) + h);
            g[h] = set(a, a, b, b);
        }
        return fromGroups<V>(g);
    }
    // The run's input into slot 0, the rest one slot up.  `cross` is the last
    // vector's outputs of two steps before with the slots of each group
    // swapped, so its slot 1 sits in the low pair: (x, o0 | cross' o1, o2);
    // a v4f, one group, takes (x, o0).
    static V feed(V x, V oLast, V cross) { return lowHalves(groupsUp(x, cross), oLast); }
    static V crossing(V oLast) { return swapHalves(oLast); }
};

// The lag of the run's last section.
template <class V, int Q>
constexpr int lastLag() {
    constexpr int nv = (Q + Slots<V>::kCount - 1) / Slots<V>::kCount;
    return Q - 1 + (Q - 1) / nv / 2;
}

template <class V, int Q, bool kGain>
void complexWavefront(const float* pairs, const float* gain, float* d, const float* in, float* out,
                      int64_t numIters) {
    using S = Slots<V>;
    constexpr int NV = (Q + S::kCount - 1) / S::kCount;
    constexpr int kOutVector = (Q - 1) % NV, kOutSlot = (Q - 1) / NV;
    constexpr int kLastLag = lastLag<V, Q>();
    const v4f z4 = zero();
    const v4f g = kGain ? splat(*gain) : z4;
    auto input = [&](int64_t i) {
        const v4f x = load2(in + 2 * i);
        return S::spread(kGain ? mul(g, x) : x);
    };
    V a1[NV], a2[NV], c1[NV], c2[NV], d1[NV], d2[NV], o[NV], lag[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        v4f pa1[S::kCount], pc2[S::kCount], pa2[S::kCount], pc1[S::kCount], p1[S::kCount], p2[S::kCount];
        for (int s = 0; s < S::kCount; ++s) {
            const int k = j + NV * s;
            const bool live = k < Q;
            pa1[s] = live ? load2(pairs + 8 * k) : z4;
            pc2[s] = live ? load2(pairs + 8 * k + 2) : z4;
            pa2[s] = live ? load2(pairs + 8 * k + 4) : z4;
            pc1[s] = live ? load2(pairs + 8 * k + 6) : z4;
            p1[s] = live ? loadu(d + 4 * k) : z4;  // (d1, d2); gather takes lanes 0-1
            p2[s] = highHalves(p1[s], p1[s]);
        }
        a1[j] = S::gather(pa1);
        c2[j] = S::gather(pc2);
        a2[j] = S::gather(pa2);
        c1[j] = S::gather(pc1);
        d1[j] = S::gather(p1);
        d2[j] = S::gather(p2);
        o[j] = zero<V>();
        lag[j] = S::lags(j, NV);
    }
    // The last vector's outputs with each group's slots swapped, from the step
    // before (cross1) and the one before that (cross2); only a vector of more
    // than one group uses them.
    V cross1 = zero<V>(), cross2 = cross1;

    // Masked, a slot works only where above > its lag > below.
    auto step = [&](V x, bool masked, float above, float below) {
        V v[NV];
        v[0] = S::feed(x, o[NV - 1], cross2);
#pragma GCC unroll 4
        for (int j = 1; j < NV; ++j) v[j] = o[j - 1];
#pragma GCC unroll 4
        for (int j = 0; j < NV; ++j) {
            const V w = sub(sub(v[j], mul(a1[j], d1[j])), mul(a2[j], d2[j]));
            o[j] = sub(sub(v[j], mul(c2[j], d2[j])), mul(c1[j], d1[j]));
            if (masked) {
                const V m = bitAnd(cmplt(lag[j], splat<V>(above)), cmpgt(lag[j], splat<V>(below)));
                d2[j] = select(m, d1[j], d2[j]);
                d1[j] = select(m, w, d1[j]);
            } else {
                d2[j] = d1[j];
                d1[j] = w;
            }
        }
        if constexpr (S::kGroups > 1) {
            cross2 = cross1;
            cross1 = S::crossing(o[NV - 1]);
        }
    };
    auto storeOut = [&](int64_t i) { S::store(out + 2 * i, o[kOutVector], kOutSlot); };
    // The slot of lag L works at step i when i-n < L <= i; the bounds are
    // clamped to -1 .. kLastLag+1, small whole numbers that floats hold
    // exactly.
    auto maskedStep = [&](int64_t i) {
        const V x = i < numIters ? input(i) : zero<V>();
        const int64_t above = i + 1 < kLastLag + 1 ? i + 1 : kLastLag + 1;
        const int64_t below = i - numIters > -1 ? i - numIters : -1;
        step(x, true, static_cast<float>(above), static_cast<float>(below));
        if (i >= kLastLag) storeOut(i - kLastLag);
    };
    int64_t i = 0;
    for (; i < kLastLag && i < numIters; ++i) maskedStep(i);
    for (; i < numIters; ++i) {
        prefetchAhead(in + 2 * i, out + 2 * (i - kLastLag));
        step(input(i), false, 0.0f, 0.0f);
        storeOut(i - kLastLag);
    }
    for (; i < numIters + kLastLag; ++i) maskedStep(i);
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j)
        for (int s = 0; s < S::kCount; ++s) {
            const int k = j + NV * s;
            if (k >= Q) continue;
            S::storeEntries(d + 4 * k, d1[j], d2[j], s);
        }
}

// ---- the choice of step form ----------------------------------------------------

// The vector a run of Q sections takes its wavefront in.  One or two
// sections fill no more than the low half of a v8f, and the upper half's
// extra lag would only lengthen the fill: a v4f.  From three sections on the
// target's widest: at avx one v8f per four sections beats two v4f (about 10%
// at three and four sections, 30% at seven and eight, on long blocks).
template <int Q>
auto runVector() {
    if constexpr (Q >= 3)
        return Target::Floats{};
    else
        return v4f{};
}
template <int Q>
using RunFloats = decltype(runVector<Q>());

// The shortest block the wavefront in vectors of V takes for a run of Q
// sections.  Its fill and drain cost about 2 lag(Q-1) steps, which the sample
// steps do without; from here on the wavefront is the quicker (measured on
// blocks of 2 to 32 samples at sse2 and avx).  One section: the wavefront's
// step is the sample step without its two shuffles on the path from one w to
// the next, and it has nothing to fill.
template <class V>
constexpr int64_t wavefrontMinBlock(int q) {
    return q <= 1 ? 4 : q == 2 ? 8 : q <= 4 ? 16 : q == 5 || Slots<V>::kCount == 2 ? 24 : 16;
}

template <int Q, bool kGain>
void complexRun(const float* pairs, const float* gain, float* d, const float* in, float* out, int64_t n) {
    using V = RunFloats<Q>;
    if (n < wavefrontMinBlock<V>(Q)) return sampleStepsInRegisters<Q, kGain>(pairs, gain, d, in, out, n);
    complexWavefront<V, Q, kGain>(pairs, gain, d, in, out, n);
}

template <int Q>
void complexRunAt(const float* pairs, const float* gain, float* d, const float* in, float* out, int64_t n,
                  bool first) {
    if (first)
        complexRun<Q, true>(pairs, gain, d, in, out, n);
    else
        complexRun<Q, false>(pairs, gain, d, in, out, n);
}

}  // namespace

template <>
void complexCascadeTableSingleKernelAt<kBuildWidth>(const IirTapState* tapSt, const IirDlyState* dlySt,
                                                    const float* in, float* out, int32_t numIters) {
    if (numIters <= 0) return;
    const float* t = tapSt->taps;
    const int64_t q = tapSt->order / 2;
    const float* pairs = t + bqLayout(q).bqRowPairs;
    float* d = dlySt->dlyl;
    forEachRunOfSections<kMaxRun>(q, [&]<int Q>(int64_t k) {
        complexRunAt<Q>(pairs + 8 * k, t, d + 4 * k, k == 0 ? in : out, out, numIters, k == 0);
    });
}

}  // namespace velkor::iir
