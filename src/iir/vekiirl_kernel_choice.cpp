// Which kernel filters a set-up tap state, for real and for complex data.
#include "iir/vekiirl_kernels.h"

namespace velkor::iir {

IirlKernelId chooseKernel(int32_t layout, int32_t order) {
    const bool tables = layout == IIR_ARB_TABLES || layout == IIR_BQ_TABLES;
    if (layout == IIR_ARB_PLAIN || layout == IIR_ARB_TABLES) {
        if (tables && order == 3) return IirlKernelId::ArbOrder3TableSingle;
        if (tables && order == 4) return IirlKernelId::ArbOrder4TableSingle;
        if (tables && order >= 5) return IirlKernelId::ArbAnyOrderTableSingle;
        if (order <= 0) return IirlKernelId::Gain;  // a negative order never comes from a set-up
        if (order == 1) return IirlKernelId::FirstOrder;
        return IirlKernelId::ArbitraryDouble;
    }
    // Biquads.  A library buffer with fewer than one section's worth of delay
    // entries only arises from a damaged record; the plain path copes with it.
    if (!tables || order < 2) return IirlKernelId::CascadeDouble;
    if (order == 2) return IirlKernelId::Cascade1TableSingle;
    if (order == 4) return IirlKernelId::Cascade2TableSingle;
    return IirlKernelId::CascadeAnyTableSingle;
}

IirlKernel kernelFunction(IirlKernelId id) {
    switch (id) {
        case IirlKernelId::Gain: return gainKernel;
        case IirlKernelId::FirstOrder: return firstOrderKernel;
        case IirlKernelId::ArbitraryDouble: return arbitraryDoubleKernel;
        case IirlKernelId::ArbOrder3TableSingle: return arbOrder3TableSingleKernel;
        case IirlKernelId::ArbOrder4TableSingle: return arbOrder4TableSingleKernel;
        case IirlKernelId::ArbAnyOrderTableSingle: return arbAnyOrderTableSingleKernel;
        case IirlKernelId::CascadeDouble: return cascadeDoubleKernel;
        case IirlKernelId::Cascade1TableSingle: return cascade1TableSingleKernel;
        case IirlKernelId::Cascade2TableSingle: return cascade2TableSingleKernel;
        case IirlKernelId::CascadeAnyTableSingle: return cascadeAnyTableSingleKernel;
    }
    return gainKernel;
}

// The complex table-driven arbitrary-order kernel starts at order 3; orders
// up to 2 take the double steps whatever the layout.
ComplexKernelId chooseComplexKernel(int32_t layout, int32_t order) {
    if (layout == IIR_ARB_PLAIN || (layout == IIR_ARB_TABLES && order <= 2)) {
        if (order == 0) return ComplexKernelId::Gain;
        if (order == 1) return ComplexKernelId::FirstOrder;
        return ComplexKernelId::ArbitraryDouble;
    }
    if (layout == IIR_ARB_TABLES) return ComplexKernelId::ArbitraryTableSingle;
    if (layout == IIR_BQ_PLAIN || order < 2) return ComplexKernelId::CascadeDouble;
    return ComplexKernelId::CascadeTableSingle;
}

IirlKernel complexKernelFunction(ComplexKernelId id) {
    switch (id) {
        case ComplexKernelId::Gain: return complexGainKernel;
        case ComplexKernelId::FirstOrder: return complexFirstOrderKernel;
        case ComplexKernelId::ArbitraryDouble: return complexArbitraryDoubleKernel;
        case ComplexKernelId::ArbitraryTableSingle: return complexArbitraryTableSingleKernel;
        case ComplexKernelId::CascadeDouble: return complexCascadeDoubleKernel;
        case ComplexKernelId::CascadeTableSingle: return complexCascadeTableSingleKernel;
    }
    return complexGainKernel;
}

}  // namespace velkor::iir
