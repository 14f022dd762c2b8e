// Complex-data IIR kernels (module "vekiirl").
//
// Notation: N = the tap state's order, D[k] = complex delay entry k (floats
// 2k, 2k+1), x / y = complex input / output samples.  Arbitrary order: b_k' at
// index k and a_k' at index N+k of the array in use (k >= 1; b0' at 0).
// Biquads: G at index 0, section k's a1' a2' b1' b2' at 4k+1 .. 4k+4.
//
// The double-step kernels hold a complex value as two double lanes, real
// part in lane 0: every operation acts on both parts at once and rounds each
// of them exactly as a scalar double operation would, so the two parts are
// two independent real-data filters.
#include "core/simd.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_tables.h"

namespace velkor::iir {

namespace {

using simd::add;
using simd::load2;
using simd::store2;
using simd::store2hi;
using simd::mul;
using simd::splat;
using simd::sub;
using simd::v2d;
using simd::v4f;
using simd::widenHigh;
using simd::widenLow;

// A complex float is moved with load2 / store2 / store2hi (8 bytes at any
// address, bit patterns untouched).

// One complex float, widened exactly to (re, im) doubles.
inline v2d widen(const float* p) { return widenLow(load2(p)); }
// Both parts rounded once to float, into lanes 0-1.
inline v4f narrow(v2d a) { return simd::narrowLow(a); }
inline void storeNarrow(float* p, v2d a) { store2(p, narrow(a)); }

// ---- arbitrary order, steps in double ----------------------------------------

// Single step of the partial-sum form, both parts:
//   y = b0'x + D[0];  D[k-1] = D[k] + bk'x - ak'y (k = 1..N-1);  D[N-1] = bN'x - aN'y.
// y stays unrounded inside the step; it is rounded only where it is stored.
// The input is read before anything is written, so in place is safe.
inline void arbitrarySingleStepDouble(const float* t, int64_t n, float* d, const float* in, float* out) {
    const v2d x = widen(in);
    const v2d y = add(mul(splat<v2d>(t[0]), x), widen(d));
    storeNarrow(out, y);
    for (int64_t k = 1; k < n; ++k) {
        const v2d r = sub(add(widen(d + 2 * k), mul(splat<v2d>(t[k]), x)), mul(splat<v2d>(t[n + k]), y));
        storeNarrow(d + 2 * (k - 1), r);
    }
    storeNarrow(d + 2 * (n - 1), sub(mul(splat<v2d>(t[n]), x), mul(splat<v2d>(t[2 * n]), y)));
}

}  // namespace

// Order 0: y = b0'x.  The single-precision product equals the double product
// rounded once, so four floats (two samples) go per vector operation.
void complexGainKernel(const IirTapState* tapSt, const IirDlyState*, const float* in, float* out,
                       int32_t numIters) {
    const v4f g = simd::splat(tapSt->taps[0]);
    const int64_t floats = 2 * static_cast<int64_t>(numIters);
    int64_t i = 0;
    for (; i + 4 <= floats; i += 4) simd::storeu(out + i, simd::mul(g, simd::loadu(in + i)));
    if (i < floats) store2(out + i, simd::mul(g, load2(in + i)));
}

// Order 1, one sample per step: y = b0'x + D[0], then D[0] = b1'x - a1'y with
// the unrounded y.  D[0] is rounded to float after every step, as a stored
// delay entry is, and written back once at the end.
void complexFirstOrderKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                             int32_t numIters) {
    if (numIters <= 0) return;
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const v2d b0 = splat<v2d>(t[0]), b1 = splat<v2d>(t[1]), a1 = splat<v2d>(t[2]);
    v4f state = load2(d);
    for (int64_t i = 0; i < numIters; ++i) {
        const v2d x = widen(in + 2 * i);
        const v2d y = add(mul(b0, x), widenLow(state));
        store2(out + 2 * i, narrow(y));
        state = narrow(sub(mul(b1, x), mul(a1, y)));
    }
    store2(d, state);
}

// Order >= 2.  Two-sample step (x0, x1 read before y0, y1 are written):
//   y0 = b0'x0 + D[0]
//   y1 = b0'x1 + b1'x0 - a1'y0 + D[1]
//   D[k-2] = D[k] + b(k-1)'x1 - a(k-1)'y1 + bk'x0 - ak'y0     (k = 2..N-1)
//   D[N-2] = b(N-1)'x1 - a(N-1)'y1 + bN'x0 - aN'y0
//   D[N-1] = bN'x1 - aN'y1
// each sum formed left to right in double, y0 and y1 unrounded within the
// step.  The last sample of an odd block takes the single step.
void complexArbitraryDoubleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                               int32_t numIters) {
    const float* t = tapSt->taps;
    const int64_t n = tapSt->order;
    float* d = dlySt->dlyl;
    const v2d b0 = splat<v2d>(t[0]), b1 = splat<v2d>(t[1]), a1 = splat<v2d>(t[n + 1]);
    const int64_t count = numIters;
    int64_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const float* src = in + 2 * i;
        float* dst = out + 2 * i;
        prefetchAhead(src, dst);
        const v2d x0 = widen(src);
        const v2d x1 = widen(src + 2);
        const v2d y0 = add(mul(b0, x0), widen(d));
        const v2d y1 = add(sub(add(mul(b0, x1), mul(b1, x0)), mul(a1, y0)), widen(d + 2));
        simd::storeu(dst, simd::lowHalves(narrow(y0), narrow(y1)));
        for (int64_t k = 2; k < n; ++k) {
            const v2d bPrev = splat<v2d>(t[k - 1]), aPrev = splat<v2d>(t[n + k - 1]);
            const v2d bk = splat<v2d>(t[k]), ak = splat<v2d>(t[n + k]);
            const v2d r = sub(add(sub(add(widen(d + 2 * k), mul(bPrev, x1)), mul(aPrev, y1)), mul(bk, x0)),
                              mul(ak, y0));
            storeNarrow(d + 2 * (k - 2), r);
        }
        const v2d bPrev = splat<v2d>(t[n - 1]), aPrev = splat<v2d>(t[2 * n - 1]);
        const v2d bn = splat<v2d>(t[n]), an = splat<v2d>(t[2 * n]);
        storeNarrow(d + 2 * (n - 2), sub(add(sub(mul(bPrev, x1), mul(aPrev, y1)), mul(bn, x0)), mul(an, y0)));
        storeNarrow(d + 2 * (n - 1), sub(mul(bn, x1), mul(an, y1)));
    }
    if (i < count) arbitrarySingleStepDouble(t, n, d, in + 2 * i, out + 2 * i);
}

// ---- arbitrary order, table-driven (layout IIR_ARB_TABLES, N >= 3) -----------
//
// Two samples per step in one vector X = (x0 re, x0 im, x1 re, x1 im):
//   T  = b0'X + (D[0], D[1])                    single precision; y0 = T low half
//   y1 = T high half + (b1'x0 - a1'y0)         in double, rounded once
//   V_k = bBroadcast[k-1]*X - aBroadcast[k-1]*Y single precision, Y = (y0, y1)
//   D[k-2] = V_(k-1) high + D[k] + V_k low     in double, rounded once (k = 2..N-1)
//   D[N-2] = V_(N-1) high + V_N low            in double, rounded once
//   D[N-1] = V_N high                          single precision
// D[0] and D[1] of the next step stay in a register between steps (they are
// written back before a single step and at the end), which keeps a 16-byte
// load of two separately stored 8-byte halves off the recurrence.
//
// Single step (last sample of an odd block, or a block of one):
//   y = b0'x + D[0] in double, rounded once;
//   D[k-1] = (bk'x - ak'y) + D[k] for k = 1..N-1, two entries per vector in
//   single precision from the first halves of bBroadcast groups k-1 and k; an
//   odd last entry on its own in double;  D[N-1] = bN'x - aN'y in double.
void complexArbitraryTableSingleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in,
                                       float* out, int32_t numIters) {
    if (numIters <= 0) return;
    const float* t = tapSt->taps;
    const int64_t n = tapSt->order;
    float* d = dlySt->dlyl;
    const ArbLayout lay = arbLayout(n);
    const float* bBroadcast = t + lay.bBroadcast;
    const float* aBroadcast = t + lay.aBroadcast;
    const v4f b0 = simd::splat(t[0]);
    const v2d b1d = splat<v2d>(t[1]), a1d = splat<v2d>(t[n + 1]);
    auto group = [bBroadcast, aBroadcast](int64_t j, v4f x, v4f y) {
        return simd::sub(simd::mul(simd::loadu(bBroadcast + 4 * j), x), simd::mul(simd::loadu(aBroadcast + 4 * j), y));
    };

    const int64_t count = numIters;
    int64_t i = 0;
    if (count >= 2) {
        v4f d01 = simd::loadu(d);
        for (; i + 2 <= count; i += 2) {
            const float* src = in + 2 * i;
            float* dst = out + 2 * i;
            prefetchAhead(src, dst);
            const v4f x = simd::loadu(src);
            const v4f partial = simd::add(simd::mul(b0, x), d01);  // T: y0, then y1's first part
            const v2d y1 = add(widenHigh(partial), sub(mul(b1d, widenLow(x)), mul(a1d, widenLow(partial))));
            const v4f y = simd::lowHalves(partial, narrow(y1));
            simd::storeu(dst, y);

            const v4f v1 = group(0, x, y);
            const v4f v2 = group(1, x, y);
            const v4f v3 = group(2, x, y);
            const v2d new0 = add(add(widenHigh(v1), widen(d + 4)), widenLow(v2));
            v2d new1;
            if (n == 3) {
                new1 = add(widenHigh(v2), widenLow(v3));
                store2hi(d + 4, v3);
            } else {
                new1 = add(add(widenHigh(v2), widen(d + 6)), widenLow(v3));
                v4f prev = v3;
                for (int64_t k = 4; k < n; ++k) {
                    const v4f vk = group(k - 1, x, y);
                    storeNarrow(d + 2 * (k - 2), add(add(widenHigh(prev), widen(d + 2 * k)), widenLow(vk)));
                    prev = vk;
                }
                const v4f vn = group(n - 1, x, y);
                storeNarrow(d + 2 * (n - 2), add(widenHigh(prev), widenLow(vn)));
                store2hi(d + 2 * (n - 1), vn);
            }
            d01 = simd::lowHalves(narrow(new0), narrow(new1));
        }
        simd::storeu(d, d01);
    }
    if (i == count) return;

    const float* src = in + 2 * i;
    const v4f x2 = load2(src);
    const v2d xd = widenLow(x2);
    const v4f y2 = narrow(add(mul(splat<v2d>(t[0]), xd), widen(d)));
    store2(out + 2 * i, y2);
    const v2d yd = widenLow(y2);
    const v4f xTwice = simd::lowHalves(x2, x2);  // (x re, x im, x re, x im)
    const v4f yTwice = simd::lowHalves(y2, y2);
    int64_t k = 1;
    for (; k + 1 < n; k += 2) {
        const v4f b = simd::lowHalves(load2(bBroadcast + 4 * (k - 1)), load2(bBroadcast + 4 * k));
        const v4f a = simd::lowHalves(load2(aBroadcast + 4 * (k - 1)), load2(aBroadcast + 4 * k));
        simd::storeu(d + 2 * (k - 1),
                     simd::add(simd::sub(simd::mul(b, xTwice), simd::mul(a, yTwice)), simd::loadu(d + 2 * k)));
    }
    if (k == n - 1) {
        storeNarrow(d + 2 * (k - 1),
                    add(sub(mul(splat<v2d>(t[k]), xd), mul(splat<v2d>(t[n + k]), yd)), widen(d + 2 * k)));
    }
    storeNarrow(d + 2 * (n - 1), sub(mul(splat<v2d>(t[n]), xd), mul(splat<v2d>(t[2 * n]), yd)));
}

// ---- biquad cascade, steps in double -----------------------------------------
//
// Per section, with d1 = D[2k], d2 = D[2k+1] and v the section's input:
//   w = v - a1'd1 - a2'd2;  output = w + b1'd1 + b2'd2;  D[2k+1] = d1; D[2k] = w.
// v = G x at the input; each section's output is handed to the next one
// unrounded, and only stored values are rounded.  The two-sample step pushes
// both samples through a section before the next section; the first sample's
// unrounded w is the second sample's d1.
void complexCascadeDoubleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                             int32_t numIters) {
    const float* t = tapSt->taps;
    const int64_t q = tapSt->order / 2;
    float* d = dlySt->dlyl;
    const v2d g = splat<v2d>(t[0]);
    const int64_t count = numIters;
    int64_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const float* src = in + 2 * i;
        float* dst = out + 2 * i;
        prefetchAhead(src, dst);
        v2d v0 = mul(g, widen(src));
        v2d v1 = mul(g, widen(src + 2));
        for (int64_t k = 0; k < q; ++k) {
            const float* c = t + 4 * k;
            const v2d a1 = splat<v2d>(c[1]), a2 = splat<v2d>(c[2]), b1 = splat<v2d>(c[3]), b2 = splat<v2d>(c[4]);
            float* e = d + 4 * k;
            const v2d d1 = widen(e), d2 = widen(e + 2);
            const v2d w0 = sub(sub(v0, mul(a1, d1)), mul(a2, d2));
            const v2d o0 = add(add(w0, mul(b1, d1)), mul(b2, d2));
            const v2d w1 = sub(sub(v1, mul(a1, w0)), mul(a2, d1));
            const v2d o1 = add(add(w1, mul(b1, w0)), mul(b2, d1));
            simd::storeu(e, simd::lowHalves(narrow(w1), narrow(w0)));
            v0 = o0;
            v1 = o1;
        }
        simd::storeu(dst, simd::lowHalves(narrow(v0), narrow(v1)));
    }
    if (i == count) return;
    v2d v = mul(g, widen(in + 2 * i));
    for (int64_t k = 0; k < q; ++k) {
        const float* c = t + 4 * k;
        float* e = d + 4 * k;
        const v4f d1f = load2(e);
        const v2d d1 = widenLow(d1f), d2 = widen(e + 2);
        const v2d w = sub(sub(v, mul(splat<v2d>(c[1]), d1)), mul(splat<v2d>(c[2]), d2));
        v = add(add(w, mul(splat<v2d>(c[3]), d1)), mul(splat<v2d>(c[4]), d2));
        simd::storeu(e, simd::lowHalves(narrow(w), d1f));
    }
    store2(out + 2 * i, narrow(v));
}

// The table-driven biquad cascade (layout IIR_BQ_TABLES) is built once per
// target: vekiirl_complex_bq_kernels.cpp.

}  // namespace velkor::iir
