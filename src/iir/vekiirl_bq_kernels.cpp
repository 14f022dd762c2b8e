// SSE cascade kernels (layout IIR_BQ_TABLES): one section, two sections and
// any number of sections.
//
// Per section, with d1 = D[2k] and d2 = D[2k+1] (w one and two samples back)
// and v the section's input:
//     A = a1' d1 + a2' d2              B = (a1'-b1') d1 + (a2'-b2') d2
//     w = v - A                        output = v - B
//     D[2k+1] = d1,  D[2k] = w
// A and B depend on the delay entries only.  A bqRows row holds
// (a1', a2'-b2', a2', a1'-b1'); two rows, split into their low and high
// halves,
//     CL = (a1'_j, c2_j, a1'_m, c2_m)     CH = (a2'_j, c1_j, a2'_m, c1_m)
// multiply the delay entries of two section-sample combinations j, m and the
// same entries swapped within their pair:
//     E  = (d1_j, d2_j, d1_m, d2_m)      E' = (d2_j, d1_j, d2_m, d1_m)
//     CL*E + CH*E' = (A_j, B_j, A_m, B_m)
// and one subtraction (v_j, v_j, v_m, v_m) - (A_j, B_j, A_m, B_m) gives both
// combinations' w and output.  Where d1_j is the w the first sample has just
// formed, its two products are kept off the rest of the sum: CL*E + CH*E' is
// formed with d1_j = 0 and (a1'_j d1_j, c1_j d1_j) added last.  Addition
// being commutative, A and B come out the same (up to the sign of a zero),
// and the path from one sample to the next in a section is one product, one
// sum and one difference long.
//
// Two-sample step (inputs x0, x1): the first sample runs ahead of the second
// through the sections, its w being the second sample's d1, and each vector
// step pairs a section of the second sample (lanes 0-1) with one further on
// for the first (lanes 2-3).  The two-section kernel pairs section k of the
// second sample with section k+1 of the first, step k = -1 .. 1:
//     S_k = (w1_k, out1_k, w0_{k+1}, out0_{k+1})
// The kernel for more sections lets the first sample run two sections ahead,
// step k = -2 .. Q-1:
//     S_k = (w1_k, out1_k, w0_{k+2}, out0_{k+2})
// so that the d1 a step needs was formed two steps before, not in the step
// just before: consecutive steps then depend on each other only through one
// subtraction (measured: about a sixth less time for eight sections with the
// delay line in memory).
// (Each lane computes the same operations on the same values in either
// arrangement; only the schedule differs.)  The first steps hold sections of
// the first sample alone, the last ones sections of the second sample alone;
// their empty halves multiply zeros by zeros.
// A single step forms A and B of two sections at once from their old entries
// and then subtracts section by section.
//
// All arithmetic is single precision, except the two-sample steps of the
// one-section kernel, which are x87-style (double inside the step).  Every
// step reads its inputs before it writes, so outSamps may be inSamps.  The
// sample arrays and the delay line are read and written in 4- and 8-byte
// pieces; only the library's tables are loaded 16 bytes at a time.
#include "core/simd.h"
#include "iir/iir_tables.h"
#include "iir/iirl_kernels.h"

namespace velkor::iir {

namespace {

using namespace velkor::simd;

inline float lane1(v4f a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1))); }
inline float lane2(v4f a) { return _mm_cvtss_f32(_mm_movehl_ps(a, a)); }
inline float lane3(v4f a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3))); }

struct CoefPair {
    v4f lo, hi;  // CL, CH of two rows
};

inline CoefPair coefPair(v4f rowJ, v4f rowM) { return {lowHalves(rowJ, rowM), highHalves(rowJ, rowM)}; }

// (A_j, B_j, A_m, B_m) for entries e = (d1_j, d2_j, d1_m, d2_m).
inline v4f formAB(const CoefPair& c, v4f e, v4f eSwapped) { return add(mul(c.lo, e), mul(c.hi, eSwapped)); }

inline void prefetchAhead(const float* in, const float* out) {
    prefetchNta(in + 8);
    prefetchNta(out + 8);
}

// Single step through sections k, k+1 whose entries are e = D[2k .. 2k+3]:
// returns the output of section k+1; `e` becomes the new entries.
inline float singleTwoSections(const CoefPair& c, v4f& e, float v) {
    const v4f ab = formAB(c, e, swapPairs(e));
    const float w0 = v - lane0(ab);
    const float o0 = v - lane1(ab);
    const float w1 = o0 - lane2(ab);
    const float o1 = o0 - lane3(ab);
    e = set(w0, lane0(e), w1, lane2(e));
    return o1;
}

// Single step through one section with entries (d1, d2) in lanes 0-1 of e.
inline float singleOneSection(v4f row, v4f& e, float v) {
    const v4f m = mul(row, pick<0, 1, 1, 0>(e, e));  // (a1 d1, c2 d2, a2 d2, c1 d1)
    const v4f ab = add(m, highHalves(m, m));         // (A, B, ., .)
    const float w = v - lane0(ab);
    const float o = v - lane1(ab);
    e = set(w, lane0(e), 0.0f, 0.0f);
    return o;
}

}  // namespace

// One section: two-sample steps in double, the vector form for A and B of the
// single step.
void cascade1SseKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                       int32_t numIters) {
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const double g = t[0], a1 = t[1], a2 = t[2], b1 = t[3], b2 = t[4];
    float d1 = d[0], d2 = d[1];
    int32_t i = 0;
    for (; i + 2 <= numIters; i += 2) {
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
    if (i < numIters) {
        const v4f row = load(t + bqLayout(1).bqRows);
        v4f e = set(d1, d2, 0.0f, 0.0f);
        const float v = t[0] * in[i];
        out[i] = singleOneSection(row, e, v);
        d1 = lane0(e);
        d2 = lane1(e);
    }
    d[0] = d1;
    d[1] = d2;
}

constexpr int32_t kMaxWavefrontSections = 8;

// Two to kMaxWavefrontSections sections as a wavefront across the lanes: lane
// s of vector j holds section 4j+s, and step t takes section 4j+s through
// sample t-4j-s.  A section's delay entries then stay in their lane from one
// sample to the next (no shuffle between a w and the products that use it),
// and a step forms the A, B, w and output of up to four section-samples with
// four multiplications, two additions and two subtractions; the only moves
// are the outputs handed one lane on to the next section.  The path from one
// sample to the next in a section stays one product, one sum and one
// difference long, while the work per section-sample is about half that of
// the paired steps.
//
// Each lane computes exactly the single step's operations on the same
// values, so the bits do not depend on the schedule.  While the wavefront
// fills (the first Q-1 steps) and drains (the last Q-1), a lane whose
// section has no sample to take keeps its entries: the masked steps select
// the old entries there.  Lanes above the last section have zero
// coefficients and are never stored.  Step t reads input t before it writes
// output t-Q+1, so outSamps may be inSamps.
template <int Q>
void cascadeWavefront(const float* t, float* d, const float* in, float* out, int32_t numIters) {
    static_assert(Q >= 2 && Q <= kMaxWavefrontSections);
    constexpr int NV = (Q + 3) / 4;
    constexpr int kOutLane = (Q - 1) % 4;
    if (numIters <= 0) return;
    const float* rows = t + bqLayout(Q).bqRows;
    const v4f z = zero();
    const v4f gv = load1(t);
    v4f a1[NV], a2[NV], c1[NV], c2[NV], d1[NV], d2[NV], o[NV];
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        v4f r[4], p[4];
        for (int s = 0; s < 4; ++s) {
            const int k = 4 * j + s;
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
    for (int j = 0; j < NV; ++j) laneSection[j] = setInt(4 * j, 4 * j + 1, 4 * j + 2, 4 * j + 3);

    // One step; `x` holds g*input in lane 0.  Inputs of every vector are the
    // outputs of the step before, moved one lane on: (prev3 or x, o0, o1, o2).
    // Masked, a lane works only where active0 > its section > active1.
    auto step = [&](v4f x, bool masked, v4i active0, v4i active1) {
        v4f v[NV];
        v[0] = pick<0, 2, 1, 2>(pick<0, 0, 0, 0>(x, o[0]), o[0]);
#pragma GCC unroll 4
        for (int j = 1; j < NV; ++j) v[j] = pick<0, 2, 1, 2>(pick<3, 3, 0, 0>(o[j - 1], o[j]), o[j]);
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
    auto outLane = [&]() { return lane0(pick<kOutLane, kOutLane, kOutLane, kOutLane>(o[NV - 1], o[NV - 1])); };
    // Lane of section s active at step i when i-n < s <= i.
    auto maskedStep = [&](int32_t i) {
        const v4f x = i < numIters ? mul1(load1(in + i), gv) : z;
        step(x, true, splatInt(i + 1), splatInt(i - numIters));
        if (i >= Q - 1) storeScalar(out + (i - (Q - 1)), outLane());
    };
    int32_t i = 0;
    for (; i < Q - 1; ++i) maskedStep(i);
    const v4i none = _mm_setzero_si128();
    for (; i < numIters; ++i) {
        prefetchAhead(in + i, out + i - (Q - 1));
        step(mul1(load1(in + i), gv), false, none, none);
        storeScalar(out + (i - (Q - 1)), outLane());
    }
    for (; i < numIters + Q - 1; ++i) maskedStep(i);
#pragma GCC unroll 4
    for (int j = 0; j < NV; ++j) {
        const v4f lo = interleaveLo(d1[j], d2[j]), hi = interleaveHi(d1[j], d2[j]);
        if (4 * j + 0 < Q) store2(d + 8 * j, lo);
        if (4 * j + 1 < Q) store2hi(d + 8 * j + 2, lo);
        if (4 * j + 2 < Q) store2(d + 8 * j + 4, hi);
        if (4 * j + 3 < Q) store2hi(d + 8 * j + 6, hi);
    }
}

void cascade2SseKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                       int32_t numIters) {
    cascadeWavefront<2>(tapSt->taps, dlySt->dlyl, in, out, numIters);
}

// Any number of sections (three or more; fewer work too), the delay line in
// the caller's memory.  The coefficient vectors of the steps are formed once
// per call into an aligned scratch area of the kernel's own (for up to
// kScratchSteps sections; beyond that they are formed as the steps go).
constexpr int32_t kScratchSteps = 64;

void cascadeAnySseKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                         int32_t numIters) {
    const int32_t q = tapSt->order / 2;
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    switch (q) {
        case 3: return cascadeWavefront<3>(t, d, in, out, numIters);
        case 4: return cascadeWavefront<4>(t, d, in, out, numIters);
        case 5: return cascadeWavefront<5>(t, d, in, out, numIters);
        case 6: return cascadeWavefront<6>(t, d, in, out, numIters);
        case 7: return cascadeWavefront<7>(t, d, in, out, numIters);
        case 8: return cascadeWavefront<8>(t, d, in, out, numIters);
        default: break;
    }
    const float* rows = t + bqLayout(q).bqRows;
    const float g = t[0];
    const v4f z = zero();
    auto rowOf = [&](int32_t k) { return k < q ? load(rows + 4 * k) : z; };
    // Step k pairs section k (second sample) with section k+2 (first sample).
    auto stepCoefs = [&](int32_t k) { return coefPair(rowOf(k), rowOf(k + 2)); };
    alignas(16) CoefPair scratch[kScratchSteps];
    const int32_t stored = q < kScratchSteps ? q : kScratchSteps;
    for (int32_t k = 0; k < stored; ++k) scratch[k] = stepCoefs(k);
    const CoefPair lead0 = coefPair(z, rowOf(0)), lead1 = coefPair(z, rowOf(1));

    int32_t i = 0;
    for (; i + 2 <= numIters; i += 2) {
        prefetchAhead(in + i, out + i);
        const float v0 = g * in[i];
        const float v1 = g * in[i + 1];
        // Steps -2 and -1: sections 0 and 1 of the first sample alone.
        const v4f pair0 = load2(d);
        const v4f e0 = lowHalves(z, pair0);
        const v4f sm2 = sub(set(v1, v1, v0, v0), formAB(lead0, e0, swapPairs(e0)));
        v4f pair1 = z, sm1 = sm2;
        if (q >= 2) {
            pair1 = load2(d + 2);
            const v4f e1 = lowHalves(z, pair1);
            sm1 = sub(pick<1, 1, 3, 3>(sm2, sm2), formAB(lead1, e1, swapPairs(e1)));
        }
        float out0 = q == 1 ? lane3(sm2) : lane3(sm1);
        // S_{k-2}, S_{k-1} and the old entries loaded two steps and one step back.
        v4f sPrev2 = sm2, sPrev = sm1, pairPrev2 = pair0, pairPrev = pair1;
        auto step = [&](int32_t k, v4f pair) {
            const CoefPair c = k < kScratchSteps ? scratch[k] : stepCoefs(k);
            // E = (w0_k, D[2k], D[2k+4], D[2k+5]).
            const v4f tk = pick<2, 2, 0, 0>(sPrev2, pairPrev2);
            const v4f sk = sub(pick<1, 1, 3, 3>(sPrev, sPrev), formAB(c, pick<0, 2, 0, 1>(tk, pair), pick<2, 0, 1, 0>(tk, pair)));
            // D[2k] = w1_k, D[2k+1] = w0_k, as one 8-byte store: the next
            // pair of samples loads the two together, and a load that spans
            // two separate stores waits for both to reach the cache.
            store2(d + 2 * k, _mm_unpacklo_ps(sk, _mm_movehl_ps(sPrev2, sPrev2)));
            sPrev2 = sPrev;
            sPrev = sk;
            pairPrev2 = pairPrev;
            pairPrev = pair;
        };
        int32_t k = 0;
        for (; k + 2 < q; ++k) {
            step(k, load2(d + 2 * k + 4));
            if (k + 3 == q) out0 = lane3(sPrev);
        }
        for (; k < q; ++k) step(k, z);  // the last two sections of the second sample alone
        out[i] = out0;
        out[i + 1] = lane1(sPrev);
    }
    if (i < numIters) {
        float v = g * in[i];
        int32_t k = 0;
        for (; k + 2 <= q; k += 2) {
            v4f e = loadu(d + 2 * k);
            v = singleTwoSections(coefPair(load(rows + 4 * k), load(rows + 4 * k + 4)), e, v);
            store2(d + 2 * k, e);
            store2hi(d + 2 * k + 2, e);
        }
        if (k < q) {
            v4f e = load2(d + 2 * k);
            v = singleOneSection(load(rows + 4 * k), e, v);
            store2(d + 2 * k, e);
        }
        out[i] = v;
    }
}

}  // namespace velkor::iir
