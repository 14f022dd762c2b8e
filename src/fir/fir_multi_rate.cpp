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
// outputs share the lanes of four double vectors, each lane keeping its own
// output's order.
#include "core/simd.h"
#include "fir/byte_move.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {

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

// out[p * outStride] = sum over j < nb of tb[j U] * xq[p R - j], p < count.
// xq[p R - j] never reaches before the block.
template <bool Contiguous>
void stridedSums(const float* tb, int32_t U, int64_t nb, const float* xq, int64_t R, float* out, int64_t outStride,
                 int64_t count) {
    int64_t p = 0;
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
        const v4f r0 = narrow(a0, a1);
        const v4f r1 = narrow(a2, a3);
        if (outStride == 1) {
            storeu(out + p, r0);
            storeu(out + p + 4, r1);
        } else {
            alignas(16) float lanes[8];
            store(lanes, r0);
            store(lanes + 4, r1);
            for (int l = 0; l < 8; ++l) out[(p + l) * outStride] = lanes[l];
        }
    }
    for (; p < count; ++p) {
        const float* base = xq + p * R;
        double acc = 0.0;
        for (int64_t j = 0; j < nb; ++j)
            acc = acc + static_cast<double>(tb[j * U]) * static_cast<double>(base[-j]);
        out[p * outStride] = static_cast<float>(acc);
    }
}

}  // namespace

void multiRateBlock(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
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

}  // namespace velkor::fir
