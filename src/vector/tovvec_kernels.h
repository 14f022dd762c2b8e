// Kernels of the vector module: absolute value, square root, threshold.
// They check nothing; the fronts in tovvec.cpp do.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"

namespace velkor {

// absKernel, sqrtKernel and threshKernel (built once per target,
// tovvec_kernels.cpp), with the subsystem's other per-target kernels from
// their list, where their contracts stand.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor
