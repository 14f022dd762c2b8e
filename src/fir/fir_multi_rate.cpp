// The multi-rate FIR kernels: the decimating one (U = 1) and the general
// polyphase one, both on the fine grid described in tovfirl_kernels.h.
//
// Every output is one branch's dot product, summed in increasing tap order
// in extended precision (double here: at least what is asked for, and the
// products of two floats are exact in it) and rounded once to float.  That
// order is the arithmetic itself: each output is a chain of double adds, so
// the work is in double and the only freedom is the schedule.  The outputs
// are grouped by their place in the output pattern: the pattern of branches
// repeats every lcm(U, D) steps, and the same place in consecutive periods
// uses the same taps on inputs R = D / gcd(U, D) apart.  Consecutive outputs
// of a place share the lanes of double vectors, each lane keeping its own
// output's order, so the builds of every width (see sources.cmake) give the
// same bits.  The outputs whose windows reach back into the history are few
// (they end before step max(U, N) + D); they take the same schedule over the
// history laid out in front of the block's first inputs.
#include "core/simd.h"
#include "fir/byte_move.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {

constexpr KernelWidth kBuildWidth = KernelWidth::VELKOR_KERNEL_WIDTH;

int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Taps of branch b: taps[b], taps[b + U], ... below N.
inline int64_t branchTaps(int32_t N, int32_t U, int64_t b) { return b < N ? (N - 1 - b) / U + 1 : 0; }

// The longest history laid out in front of the block for the outputs that
// reach into it (a stack array of twice this many floats).
constexpr int64_t kHeadHistory = 256;

// The output at step s, through the history where the window needs it.
float outputAtStep(const float* taps, int32_t N, const float* hist, const float* x, int32_t U, int32_t Pu,
                   int64_t s) {
    const int64_t rel = s - Pu;
    const int64_t q = rel >= 0 ? rel / U : -((-rel + U - 1) / U);
    const int64_t b = rel - q * U;
    const int64_t nb = branchTaps(N, U, b);
    double acc = 0.0;
    for (int64_t j = 0; j < nb; ++j)
        acc = acc + static_cast<double>(taps[b + j * U]) * static_cast<double>(streamAt(hist, x, q - j));
    return static_cast<float>(acc);
}

// Four consecutive lanes of the strided input: xs[0], xs[R], xs[2R], xs[3R].
template <bool Contiguous>
inline v4f fourInputs(const float* xs, int64_t R) {
    if constexpr (Contiguous) return loadu(xs);
    return set(xs[0], xs[R], xs[2 * R], xs[3 * R]);
}

#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
// The AVX build: 8 G outputs from base on (group g at base + 8 g R), in four
// double lanes a vector; the same products and sums per lane as the 128-bit
// build.  Two vectors' chains per group of eight are too few to hide the
// adder's latency, so the long runs take two groups at once.
template <bool Contiguous, int G>
inline void wideSums(const float* tb, int32_t U, int64_t nb, const float* base, int64_t R, v4f (&r)[2 * G]) {
    v4d a[2 * G];
    for (int i = 0; i < 2 * G; ++i) a[i] = set(0.0, 0.0, 0.0, 0.0);
    auto step = [&](int g, int64_t j, v4f lo, v4f hi) {
        const double tj = static_cast<double>(tb[j * U]);
        const v4d t = set(tj, tj, tj, tj);
        a[2 * g] = add(a[2 * g], mul(t, widen(lo)));
        a[2 * g + 1] = add(a[2 * g + 1], mul(t, widen(hi)));
    };
    int64_t j = 0;
    if (!Contiguous && R == 4) {
        // Decimation by four: the inputs of four taps in a row for eight
        // outputs are the 32 floats from base - j - 3 on, read as eight
        // vectors and transposed (each half of the 256-bit vectors holds
        // four outputs' rows), instead of one float at a time.  The same
        // range is read; only the loads change.
        for (; j + 4 <= nb; j += 4) {
            for (int g = 0; g < G; ++g) {
                const float* c = base + 32 * g - j - 3;
                v8f r0 = combine(loadu(c), loadu(c + 16)), r1 = combine(loadu(c + 4), loadu(c + 20));
                v8f r2 = combine(loadu(c + 8), loadu(c + 24)), r3 = combine(loadu(c + 12), loadu(c + 28));
                transpose(r0, r1, r2, r3);  // r3: tap j, r2: tap j + 1, r1: tap j + 2, r0: tap j + 3
                step(g, j, lowHalf(r3), highHalf(r3));
                step(g, j + 1, lowHalf(r2), highHalf(r2));
                step(g, j + 2, lowHalf(r1), highHalf(r1));
                step(g, j + 3, lowHalf(r0), highHalf(r0));
            }
        }
    }
    for (; j < nb; ++j) {
        for (int g = 0; g < G; ++g) {
            const float* s = base + 8 * g * R - j;
            step(g, j, fourInputs<Contiguous>(s, R), fourInputs<Contiguous>(s + 4 * R, R));
        }
    }
    for (int i = 0; i < 2 * G; ++i) r[i] = narrow(a[i]);
}
#endif

// The main schedule: the outputs of a place are worked through in pieces
// (as many as the rows below hold, a multiple of 32), and each piece first
// widens the inputs its windows read to double once, split by phase: row rho
// holds the inputs R apart that start rho after the piece's oldest one.
// Outputs p and p + 1 read their input for tap j one place apart in the same
// row, so consecutive outputs' operands for a tap are doubles in a row,
// loaded as they are.  Each input is then converted once rather than once
// for every tap that weighs it, and no lanes are gathered or transposed per
// tap; the taps are widened once per call.  Every output keeps its own lane
// and the same sums at every width: acc = acc + t_j * x, j in increasing
// order, from 0.  Eight vectors of sums at a time keep the adders busy
// (32 outputs in the AVX build, 16 in the 128-bit one).
//
// The stack holds the rows (kPhaseDoubles) and the taps with their row
// offsets (kPhaseTaps each); branches with more taps, or rates whose rows
// leave no room for a piece of 32 outputs, take the schedules further down.
constexpr int64_t kPhaseDoubles = 2048;
constexpr int64_t kPhaseTaps = 256;

// The double lanes of this build.
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
using Doubles = v4d;
constexpr int kDoubleLanes = 4;
inline Doubles splatDoubles(double x) { return splat4D(x); }
inline v4f narrowFour(const Doubles* a) { return narrow(a[0]); }
inline void widenFour(v4f x, double* to) { storeu(to, widen(x)); }
#else
using Doubles = v2d;
constexpr int kDoubleLanes = 2;
inline Doubles splatDoubles(double x) { return splatD(x); }
inline v4f narrowFour(const Doubles* a) { return narrow(a[0], a[1]); }
inline void widenFour(v4f x, double* to) {
    storeu(to, widenLow(x));
    storeu(to + 2, widenHigh(x));
}
#endif
constexpr int kPerFour = 4 / kDoubleLanes;  // vectors for four outputs

// Outputs per piece for branches of nb taps on inputs R apart (a multiple of
// 32), or 0 where the rows do not fit.
inline int64_t phasePieceOutputs(int64_t nb, int64_t R) {
    if (nb == 0 || nb > kPhaseTaps) return 0;
    const int64_t rowSpare = (nb - 1) / R + 1;  // row length beyond the outputs
    const int64_t outputs = kPhaseDoubles / R - rowSpare;
    return outputs < 32 ? 0 : outputs / 32 * 32;
}

// xs[0], xs[R], ..., xs[(n - 1) R] widened to double into row[0 .. n-1].
template <bool Contiguous>
inline void widenRow(const float* xs, int64_t R, int64_t n, double* row) {
    int64_t m = 0;
    for (; m + 4 <= n; m += 4) widenFour(fourInputs<Contiguous>(xs + m * R, R), row + m);
    for (; m < n; ++m) row[m] = static_cast<double>(xs[m * R]);
}

// K vectors of sums from the rows: a[i] gets the sums of the outputs
// kDoubleLanes i, ... (counted from the rows' start), one lane each.
template <int K>
inline void phaseVectors(const double* taps, const int64_t* offset, int64_t nb, const double* rows,
                         Doubles (&a)[8]) {
    for (int i = 0; i < K; ++i) a[i] = splatDoubles(0.0);
    for (int64_t j = 0; j < nb; ++j) {
        const Doubles t = splatDoubles(taps[j]);
        const double* xs = rows + offset[j];
        for (int i = 0; i < K; ++i) a[i] = add(a[i], mul(t, loadu<Doubles>(xs + kDoubleLanes * i)));
    }
}

template <bool Contiguous, class Emit>
void phaseSums(const float* tb, int32_t U, int64_t nb, const float* xq, int64_t R, int64_t count,
               int64_t piece, Emit&& emit4, float* out, int64_t outStride) {
    alignas(32) double rows[kPhaseDoubles];
    double taps[kPhaseTaps];
    int64_t offset[kPhaseTaps];
    const int64_t rowLen = piece + (nb - 1) / R + 1;
    for (int64_t j = 0; j < nb; ++j) {
        taps[j] = static_cast<double>(tb[j * U]);
        const int64_t back = nb - 1 - j;  // tap j's input, counted from the piece's oldest one
        offset[j] = (back % R) * rowLen + back / R;
    }
    constexpr int64_t kStep = 8 * kDoubleLanes;
    for (int64_t p0 = 0; p0 < count; p0 += piece) {
        const int64_t b = count - p0 < piece ? count - p0 : piece;
        // The piece reads xq[p0 R - nb + 1 .. (p0 + b - 1) R], span inputs.
        const float* oldest = xq + p0 * R - (nb - 1);
        const int64_t span = (b - 1) * R + nb;
        for (int64_t rho = 0; rho < R && rho < span; ++rho)
            widenRow<Contiguous>(oldest + rho, R, (span - 1 - rho) / R + 1, rows + rho * rowLen);
        int64_t p = 0;
        Doubles a[8];
        for (; p + kStep <= b; p += kStep) {
            phaseVectors<8>(taps, offset, nb, rows + p, a);
            for (int i = 0; i < 8 / kPerFour; ++i) emit4(p0 + p + 4 * i, narrowFour(a + kPerFour * i));
        }
        // The piece's last groups of four outputs together, as many chains
        // as they fill vectors.
        const int groups = static_cast<int>((b - p) / 4);
        switch (groups * kPerFour) {
            case 7: phaseVectors<7>(taps, offset, nb, rows + p, a); break;
            case 6: phaseVectors<6>(taps, offset, nb, rows + p, a); break;
            case 5: phaseVectors<5>(taps, offset, nb, rows + p, a); break;
            case 4: phaseVectors<4>(taps, offset, nb, rows + p, a); break;
            case 3: phaseVectors<3>(taps, offset, nb, rows + p, a); break;
            case 2: phaseVectors<2>(taps, offset, nb, rows + p, a); break;
            case 1: phaseVectors<1>(taps, offset, nb, rows + p, a); break;
            default: break;
        }
        for (int i = 0; i < groups; ++i, p += 4) emit4(p0 + p, narrowFour(a + kPerFour * i));
        for (; p < b; ++p) {
            double acc = 0.0;
            for (int64_t j = 0; j < nb; ++j) acc = acc + taps[j] * rows[offset[j] + p];
            out[(p0 + p) * outStride] = static_cast<float>(acc);
        }
    }
}

// out[p * outStride] = sum over j < nb of tb[j U] * xq[p R - j], p < count.
// xq[p R - j] never reaches before the stream xq points into (the block, or
// the history laid out in front of its first inputs).
template <bool Contiguous>
void stridedSums(const float* tb, int32_t U, int64_t nb, const float* xq, int64_t R, float* out, int64_t outStride,
                 int64_t count) {
    auto emit = [&](int64_t p, v4f r0, v4f r1) {
        if (outStride == 1) {
            storeu(out + p, r0);
            storeu(out + p + 4, r1);
        } else {
            alignas(16) float lanes[8];
            store(lanes, r0);
            store(lanes + 4, r1);
            for (int l = 0; l < 8; ++l) out[(p + l) * outStride] = lanes[l];
        }
    };
    if (const int64_t piece = phasePieceOutputs(nb, R); piece > 0) {
        auto emit4 = [&](int64_t q, v4f r) {
            if (outStride == 1) {
                storeu(out + q, r);
            } else {
                alignas(16) float lanes[4];
                store(lanes, r);
                for (int l = 0; l < 4; ++l) out[(q + l) * outStride] = lanes[l];
            }
        };
        phaseSums<Contiguous>(tb, U, nb, xq, R, count, piece, emit4, out, outStride);
        return;
    }
    int64_t p = 0;
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
    for (; p + 16 <= count; p += 16) {
        v4f r[4];
        wideSums<Contiguous, 2>(tb, U, nb, xq + p * R, R, r);
        emit(p, r[0], r[1]);
        emit(p + 8, r[2], r[3]);
    }
    for (; p + 8 <= count; p += 8) {
        v4f r[2];
        wideSums<Contiguous, 1>(tb, U, nb, xq + p * R, R, r);
        emit(p, r[0], r[1]);
    }
#else
    for (; p + 8 <= count; p += 8) {
        const float* base = xq + p * R;
        v2d a0 = splatD(0.0), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t j = 0; j < nb; ++j) {
            const v2d t = splatD(static_cast<double>(tb[j * U]));
            const float* s = base - j;
            const v4f lo = fourInputs<Contiguous>(s, R);
            const v4f hi = fourInputs<Contiguous>(s + 4 * R, R);
            a0 = add(a0, mul(t, widenLow(lo)));
            a1 = add(a1, mul(t, widenHigh(lo)));
            a2 = add(a2, mul(t, widenLow(hi)));
            a3 = add(a3, mul(t, widenHigh(hi)));
        }
        emit(p, narrow(a0, a1), narrow(a2, a3));
    }
#endif
    for (; p < count; ++p) {
        const float* base = xq + p * R;
        double acc = 0.0;
        for (int64_t j = 0; j < nb; ++j)
            acc = acc + static_cast<double>(tb[j * U]) * static_cast<double>(base[-j]);
        out[p * outStride] = static_cast<float>(acc);
    }
}

}  // namespace

template <KernelWidth Width>
void multiRateBlockAt(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
                      int32_t Pd, const float* x, float* y, int32_t numIters) {
    // Counts in 64 bits: D * numIters inputs and U * numIters outputs need
    // not fit in 32.
    const int64_t inputs = static_cast<int64_t>(D) * numIters;
    const int64_t outputs = static_cast<int64_t>(U) * numIters;
    const int64_t longest = N / U + (N % U != 0);  // ceil(N / U), the history kept

    // From output tA on, q(t) >= longest - 1, so no window reaches before the
    // block.  (longest - 1) * U < N keeps this in range.
    const int64_t need = (longest - 1) * U + Pu - Pd;
    int64_t tA = need <= 0 ? 0 : (need + D - 1) / D;
    if (tA > outputs) tA = outputs;

    // Outputs t0, t0 + 1, ... below t1 by their place rho in the pattern:
    // t0 + rho, t0 + rho + W, ..., with input q at stream[q].
    const int64_t g = gcd(U, D);
    const int64_t W = U / g;
    const int64_t R = D / g;
    auto byPlace = [&](int64_t t0, int64_t t1, const float* stream) {
        for (int64_t rho = 0; rho < W && t0 + rho < t1; ++rho) {
            const int64_t t = t0 + rho;
            const int64_t rel = Pd + t * D - Pu;
            const int64_t q = rel >= 0 ? rel / U : -((-rel + U - 1) / U);
            const int64_t b = rel - q * U;
            const int64_t count = (t1 - t + W - 1) / W;
            const int64_t nb = branchTaps(N, U, b);
            if (R == 1)
                stridedSums<true>(taps + b, U, nb, stream + q, R, y + t, W, count);
            else
                stridedSums<false>(taps + b, U, nb, stream + q, R, y + t, W, count);
        }
    };

    // The outputs whose windows reach into the history: with a short history
    // it is laid out oldest first in front of the block's first inputs, and
    // they are summed as the rest are (the same floats in the same order, so
    // the same bits as one by one through the history, only more at a time).
    if (tA > 0 && longest <= kHeadHistory) {
        float stream[2 * kHeadHistory];
        const int64_t front = inputs < longest - 1 ? inputs : longest - 1;
        for (int64_t k = 0; k < longest; ++k) stream[longest - 1 - k] = d[k];
        for (int64_t k = 0; k < front; ++k) stream[longest + k] = x[k];
        byPlace(0, tA, stream + longest);
    } else {
        for (int64_t t = 0; t < tA; ++t) y[t] = outputAtStep(taps, N, d, x, U, Pu, Pd + t * D);
    }
    byPlace(tA, outputs, x);

    // The delay line as the pushes would leave it: when fewer inputs than
    // delay elements arrived, the older history moves up; then the newest
    // inputs, newest first.
    if (inputs < L) shiftUpFloats(d, inputs, L - inputs);
    const int64_t reload = inputs < longest ? inputs : longest;
    for (int64_t k = 0; k < reload; ++k) d[k] = x[inputs - 1 - k];
}

template void multiRateBlockAt<kBuildWidth>(const float*, int32_t, float*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, const float*, float*, int32_t);

}  // namespace velkor::fir
