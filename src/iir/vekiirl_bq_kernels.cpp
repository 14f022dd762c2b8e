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
// combinations' w and output.
//
// Two-sample step (inputs x0, x1), step k = -1 .. Q-1 pairs section k of the
// second sample (lanes 0-1) with section k+1 of the first (lanes 2-3): the
// first sample runs one section ahead, its w being the second sample's d1.
//     S_k = (w1_k, out1_k, w0_{k+1}, out0_{k+1})
// Step -1 holds section 0 of the first sample alone, step Q-1 the last section
// of the second sample alone; their empty halves multiply zeros by zeros.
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

// Two floats into lanes 0-1 (lanes 2-3 zero) and out of lanes 0-1 or 2-3.
// These go through the may-alias 64-bit integer moves: a load typed as
// double may be moved by the compiler across float stores to the same delay
// entries.
inline v4f loadPair(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p))); }
inline void storePair(float* p, v4f v) { _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(v)); }
inline void storePairHigh(float* p, v4f v) { storePair(p, _mm_movehl_ps(v, v)); }

template <int L0, int L1, int L2, int L3>
inline v4f pick(v4f a, v4f b) {  // (a[L0], a[L1], b[L2], b[L3])
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(L3, L2, L1, L0));
}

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

// Two sections, unrolled, the four delay entries kept in one register.
void cascade2SseKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                       int32_t numIters) {
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const float* rows = t + bqLayout(2).bqRows;
    const v4f row0 = load(rows), row1 = load(rows + 4), z = zero();
    const CoefPair first = coefPair(z, row0);   // step -1: section 0 of the first sample
    const CoefPair both = coefPair(row0, row1);  // step 0, and the single step
    const CoefPair last = coefPair(row1, z);     // step 1: section 1 of the second sample
    const float g = t[0];
    v4f dv = loadu(d);  // (d1_0, d2_0, d1_1, d2_1)
    int32_t i = 0;
    for (; i + 2 <= numIters; i += 2) {
        prefetchAhead(in + i, out + i);
        const float v0 = g * in[i];
        const float v1 = g * in[i + 1];
        // Step -1: (v1, v1, w0_0, out0_0).
        const v4f e0 = lowHalves(z, dv);
        const v4f sm = sub(set(v1, v1, v0, v0), formAB(first, e0, swapPairs(e0)));
        // Step 0: E = (w0_0, D0, D2, D3).
        const v4f t0 = pick<2, 2, 0, 0>(sm, dv);
        const v4f s0 = sub(pick<1, 1, 3, 3>(sm, sm), formAB(both, pick<0, 2, 2, 3>(t0, dv), pick<2, 0, 3, 2>(t0, dv)));
        // Step 1: E = (w0_1, D2, 0, 0).
        const v4f t1 = pick<2, 2, 2, 2>(s0, dv);
        const v4f s1 = sub(pick<1, 1, 1, 1>(s0, s0), formAB(last, pick<0, 2, 0, 0>(t1, z), pick<2, 0, 0, 0>(t1, z)));
        out[i] = lane3(s0);
        out[i + 1] = lane1(s1);
        // New entries (w1_0, w0_0, w1_1, w0_1).
        dv = pick<0, 2, 0, 2>(pick<0, 0, 2, 2>(s0, sm), pick<0, 0, 2, 2>(s1, s0));
    }
    if (i < numIters) out[i] = singleTwoSections(both, dv, g * in[i]);
    storePair(d, dv);
    storePairHigh(d + 2, dv);
}

// Any number of sections (three or more; fewer work too), the delay line in
// the caller's memory.
void cascadeAnySseKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                         int32_t numIters) {
    const int32_t q = tapSt->order / 2;
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const float* rows = t + bqLayout(q).bqRows;
    const float g = t[0];
    const v4f z = zero();
    int32_t i = 0;
    for (; i + 2 <= numIters; i += 2) {
        prefetchAhead(in + i, out + i);
        const float v0 = g * in[i];
        const float v1 = g * in[i + 1];
        // Step -1.
        v4f pair = loadPair(d);  // old (D[2k+2], D[2k+3]) of the step being formed, here k = -1
        v4f rowNext = load(rows);
        const v4f e0 = lowHalves(z, pair);
        v4f s = sub(set(v1, v1, v0, v0), formAB(coefPair(z, rowNext), e0, swapPairs(e0)));
        float out0 = lane3(s);
        for (int32_t k = 0; k < q; ++k) {
            const v4f rowK = rowNext;
            const v4f prevPair = pair;  // old (D[2k], D[2k+1])
            if (k + 1 < q) {
                pair = loadPair(d + 2 * k + 2);
                rowNext = load(rows + 4 * (k + 1));
            } else {
                pair = z;
                rowNext = z;
            }
            // E = (w0_k, D[2k], D[2k+2], D[2k+3]).
            const v4f tk = pick<2, 2, 0, 0>(s, prevPair);
            const v4f e = pick<0, 2, 0, 1>(tk, pair);
            const v4f es = pick<2, 0, 1, 0>(tk, pair);
            const v4f sk = sub(pick<1, 1, 3, 3>(s, s), formAB(coefPair(rowK, rowNext), e, es));
            // D[2k] = w1_k, D[2k+1] = w0_k; both entries of section k were read.
            store1(d + 2 * k, sk);
            store1(d + 2 * k + 1, _mm_movehl_ps(s, s));
            if (k + 1 < q) out0 = lane3(sk);
            s = sk;
        }
        out[i] = out0;
        out[i + 1] = lane1(s);
    }
    if (i < numIters) {
        float v = g * in[i];
        int32_t k = 0;
        for (; k + 2 <= q; k += 2) {
            v4f e = loadu(d + 2 * k);
            v = singleTwoSections(coefPair(load(rows + 4 * k), load(rows + 4 * k + 4)), e, v);
            storePair(d + 2 * k, e);
            storePairHigh(d + 2 * k + 2, e);
        }
        if (k < q) {
            v4f e = loadPair(d + 2 * k);
            v = singleOneSection(load(rows + 4 * k), e, v);
            storePair(d + 2 * k, e);
        }
        out[i] = v;
    }
}

}  // namespace velkor::iir
