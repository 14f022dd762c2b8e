// The multi-rate FIR kernels: the decimating one (U = 1) and the general
// polyphase one, both on the fine grid described in tovfirl_kernels.h.
//
// Every output is one branch's dot product, summed in increasing tap order
// in extended precision (double here: at least what is asked for, and the
// products of two floats are exact in it) and rounded once to float.  The outputs whose window reaches
// back into the history are few (they end before step max(U, N) + D); they
// are summed one by one through the history.  The rest come straight from
// the block, grouped by their place in the output pattern: the pattern of
// branches repeats every lcm(U, D) steps, and the same place in consecutive
// periods uses the same taps on inputs R = D / gcd(U, D) apart.  Eight such
// outputs share the lanes of four double vectors (two in the AVX build of
// this file, see sources.cmake), each lane keeping its own output's order,
// so the builds of every width give the same bits.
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

// out[p * outStride] = sum over j < nb of tb[j U] * xq[p R - j], p < count.
// xq[p R - j] never reaches before the block.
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
    for (int64_t t = 0; t < tA; ++t) y[t] = outputAtStep(taps, N, d, x, U, Pu, Pd + t * D);

    // Place rho of the pattern: outputs tA + rho, tA + rho + W, ...
    const int64_t g = gcd(U, D);
    const int64_t W = U / g;
    const int64_t R = D / g;
    for (int64_t rho = 0; rho < W && tA + rho < outputs; ++rho) {
        const int64_t t = tA + rho;
        const int64_t rel = Pd + t * D - Pu;
        const int64_t q = rel / U;
        const int64_t b = rel - q * U;
        const int64_t count = (outputs - t + W - 1) / W;
        const int64_t nb = branchTaps(N, U, b);
        if (R == 1)
            stridedSums<true>(taps + b, U, nb, x + q, R, y + t, W, count);
        else
            stridedSums<false>(taps + b, U, nb, x + q, R, y + t, W, count);
    }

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
