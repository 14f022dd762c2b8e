// The plain names of the per-width FIR kernels: each call goes to the build
// of the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

void multiRateBlock(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
                    int32_t Pd, const float* x, float* y, int32_t numIters) {
    onActiveWidth([&]<KernelWidth W>() { multiRateBlockAt<W>(taps, N, d, L, U, Pu, D, Pd, x, y, numIters); });
}

namespace detail {

void directPathGroups(const float* taps, int32_t N, const float* x, float* y, int64_t count) {
    onActiveWidth([&]<KernelWidth W>() { directPathGroupsAt<W>(taps, N, x, y, count); });
}

}  // namespace detail

}  // namespace velkor::fir
