// The real-data kernels whose steps are carried in double: the gain loop, the
// first-order loop, the arbitrary-order path and the cascade path.
//
// They read only the normalised coefficients at the start of the array in
// use.  Inside a step every value is carried in double, in SSE2 double
// arithmetic (the same results as the x87 unit at its usual 53-bit precision
// control); each output sample and each delay entry is rounded to float
// once, when it is stored.  Every step reads all of its inputs before it
// writes an output, so outSamps may be inSamps.  Sample and section indices
// have the width of the address space (ptrdiff_t): in a 64-bit build the
// bound i + 2 of a two-sample step passes INT32_MAX at a block of INT32_MAX
// samples; a 32-bit address space holds no block that long, and there a
// 32-bit index, which takes no register pair, serves.
#include <cstddef>

#include "iir/vekiirl_kernels.h"

namespace velkor::iir {

namespace {

inline double dbl(float x) { return static_cast<double>(x); }
inline float flt(double x) { return static_cast<float>(x); }

}  // namespace

// y = b0' x.  A float product is the correctly rounded exact product, as the
// double product rounded on store is.
void gainKernel(const IirTapState* tapSt, const IirDlyState*, const float* in, float* out, int32_t numIters) {
    const float b0 = tapSt->taps[0];
    const ptrdiff_t count = numIters;
    ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        prefetchAhead(in + i, out + i);
        const float x0 = in[i], x1 = in[i + 1];
        out[i] = b0 * x0;
        out[i + 1] = b0 * x1;
    }
    if (i < count) out[i] = b0 * in[i];
}

// y = b0' x + D[0];  D[0] = b1' x - a1' y.
void firstOrderKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                      int32_t numIters) {
    const float* t = tapSt->taps;
    const double b0 = t[0], b1 = t[1], a1 = t[2];
    float d = dlySt->dlyl[0];
    for (int32_t i = 0; i < numIters; ++i) {
        const double x = in[i];
        const double y = b0 * x + dbl(d);
        d = flt(b1 * x - a1 * y);
        out[i] = flt(y);
    }
    dlySt->dlyl[0] = d;
}

// Partial-sum form, order N >= 2 (b_k' at k, a_k' at N+k):
//   single step   y = b0' x + D[0]
//                 D[k-1] = D[k] + bk' x - ak' y        k = 1 .. N-1
//                 D[N-1] = bN' x - aN' y
//   two samples   y0 = b0' x0 + D[0]
//                 y1 = b0' x1 + b1' x0 - a1' y0 + D[1]
//                 D[k-2] = D[k] + b(k-1)' x1 - a(k-1)' y1 + bk' x0 - ak' y0   k = 2 .. N-1
//                 D[N-2] = b(N-1)' x1 - a(N-1)' y1 + bN' x0 - aN' y0
//                 D[N-1] = bN' x1 - aN' y1
// y0 reaches the second sample unrounded.
namespace {

// Order 2 on its own: the two delay entries and the five coefficients stay
// in registers for the whole block (the general loop must reload them after
// every output store, which the compiler cannot prove apart from them).
void arbitraryDoubleOrder2(const float* t, float* d, const float* in, float* out, int32_t numIters) {
    const double b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[3], a2 = t[4];
    float d0 = d[0], d1 = d[1];
    const ptrdiff_t count = numIters;
    ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        prefetchAhead(in + i, out + i);
        const double x0 = in[i], x1 = in[i + 1];
        const double y0 = b0 * x0 + dbl(d0);
        const double y1 = ((b0 * x1 + b1 * x0) - a1 * y0) + dbl(d1);
        d0 = flt(((b1 * x1 - a1 * y1) + b2 * x0) - a2 * y0);
        d1 = flt(b2 * x1 - a2 * y1);
        out[i] = flt(y0);
        out[i + 1] = flt(y1);
    }
    if (i < count) {
        const double x = in[i];
        const double y = b0 * x + dbl(d0);
        d0 = flt((dbl(d1) + b1 * x) - a1 * y);
        d1 = flt(b2 * x - a2 * y);
        out[i] = flt(y);
    }
    d[0] = d0;
    d[1] = d1;
}

}  // namespace

void arbitraryDoubleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                        int32_t numIters) {
    const int32_t n = tapSt->order;
    if (n == 2) return arbitraryDoubleOrder2(tapSt->taps, dlySt->dlyl, in, out, numIters);
    const float* b = tapSt->taps;
    const float* a = tapSt->taps + n;  // a[k] = ak'
    float* d = dlySt->dlyl;
    const double b0 = b[0];
    const ptrdiff_t count = numIters;
    ptrdiff_t i = 0;
    if (count >= 2) {
        const double b1 = b[1], a1 = a[1];
        for (; i + 2 <= count; i += 2) {
            prefetchAhead(in + i, out + i);
            const double x0 = in[i], x1 = in[i + 1];
            const double y0 = b0 * x0 + dbl(d[0]);
            const double y1 = ((b0 * x1 + b1 * x0) - a1 * y0) + dbl(d[1]);
            int32_t k = 2;
            for (; k < n; ++k)
                d[k - 2] = flt((((dbl(d[k]) + dbl(b[k - 1]) * x1) - dbl(a[k - 1]) * y1) + dbl(b[k]) * x0) -
                               dbl(a[k]) * y0);
            d[n - 2] = flt(((dbl(b[n - 1]) * x1 - dbl(a[n - 1]) * y1) + dbl(b[n]) * x0) - dbl(a[n]) * y0);
            d[n - 1] = flt(dbl(b[n]) * x1 - dbl(a[n]) * y1);
            out[i] = flt(y0);
            out[i + 1] = flt(y1);
        }
    }
    if (i < count) {
        const double x = in[i];
        const double y = b0 * x + dbl(d[0]);
        for (int32_t k = 1; k < n; ++k) d[k - 1] = flt((dbl(d[k]) + dbl(b[k]) * x) - dbl(a[k]) * y);
        d[n - 1] = flt(dbl(b[n]) * x - dbl(a[n]) * y);
        out[i] = flt(y);
    }
}

// Biquad cascade, Q = order / 2 sections, G at 0 and a1' a2' b1' b2' of
// section k at 4k+1 .. 4k+4; D[2k] = w one sample back, D[2k+1] two back.
//   v = G x;  per section:  w = v - a1' d1 - a2' d2;  v = w + b1' d1 + b2' d2;
//                           D[2k+1] = d1;  D[2k] = w
// A two-sample step takes both samples through a section before the next
// one; the first sample's w is the second sample's d1 and reaches it
// unrounded, as do the section outputs handed to the next section.
void cascadeDoubleKernel(const IirTapState* tapSt, const IirDlyState* dlySt, const float* in, float* out,
                      int32_t numIters) {
    // Section k's coefficients start at 4k + 1, and q reaches INT32_MAX / 2.
    const ptrdiff_t q = tapSt->order / 2;
    const float* t = tapSt->taps;
    float* d = dlySt->dlyl;
    const double g = t[0];
    const ptrdiff_t count = numIters;
    ptrdiff_t i = 0;
    for (; i + 2 <= count; i += 2) {
        prefetchAhead(in + i, out + i);
        double v0 = g * dbl(in[i]);
        double v1 = g * dbl(in[i + 1]);
        for (ptrdiff_t k = 0; k < q; ++k) {
            const float* c = t + 4 * k;
            const double a1 = c[1], a2 = c[2], b1 = c[3], b2 = c[4];
            const double d1 = d[2 * k], d2 = d[2 * k + 1];
            const double w0 = (v0 - a1 * d1) - a2 * d2;
            v0 = (w0 + b1 * d1) + b2 * d2;
            const double w1 = (v1 - a1 * w0) - a2 * d1;
            v1 = (w1 + b1 * w0) + b2 * d1;
            d[2 * k] = flt(w1);
            d[2 * k + 1] = flt(w0);
        }
        out[i] = flt(v0);
        out[i + 1] = flt(v1);
    }
    if (i < count) {
        double v = g * dbl(in[i]);
        for (ptrdiff_t k = 0; k < q; ++k) {
            const float* c = t + 4 * k;
            const double d1 = d[2 * k], d2 = d[2 * k + 1];
            const double w = (v - dbl(c[1]) * d1) - dbl(c[2]) * d2;
            v = (w + dbl(c[3]) * d1) + dbl(c[4]) * d2;
            d[2 * k + 1] = d[2 * k];
            d[2 * k] = flt(w);
        }
        out[i] = flt(v);
    }
}

}  // namespace velkor::iir
