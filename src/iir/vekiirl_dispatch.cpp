// The plain names of the per-width IIR kernels: each call goes to the build
// of the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "iir/vekiirl_kernels.h"

namespace velkor::iir {

#define VELKOR_IIR_DISPATCH(name)                                                                       \
    void name(const IirTapState* t, const IirDlyState* d, const float* in, float* out, int32_t n) {     \
        onActiveWidth([&]<KernelWidth W>() { name##At<W>(t, d, in, out, n); });                         \
    }

VELKOR_IIR_DISPATCH(cascade1SseKernel)
VELKOR_IIR_DISPATCH(cascade2SseKernel)
VELKOR_IIR_DISPATCH(cascadeAnySseKernel)
VELKOR_IIR_DISPATCH(complexCascadeSseKernel)

#undef VELKOR_IIR_DISPATCH

}  // namespace velkor::iir
