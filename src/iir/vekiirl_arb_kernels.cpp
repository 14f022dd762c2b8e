// SSE arbitrary-order kernels (layout IIR_ARB_TABLES, order >= 3).
// First cut: the x87-style path stands in until the vector forms land.
#include "iir/iirl_kernels.h"

namespace velkor::iir {

void arbOrder3SseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    arbitraryX87Kernel(t, d, in, out, n);
}
void arbOrder4SseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    arbitraryX87Kernel(t, d, in, out, n);
}
void arbAnyOrderSseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    arbitraryX87Kernel(t, d, in, out, n);
}

}  // namespace velkor::iir
