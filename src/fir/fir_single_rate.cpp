// The single-rate FIR kernel: y[i] = sum over k of taps[k] * v(i - k).
//
// A block of c samples runs through up to three regimes that round
// differently; which output falls into which regime, and each regime's order
// of operations, decide the bits of the result:
//
//   shift path    outputs 0 .. m-1, m = min(L - 1, c).  Output i is the dot
//                 product of the delay line after pushing x[i] with the taps,
//                 in float: S0 takes the N mod 4 head products one by one,
//                 the rest go four at a time into lane sums S0..S3 (product
//                 r + 4g + j into S_j), and y = (S0 + S2) + (S1 + S3), or S0
//                 when there is no group of four.
//   direct path   outputs m .. c-1 when c > m (then m = N - 1), straight from
//                 the block: y[m + j] = sum_k taps[k] * x[j + N - 1 - k].
//                 Groups of four consecutive outputs, each output with an
//                 even-k and an odd-k partial sum in float, y = E + O ...
//   tail          ... except the last (c - m) mod 4 outputs, each summed in
//                 increasing k in extended precision and rounded once.
//                 double is that precision here: products of two floats are
//                 exact in it, and the processor's x87 settings stay as the
//                 caller has them.
//
// Every output's own order is what is fixed, not how outputs are grouped
// into vectors, so both float regimes put outputs in the lanes and keep many
// of them in flight.  The delay line is not pushed input by input: the
// shift-path windows are read from the block and the old history directly,
// and the delay array is brought up to date once at the end, with the same
// contents the pushes would have left.  The direct path's groups are in
// fir_direct_path.cpp, built once per target.
#include "core/memory.h"
#include "core/pieces.h"
#include "core/simd.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {

// (v(n), v(n+1), v(n+2), v(n+3)).  The history is stored newest first, so a
// window wholly inside it is a reversed load.
inline v4f streamWindow(const float* hist, const float* x, int64_t n) {
    if (n >= 0) return loadu(x + n);
    if (n <= -4) return reverse(loadu(hist + (-4 - n)));
    return set(streamAt(hist, x, n), streamAt(hist, x, n + 1), streamAt(hist, x, n + 2), streamAt(hist, x, n + 3));
}

// Shift-path outputs i0 .. i0+3 in the lanes.  Lane o of every window is
// output i0 + o's delay-line element, so each lane runs exactly the scalar
// order of shiftPathOutput.
v4f shiftPathFour(const float* taps, int32_t N, const float* hist, const float* x, int64_t i0) {
    const int32_t r = N & 3;
    v4f s0 = zero(), s1 = zero(), s2 = zero(), s3 = zero();
    int32_t k = 0;
    for (; k < r; ++k) s0 = add(s0, mul(splat(taps[k]), streamWindow(hist, x, i0 - k)));
    if (N < 4) return s0;
    for (; k < N; k += 4) {
        s0 = add(s0, mul(splat(taps[k]), streamWindow(hist, x, i0 - k)));
        s1 = add(s1, mul(splat(taps[k + 1]), streamWindow(hist, x, i0 - k - 1)));
        s2 = add(s2, mul(splat(taps[k + 2]), streamWindow(hist, x, i0 - k - 2)));
        s3 = add(s3, mul(splat(taps[k + 3]), streamWindow(hist, x, i0 - k - 3)));
    }
    return add(add(s0, s2), add(s1, s3));
}

}  // namespace

void shiftUpFloats(float* d, int64_t shift, int64_t count) {
    forEachPieceTopDown(count, kFloatsPerBytePiece, [&](int64_t at, int64_t n) {
        byteMove(d + shift + at, d + at, static_cast<int32_t>(n * 4));
    });
}

namespace detail {

float shiftPathOutput(const float* taps, int32_t N, const float* hist, const float* x, int64_t i) {
    const int32_t r = N & 3;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int32_t k = 0;
    for (; k < r; ++k) s0 = s0 + taps[k] * streamAt(hist, x, i - k);
    if (N < 4) return s0;
    for (; k < N; k += 4) {
        s0 = s0 + taps[k] * streamAt(hist, x, i - k);
        s1 = s1 + taps[k + 1] * streamAt(hist, x, i - k - 1);
        s2 = s2 + taps[k + 2] * streamAt(hist, x, i - k - 2);
        s3 = s3 + taps[k + 3] * streamAt(hist, x, i - k - 3);
    }
    return (s0 + s2) + (s1 + s3);
}

}  // namespace detail

void singleRateBlock(const float* taps, int32_t N, float* d, int32_t L, const float* x, float* y, int32_t c) {
    int64_t m = static_cast<int64_t>(L) - 1;
    if (m > c) m = c;
    if (m < 0) m = 0;

    // Shift path: windows over the block and the history as it stands.
    int64_t i = 0;
    for (; i + 4 <= m; i += 4) storeu(y + i, shiftPathFour(taps, N, d, x, i));
    for (; i < m; ++i) y[i] = detail::shiftPathOutput(taps, N, d, x, i);

    if (c > m) {
        // Direct path and its double-precision tail.
        const int64_t count = c - m;
        const int64_t grouped = count & ~int64_t(3);
        float* yd = y + m;
        directPathGroups(taps, N, x, yd, grouped);
        const float* xs = x + (N - 1);
        for (int64_t j = grouped; j < count; ++j) {
            double s = 0.0;
            for (int32_t k = 0; k < N; ++k) s = s + static_cast<double>(taps[k]) * static_cast<double>(xs[j - k]);
            yd[j] = static_cast<float>(s);
        }
        // Reload: the N newest inputs, newest first, scratch element included.
        for (int32_t k = 0; k < N; ++k) d[k] = x[c - 1 - k];
    } else {
        // All c inputs were pushed: the history moves up by c (the last
        // element is the scratch one and takes what falls on it), and the
        // block goes in front, newest first.
        shiftUpFloats(d, c, static_cast<int64_t>(L) - c);
        for (int64_t k = 0; k < c; ++k) d[k] = x[c - 1 - k];
    }
}

}  // namespace velkor::fir
