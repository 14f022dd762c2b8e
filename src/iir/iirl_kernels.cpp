// Which real-data kernel filters a set-up tap state.
//
// The choice rests on `layout` and `order` alone: the block length only
// decides, inside a kernel, how samples are split among its step forms, and
// the alignment of the caller's arrays decides nothing.
#include "iir/iirl_kernels.h"

namespace velkor::iir {

IirlKernelId chooseKernel(int32_t layout, int32_t order) {
    const bool tables = layout == IIR_ARB_TABLES || layout == IIR_BQ_TABLES;
    if (layout == IIR_ARB_PLAIN || layout == IIR_ARB_TABLES) {
        if (tables && order == 3) return IirlKernelId::ArbOrder3Sse;
        if (tables && order == 4) return IirlKernelId::ArbOrder4Sse;
        if (tables && order >= 5) return IirlKernelId::ArbAnyOrderSse;
        if (order <= 0) return IirlKernelId::Gain;  // a negative order never comes from a set-up
        if (order == 1) return IirlKernelId::FirstOrder;
        return IirlKernelId::ArbitraryX87;
    }
    // Biquads.  A library buffer with fewer than one section's worth of delay
    // entries only arises from a damaged record; the plain path copes with it.
    if (!tables || order < 2) return IirlKernelId::CascadeX87;
    if (order == 2) return IirlKernelId::Cascade1Sse;
    if (order == 4) return IirlKernelId::Cascade2Sse;
    return IirlKernelId::CascadeAnySse;
}

IirlKernel kernelFunction(IirlKernelId id) {
    switch (id) {
        case IirlKernelId::Gain: return gainKernel;
        case IirlKernelId::FirstOrder: return firstOrderKernel;
        case IirlKernelId::ArbitraryX87: return arbitraryX87Kernel;
        case IirlKernelId::ArbOrder3Sse: return arbOrder3SseKernel;
        case IirlKernelId::ArbOrder4Sse: return arbOrder4SseKernel;
        case IirlKernelId::ArbAnyOrderSse: return arbAnyOrderSseKernel;
        case IirlKernelId::CascadeX87: return cascadeX87Kernel;
        case IirlKernelId::Cascade1Sse: return cascade1SseKernel;
        case IirlKernelId::Cascade2Sse: return cascade2SseKernel;
        case IirlKernelId::CascadeAnySse: return cascadeAnySseKernel;
    }
    return gainKernel;
}

}  // namespace velkor::iir
