// Table-driven single-precision arbitrary-order kernels (layout
// IIR_ARB_TABLES): order 3, order 4 and any order from 5 on, all in single
// precision.
//
// Partial-sum form (D[0] is the part of the next output already summed):
//     y = b0' x + D[0];   D[k-1] = D[k] + bk' x - ak' y;   D[N-1] = bN' x - aN' y
//
// Four-sample block step, X = (x0, x1, x2, x3), Y = (y0, y1, y2, y3).  With
// one bBroadcast and one aBroadcast group per coefficient,
//     Pb_m = bm'·X,   P_m = Pb_m - am'·Y          (m = 1 .. N; zero for m > N)
// lane j of P_m belongs to the entry m-4+j of the delay line moved on by
// four.  The outputs come first, one after another:
//     F  = b0'·X + (0, Pb1_0, Pb1_1, Pb1_2) + (0, 0, Pb2_0, Pb2_1) + (0, 0, 0, Pb3_0) + D[0..3]
//     y0 = F0
//     y1 = F1 - a1' y0
//     y2 = (F2 - a2' y0) - a1' y1
//     y3 = ((F3 - a3' y0) - a2' y1) - a1' y2
// then the line moves on four places, a group of four entries at a time:
//     D'[i .. i+3] = D[i+4 .. i+7] + P_{i+4} + R(P_{i+1}, P_{i+5}) + R(P_{i+2}, P_{i+6}) + R(P_{i+3}, P_{i+7})
// where R(P_{i+s}, P_{i+4+s}) takes the last s lanes of the first and the
// first 4-s lanes of the second (entries at N or above count as zero).
//
// The single steps after the last block move the line four entries at a
// time with bPadded and aPadded (b1' .. bN', zero-padded to a whole group):
//     D'[j .. j+3] = (D[j+1 .. j+4] + bPadded[j .. j+3]·x) - aPadded[j .. j+3]·y
// and the rest of a group in twos and ones.
//
// Each step reads its inputs before it writes an output, so outSamps may be
// inSamps.  Samples and the delay line are moved in 4- and 8-byte pieces
// (or whole unaligned groups); only the tables are read 16 bytes at a time.
#include <cstddef>

#include "core/simd.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_tables.h"

namespace velkor::iir {

namespace {

using namespace velkor::simd;

// The last s lanes of a, then the first 4-s lanes of b.
inline v4f join1(v4f a, v4f b) { return pick<0, 2, 1, 2>(pick<3, 3, 0, 0>(a, b), b); }  // (a3, b0, b1, b2)
inline v4f join2(v4f a, v4f b) { return pick<2, 3, 0, 1>(a, b); }                      // (a2, a3, b0, b1)
inline v4f join3(v4f a, v4f b) { return pick<1, 2, 0, 2>(a, pick<3, 3, 0, 0>(a, b)); }  // (a1, a2, a3, b0)

// Up to four floats of the caller's memory; missing lanes are zero.
inline v4f loadPart(const float* p, int64_t n) {
    if (n >= 4) return loadu(p);
    if (n == 3) return lowHalves(load2(p), load1(p + 2));
    if (n == 2) return load2(p);
    if (n == 1) return load1(p);
    return zero();
}
inline void storePart(float* p, v4f v, int64_t n) {
    if (n >= 4) {
        storeu(p, v);
    } else if (n == 3) {
        store2(p, v);
        store1(p + 2, highHalves(v, v));
    } else if (n == 2) {
        store2(p, v);
    } else if (n == 1) {
        store1(p, v);
    }
}

struct ArbTables {
    const float* bBroadcast;
    const float* aBroadcast;
    const float* bPadded;
    const float* aPadded;
    float b0, a1, a2, a3;
};

inline ArbTables tablesOf(const IirTapState* tapSt) {
    const float* t = tapSt->taps;
    const int64_t n = tapSt->order;
    const ArbLayout lay = arbLayout(n);
    return {t + lay.bBroadcast, t + lay.aBroadcast, t + lay.bPadded, t + lay.aPadded,
            t[0],                t[n + 1],          t[n + 2],         t[n + 3]};
}

inline v4f bGroup(const ArbTables& c, int64_t m) { return load(c.bBroadcast + 4 * (m - 1)); }
inline v4f aGroup(const ArbTables& c, int64_t m) { return load(c.aBroadcast + 4 * (m - 1)); }

// The outputs of a block step from F (see above).
inline v4f blockOutputs(const ArbTables& c, v4f f) {
    const float y0 = lane<0>(f);
    const float y1 = lane<1>(f) - c.a1 * y0;
    const float y2 = (lane<2>(f) - c.a2 * y0) - c.a1 * y1;
    const float y3 = ((lane<3>(f) - c.a3 * y0) - c.a2 * y1) - c.a1 * y2;
    return set(y0, y1, y2, y3);
}

inline v4f formF(const ArbTables& c, v4f x, v4f pb1, v4f pb2, v4f pb3, v4f dLow) {
    v4f f = mul(splat(c.b0), x);
    f = add(f, lanesUp<1>(pb1));
    f = add(f, lanesUp<2>(pb2));
    f = add(f, lanesUp<3>(pb3));
    return add(f, dLow);
}

// Single steps for any order n >= 3 on the delay line in memory.
void singleSteps(const ArbTables& c, int64_t n, float* d, const float* in, float* out, int32_t count) {
    for (int32_t s = 0; s < count; ++s) {
        const float x = in[s];
        const float y = c.b0 * x + d[0];
        const v4f xv = splat(x), yv = splat(y);
        // Entry j takes D[j+1] (zero for j = N-1).
        for (int64_t j = 0; j < n; j += 4) {
            const v4f next = loadPart(d + j + 1, n - 1 - j);
            const v4f nd = sub(add(next, mul(load(c.bPadded + j), xv)), mul(load(c.aPadded + j), yv));
            storePart(d + j, nd, n - j);
        }
        out[s] = y;
    }
}

// Orders 3 and 4: the whole line in one register.  For order 3 lane 3 is
// zero throughout, since nothing from a fourth coefficient is added to it.
template <int N>
void arbSmallOrder(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                   int32_t numIters) {
    static_assert(N == 3 || N == 4);
    const ArbTables c = tablesOf(tapSt);
    float* d = dlySt->dlyl;
    const v4f bb1 = bGroup(c, 1), bb2 = bGroup(c, 2), bb3 = bGroup(c, 3);
    const v4f ab1 = aGroup(c, 1), ab2 = aGroup(c, 2), ab3 = aGroup(c, 3);
    const v4f bb4 = N == 4 ? bGroup(c, 4) : zero(), ab4 = N == 4 ? aGroup(c, 4) : zero();
    v4f dv = loadPart(d, N);
    const ptrdiff_t count = numIters;  // as in the double-step kernels: i + 4 at INT32_MAX
    ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        prefetchAhead(in + i, out + i);
        const v4f x = loadu(in + i);
        const v4f pb1 = mul(bb1, x), pb2 = mul(bb2, x), pb3 = mul(bb3, x);
        const v4f y = blockOutputs(c, formF(c, x, pb1, pb2, pb3, dv));
        storeu(out + i, y);
        const v4f p1 = sub(pb1, mul(ab1, y)), p2 = sub(pb2, mul(ab2, y)), p3 = sub(pb3, mul(ab3, y));
        const v4f low = add(lanesDown<3>(p1), lanesDown<2>(p2));
        if constexpr (N == 4) {
            const v4f p4 = sub(mul(bb4, x), mul(ab4, y));
            dv = add(add(p4, lanesDown<1>(p3)), low);
        } else {
            dv = add(lanesDown<1>(p3), low);
        }
    }
    if (i < count) {
        // One group covers the whole line: D'[j] = (D[j+1] + b(j+1)' x) - a(j+1)' y.
        // (For order 3 the unused lane 3 is not stored, and no block step of
        // this call follows to read it.)
        const v4f bp = load(c.bPadded), ap = load(c.aPadded);
        for (; i < count; ++i) {
            const float x = in[i];
            const float y = c.b0 * x + lane<0>(dv);
            dv = sub(add(lanesDown<1>(dv), mul(bp, splat(x))), mul(ap, splat(y)));
            out[i] = y;
        }
    }
    storePart(d, dv, N);
}

}  // namespace

void arbOrder3TableSingleKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    arbSmallOrder<3>(t, d, in, out, n);
}

void arbOrder4TableSingleKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    arbSmallOrder<4>(t, d, in, out, n);
}

// Orders from 5 on.  D[0 .. 3] stay in a register through the block steps;
// the rest of the line is moved on in memory, group by group, each group
// read (as the "next" entries of the group before) before it is rewritten.
void arbAnyOrderTableSingleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                                  int32_t numIters) {
    const int64_t n = tapSt->order;
    const ArbTables c = tablesOf(tapSt);
    float* d = dlySt->dlyl;
    const v4f z = zero();
    const v4f bb1 = bGroup(c, 1), bb2 = bGroup(c, 2), bb3 = bGroup(c, 3);
    const v4f ab1 = aGroup(c, 1), ab2 = aGroup(c, 2), ab3 = aGroup(c, 3);
    v4f dLow = loadu(d);
    const ptrdiff_t count = numIters;  // as in the double-step kernels: i + 4 at INT32_MAX
    ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        prefetchAhead(in + i, out + i);
        const v4f x = loadu(in + i);
        const v4f pb1 = mul(bb1, x), pb2 = mul(bb2, x), pb3 = mul(bb3, x);
        const v4f y = blockOutputs(c, formF(c, x, pb1, pb2, pb3, dLow));
        storeu(out + i, y);
        auto p = [&](int64_t m) { return m <= n ? sub(mul(bGroup(c, m), x), mul(aGroup(c, m), y)) : z; };
        v4f p1 = sub(pb1, mul(ab1, y)), p2 = sub(pb2, mul(ab2, y)), p3 = sub(pb3, mul(ab3, y));
        for (int64_t g = 0; g < n; g += 4) {
            const v4f p4 = p(g + 4), p5 = p(g + 5), p6 = p(g + 6), p7 = p(g + 7);
            const v4f next = loadPart(d + g + 4, n - g - 4);
            const v4f nd = add(add(add(next, p4), join1(p1, p5)), add(join2(p2, p6), join3(p3, p7)));
            if (g == 0)
                dLow = nd;
            else
                storePart(d + g, nd, n - g);
            p1 = p5;
            p2 = p6;
            p3 = p7;
        }
    }
    storeu(d, dLow);
    if (i < count) singleSteps(c, n, d, in + i, out + i, static_cast<int32_t>(count - i));
}

}  // namespace velkor::iir
