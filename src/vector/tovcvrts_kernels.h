// Kernels of the conversion module.  They check nothing; tovcvrts.cpp does.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"

namespace velkor {

// cartToPolarKernel and polarToCartKernel (built once per target,
// tovcvrts_kernels.cpp), with the subsystem's other per-target kernels from
// their list, where their contracts stand.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor
