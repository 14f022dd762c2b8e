// The single-rate kernel's direct path, built once per register width (see
// sources.cmake): the 128-bit build puts four outputs in a vector, the AVX
// build eight.  An output's sums are the same at either width (its even-k
// and odd-k partial sums in increasing k, then E + O); only how many outputs
// share an instruction differs, so the two builds give the same bits.
#include "core/simd.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {


using Wide = WideFloats;

#if defined(__x86_64__)
constexpr int kDirectVectors = 4;  // 8 accumulators of the 16 registers
#else
constexpr int kDirectVectors = 2;  // the 32-bit target has 8 registers
#endif

// GCC's predictive commoning (-O3) notices that the load at (k, v) is the
// load at (k + 4, v + 1) and carries loads across iterations; with eight
// accumulators that spills to the stack.  Without it the loop is eight loads,
// eight products and eight sums per two taps: 64 taps on 4096 samples went
// from 5.9 to 5.0 ns per output when measured.
#if defined(__GNUC__) && !defined(__clang__)
#define VELKOR_NO_LOAD_CARRYING __attribute__((optimize("no-predictive-commoning")))
#else
#define VELKOR_NO_LOAD_CARRYING
#endif

// Direct-path outputs j0 .. j0 + W V - 1, V vectors of W outputs (W the
// lanes of Vec).  Output j reads xs[j - k] (xs = x + N - 1); E collects
// even k, O odd k.  The prefetch reaches for the block's next outputs,
// beyond this window.
template <class Vec, int W, int V>
VELKOR_NO_LOAD_CARRYING inline void directOutputs(const float* taps, int32_t N, const float* xs, float* y, int64_t j0) {
    Vec e[V], o[V];
    for (int v = 0; v < V; ++v) e[v] = o[v] = zero<Vec>();
    const float* p = xs + j0;
    prefetch<Locality::NonTemporal>(p + W * V + 64);
    int32_t k = 0;
    for (; k + 1 < N; k += 2) {
        const Vec te = splat<Vec>(taps[k]);
        const Vec to = splat<Vec>(taps[k + 1]);
        const float* pe = p - k;
        const float* po = pe - 1;
        for (int v = 0; v < V; ++v) e[v] = add(e[v], mul(te, loadu<Vec>(pe + W * v)));
        for (int v = 0; v < V; ++v) o[v] = add(o[v], mul(to, loadu<Vec>(po + W * v)));
    }
    if (k < N) {
        const Vec te = splat<Vec>(taps[k]);
        for (int v = 0; v < V; ++v) e[v] = add(e[v], mul(te, loadu<Vec>(p - k + W * v)));
    }
    for (int v = 0; v < V; ++v) storeu(y + j0 + W * v, add(e[v], o[v]));
}

}  // namespace

template <KernelWidth Wd>
void directPathGroupsAt(const float* taps, int32_t N, const float* x, float* y, int64_t count) {
    const float* xs = x + (N - 1);
    constexpr int64_t kStep = static_cast<int64_t>(kWideLanes) * kDirectVectors;
    int64_t j = 0;
    for (; j + kStep <= count; j += kStep) directOutputs<Wide, kWideLanes, kDirectVectors>(taps, N, xs, y, j);
    for (; j + kWideLanes <= count; j += kWideLanes) directOutputs<Wide, kWideLanes, 1>(taps, N, xs, y, j);
    for (; j + 4 <= count; j += 4) directOutputs<v4f, 4, 1>(taps, N, xs, y, j);
}

template void directPathGroupsAt<kBuildWidth>(const float*, int32_t, const float*, float*, int64_t);

}  // namespace velkor::fir
