// Kernels of the logarithm module.  They check nothing; tovlnexp.cpp does.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"

namespace velkor {

// lnKernel, the vector path (built once per target, tovlnexp_kernels.cpp),
// with the subsystem's other per-target kernels from their list, where
// their contracts stand.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

// The scalar path on one element, as a bit pattern in and out.
uint32_t lnScalar(uint32_t bits);

}  // namespace velkor
