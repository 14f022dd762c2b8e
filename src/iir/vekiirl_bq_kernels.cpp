// SSE cascade kernels (layout IIR_BQ_TABLES): one section, two sections and
// any number of sections.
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
// The AVX build runs five to eight sections as one 256-bit wavefront (see
// cascadeWavefront8) and everything else as the 128-bit build does.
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


#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
#define VELKOR_IIR_WIDE_WAVEFRONT 1
#endif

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
template <KernelWidth Wd>
void cascade1SseKernelAt(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                       int32_t numIters) {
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
                e[p] = set(w0, lane<0>(e[p]), 0.0f, 0.0f);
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

// One to kMaxWavefrontSections sections as a wavefront across the lanes: with
// NV vectors, lane l of vector j holds section j + NV*l, and step t takes
// section k through sample t-k.  A section's delay entries then stay in their
// lane from one sample to the next (no shuffle between a w and the products
// that use it), and a step forms the A, B, w and output of up to four
// section-samples per vector with four multiplications, two additions and two
// subtractions.  The outputs go on to the next sections as they stand, from
// each vector to the next, and only the last vector's move one lane on (the
// input entering lane 0), which takes two shuffles per step.  The path from one
// sample to the next in a section stays one product, one sum and one
// difference long, while the work per section-sample is about half that of
// a vector holding two section-samples (two multiplications, one of them of
// shuffled entries, and an addition for the A and B of two section-samples).
//
// Each lane computes exactly the single step's operations on the same
// values, so the bits do not depend on the schedule.  While the wavefront
// fills (the first Q-1 steps) and drains (the last Q-1), a lane whose
// section has no sample to take keeps its entries: the masked steps select
// the old entries there.  Lanes of section Q or above have zero
// coefficients, feed only such lanes and are never stored.  Step t reads input t before it writes
// output t-Q+1, so outSamps may be inSamps.
//
// `rows` and `d` point at the first section's row and delay entries; the
// gain at `gain` multiplies the input unless kGain is false (a later run of
// sections, whose input is the output of the run before).
template <int Q, bool kGain>
void cascadeWavefront(const float* rows, const float* gain, float* d, const float* in, float* out,
                      int32_t numIters) {
    static_assert(Q >= 1 && Q <= kMaxWavefrontSections);
    constexpr int NV = (Q + 3) / 4;
    constexpr int kOutVector = (Q - 1) % NV, kOutLane = (Q - 1) / NV;
    if (numIters <= 0) return;
    if (numIters <= pairStepsMaxBlock(Q)) return cascadePairSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    if (numIters < wavefrontMinBlock(Q)) return cascadeSingleSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    const v4f z = zero();
    const v4f gv = kGain ? load1(gain) : z;
    auto input = [&](int32_t i) { return kGain ? mul1(load1(in + i), gv) : load1(in + i); };
    v4f a1[NV], a2[NV], c1[NV], c2[NV], d1[NV], d2[NV], o[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        v4f r[4], p[4];
        for (int s = 0; s < 4; ++s) {
            const int k = j + NV * s;
            r[s] = k < Q ? load(rows + 4 * k) : z;
            p[s] = k < Q ? load2(d + 2 * k) : z;
        }
        transpose(r[0], r[1], r[2], r[3]);  // rows (a1', c2, a2', c1) per section
        a1[j] = r[0];
        c2[j] = r[1];
        a2[j] = r[2];
        c1[j] = r[3];
        const v4f lo = lowHalves(p[0], p[1]), hi = lowHalves(p[2], p[3]);
        d1[j] = evenLanes(lo, hi);
        d2[j] = oddLanes(lo, hi);
        o[j] = z;
    }
    // Section index of every lane, for the masks of the filling and draining
    // steps.
    v4i laneSection[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) laneSection[j] = setInt(j, j + NV, j + 2 * NV, j + 3 * NV);

    // One step; `x` holds the run's input (times the gain) in lane 0.  The
    // inputs of vector j > 0 are vector j-1's outputs of the step before, those
    // of vector 0 the last vector's moved one lane on: (x, o0, o1, o2).
    // Masked, a lane works only where active0 > its section > active1.
    auto step = [&](v4f x, bool masked, v4i active0, v4i active1) {
        v4f v[NV];
        v[0] = pick<0, 2, 1, 2>(pick<0, 0, 0, 0>(x, o[NV - 1]), o[NV - 1]);
#pragma GCC unroll 4
        for (int j = 1; j < NV; ++j) v[j] = o[j - 1];
#pragma GCC unroll 4
        for (int j = 0; j < NV; ++j) {
            const v4f sa = add(mul(a1[j], d1[j]), mul(a2[j], d2[j]));
            const v4f sb = add(mul(c1[j], d1[j]), mul(c2[j], d2[j]));
            const v4f w = sub(v[j], sa);
            o[j] = sub(v[j], sb);
            if (masked) {
                const v4f m = asFloat(bitAnd(cmpgtInt(active0, laneSection[j]), cmpgtInt(laneSection[j], active1)));
                d2[j] = select(m, d1[j], d2[j]);
                d1[j] = select(m, w, d1[j]);
            } else {
                d2[j] = d1[j];
                d1[j] = w;
            }
        }
    };
    auto outLane = [&]() { return lane<0>(pick<kOutLane, kOutLane, kOutLane, kOutLane>(o[kOutVector], o[kOutVector])); };
    // The lane of section s works at step i when i-n < s <= i.  The bounds
    // are clamped to -1 .. Q, so that they fit 32 bits for any block length.
    auto maskedStep = [&](int64_t i) {
        const v4f x = i < numIters ? input(static_cast<int32_t>(i)) : z;
        const int64_t above = i + 1 < Q ? i + 1 : Q, below = i - numIters > -1 ? i - numIters : -1;
        step(x, true, splatInt(static_cast<int32_t>(above)), splatInt(static_cast<int32_t>(below)));
        if (i >= Q - 1) storeScalar(out + (i - (Q - 1)), outLane());
    };
    int64_t i = 0;
    for (; i < Q - 1; ++i) maskedStep(i);
    const v4i none = splatInt(0);
    for (; i < numIters; ++i) {
        prefetchAhead(in + i, out + i - (Q - 1));
        step(input(static_cast<int32_t>(i)), false, none, none);
        storeScalar(out + (i - (Q - 1)), outLane());
    }
    for (; i < int64_t{numIters} + Q - 1; ++i) maskedStep(i);
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        const v4f lo = interleaveLo(d1[j], d2[j]), hi = interleaveHi(d1[j], d2[j]);
        if (j < Q) store2(d + 2 * j, lo);
        if (j + NV < Q) store2hi(d + 2 * (j + NV), lo);
        if (j + 2 * NV < Q) store2(d + 2 * (j + 2 * NV), hi);
        if (j + 3 * NV < Q) store2hi(d + 2 * (j + 3 * NV), hi);
    }
}

#if defined(VELKOR_IIR_WIDE_WAVEFRONT)
// Five to eight sections as one 256-bit wavefront: lane l holds section l,
// and a step forms the A, B, w and output of all of them with four
// multiplications, two additions and two subtractions (the 128-bit build
// needs two vectors of four lanes and as many instructions again).
//
// What a step waits for: in every lane the path from one sample to the next
// is still the product, sum and difference of the single step, but the
// inputs now have to cross lanes, and from lane 3 to lane 4 also the two
// halves (an in-half rotation, vperm2f128 and a blend, six cycles or so
// before the subtraction); on every step that would be slower than the
// section's own path.  So the upper half runs one sample further behind:
// section s takes sample t - lag(s) at step t, with lag(s) = s below 4 and
// s + 1 from 4 on.  Section 4 then takes the output section 3 formed two
// steps before, and the crossing has a step of its own to finish in; the
// other lanes take the outputs of the step before, rotated within each half
// (the rotation of step t serves steps t+1 and t+2).
//
// Each lane computes exactly the single step's operations on the same
// values, so the bits do not depend on the schedule.  While the wavefront
// fills and drains (the first and last lag(Q-1) = Q steps) a lane whose
// section has no sample to take keeps its entries; lanes of section Q or
// above have zero coefficients, feed only such lanes and are never stored.
// Step t reads input t before it writes output t-Q, so outSamps may be
// inSamps.
template <int Q, bool kGain>
void cascadeWavefront8(const float* rows, const float* gain, float* d, const float* in, float* out,
                       int32_t numIters) {
    static_assert(Q >= 5 && Q <= kMaxWavefrontSections);
    constexpr int kLastLag = Q;  // lag of section Q-1
    if (numIters <= 0) return;
    if (numIters <= pairStepsMaxBlock(Q)) return cascadePairSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    if (numIters < wavefrontMinBlock(Q)) return cascadeSingleSteps<Q, kGain>(rows, gain, d, in, out, numIters);
    const v4f z4 = zero();
    const v4f gv = kGain ? load1(gain) : z4;
    auto input = [&](int64_t i) {
        const v4f x = kGain ? mul1(load1(in + i), gv) : load1(in + i);
        return combine(x, x);
    };
    v4f r[8], p[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        r[k] = k < Q ? load(rows + 4 * k) : z4;
        p[k] = k < Q ? load2(d + 2 * k) : z4;
    }
    v8f a1 = combine(r[0], r[4]), c2 = combine(r[1], r[5]), a2 = combine(r[2], r[6]), c1 = combine(r[3], r[7]);
    transpose(a1, c2, a2, c1);  // rows (a1', c2, a2', c1) per section
    const v4f lo0 = lowHalves(p[0], p[1]), hi0 = lowHalves(p[2], p[3]);
    const v4f lo1 = lowHalves(p[4], p[5]), hi1 = lowHalves(p[6], p[7]);
    v8f d1 = combine(evenLanes(lo0, hi0), evenLanes(lo1, hi1));
    v8f d2 = combine(oddLanes(lo0, hi0), oddLanes(lo1, hi1));
    const v8f lag = combine(set(0.0f, 1.0f, 2.0f, 3.0f), set(5.0f, 6.0f, 7.0f, 8.0f));

    // rot1 / rot2: the outputs of the step before and of the one before
    // that, each half rotated up one lane (o3 o0 o1 o2 | o7 o4 o5 o6).
    v8f o = zero<v8f>(), rot1 = o, rot2 = o;
    // One step; `x` holds the run's input (times the gain) in lanes 0 and 4.
    // Masked, a lane works only where above > its lag > below.
    auto step = [&](v8f x, bool masked, float above, float below) {
        const v8f v = blend<0x11>(rot1, lowHalvesOf(x, rot2));  // (x o0 o1 o2 | o3' o4 o5 o6)
        const v8f sa = add(mul(a1, d1), mul(a2, d2));
        const v8f sb = add(mul(c1, d1), mul(c2, d2));
        const v8f w = sub(v, sa);
        o = sub(v, sb);
        if (masked) {
            const v8f m = bitAnd(cmplt(lag, splat<v8f>(above)), cmpgt(lag, splat<v8f>(below)));
            d2 = select(m, d1, d2);
            d1 = select(m, w, d1);
        } else {
            d2 = d1;
            d1 = w;
        }
        rot2 = rot1;
        rot1 = pick<3, 0, 1, 2>(o, o);
    };
    auto outLane = [&]() {
        const v4f h = highHalf(o);
        return lane<0>(pick<Q - 5, Q - 5, Q - 5, Q - 5>(h, h));
    };
    // The lane of lag L works at step i when i-n < L <= i; the bounds are
    // clamped to -1 .. kLastLag+1, small whole numbers that floats hold
    // exactly.
    auto maskedStep = [&](int64_t i) {
        const v8f x = i < numIters ? input(i) : zero<v8f>();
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
    const v4f e[4] = {interleaveLo(lowHalf(d1), lowHalf(d2)), interleaveHi(lowHalf(d1), lowHalf(d2)),
                      interleaveLo(highHalf(d1), highHalf(d2)), interleaveHi(highHalf(d1), highHalf(d2))};
#pragma GCC unroll 8
    for (int k = 0; k < Q; ++k) {
        if (k % 2 == 0)
            store2(d + 2 * k, e[k / 2]);
        else
            store2hi(d + 2 * k, e[k / 2]);
    }
}
#endif

}  // namespace

template <KernelWidth Wd>
void cascade2SseKernelAt(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                         int32_t numIters) {
    const float* t = tapSt->taps;
    cascadeWavefront<2, true>(t + bqLayout(2).bqRows, t, dlySt->dlyl, in, out, numIters);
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
#if defined(VELKOR_IIR_WIDE_WAVEFRONT)
    if constexpr (Q >= 5) {
        if (first)
            cascadeWavefront8<Q, true>(rows, gain, d, in, out, n);
        else
            cascadeWavefront8<Q, false>(rows, gain, d, in, out, n);
        return;
    }
#endif
    if (first)
        cascadeWavefront<Q, true>(rows, gain, d, in, out, n);
    else
        cascadeWavefront<Q, false>(rows, gain, d, in, out, n);
}

}  // namespace

template <KernelWidth Wd>
void cascadeAnySseKernelAt(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                           int32_t numIters) {
    const int32_t q = tapSt->order / 2;
    const float* t = tapSt->taps;
    const float* rows = t + bqLayout(q).bqRows;
    float* d = dlySt->dlyl;
    forEachRunOfSections<kMaxWavefrontSections>(q, [&]<int Q>(int64_t k) {
        cascadeRun<Q>(rows + 4 * k, t, d + 2 * k, k == 0 ? in : out, out, numIters, k == 0);
    });
}

template void cascade1SseKernelAt<kBuildWidth>(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
template void cascade2SseKernelAt<kBuildWidth>(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
template void cascadeAnySseKernelAt<kBuildWidth>(const IirTapState*, const IirDlyState*, const float*, float*,
                                                 int32_t);

}  // namespace velkor::iir
