// The single-rate kernel's direct path, built once per target (see
// width_kernels.h): a vector of Target::Floats holds four outputs at sse2,
// eight at avx.  An output's sums are the same on every target (its even-k
// and odd-k partial sums in increasing k, then E + O); only how many outputs
// share an instruction differs, so every build gives the same bits.
#include "core/simd.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {

using Floats = Target::Floats;
constexpr int kLanes = Target::kLanes;

// 8 accumulators where there are 16 registers or more; 4 with 8 registers.
constexpr int kDirectVectors = Target::kRegisters >= 16 ? 4 : 2;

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

// Direct-path outputs j0 .. j0 + Lanes V - 1, V vectors of Lanes outputs
// (Lanes the lanes of Vec).  Output j reads xs[j - k] (xs = x + N - 1); E
// collects even k, O odd k.  The prefetch reaches for the block's next
// outputs, beyond this window.
template <class Vec, int Lanes, int V>
VELKOR_NO_LOAD_CARRYING inline void directOutputs(const float* taps, int32_t N, const float* xs, float* y, int64_t j0) {
    Vec e[V], o[V];
    for (int v = 0; v < V; ++v) e[v] = o[v] = zero<Vec>();
    const float* p = xs + j0;
    prefetch<Locality::NonTemporal>(p + Lanes * V + 64);
    int32_t k = 0;
    for (; k + 1 < N; k += 2) {
        const Vec te = splat<Vec>(taps[k]);
        const Vec to = splat<Vec>(taps[k + 1]);
        const float* pe = p - k;
        const float* po = pe - 1;
        for (int v = 0; v < V; ++v) e[v] = add(e[v], mul(te, loadu<Vec>(pe + Lanes * v)));
        for (int v = 0; v < V; ++v) o[v] = add(o[v], mul(to, loadu<Vec>(po + Lanes * v)));
    }
    if (k < N) {
        const Vec te = splat<Vec>(taps[k]);
        for (int v = 0; v < V; ++v) e[v] = add(e[v], mul(te, loadu<Vec>(p - k + Lanes * v)));
    }
    for (int v = 0; v < V; ++v) storeu(y + j0 + Lanes * v, add(e[v], o[v]));
}

}  // namespace

template <>
void directPathGroupsAt<kBuildWidth>(const float* taps, int32_t N, const float* x, float* y, int64_t count) {
    const float* xs = x + (N - 1);
    constexpr int64_t kStep = static_cast<int64_t>(kLanes) * kDirectVectors;
    int64_t j = 0;
    for (; j + kStep <= count; j += kStep) directOutputs<Floats, kLanes, kDirectVectors>(taps, N, xs, y, j);
    for (; j + kLanes <= count; j += kLanes) directOutputs<Floats, kLanes, 1>(taps, N, xs, y, j);
    for (; j + 4 <= count; j += 4) directOutputs<v4f, 4, 1>(taps, N, xs, y, j);
}

}  // namespace velkor::fir
