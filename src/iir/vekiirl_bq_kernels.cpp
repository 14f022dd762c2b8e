// SSE cascade kernels (layout IIR_BQ_TABLES).
// First cut: the x87-style path stands in until the vector forms land.
#include "iir/iirl_kernels.h"

namespace velkor::iir {

void cascade1SseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    cascadeX87Kernel(t, d, in, out, n);
}
void cascade2SseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    cascadeX87Kernel(t, d, in, out, n);
}
void cascadeAnySseKernel(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {
    cascadeX87Kernel(t, d, in, out, n);
}

}  // namespace velkor::iir
