// Kernels of the logarithm module.  They check nothing; tovlnexp.cpp does.
#pragma once

#include <cstdint>

#include "core/dispatch.h"

namespace velkor {

// dst[i] = ln(src[i]), n >= 1, dst == src allowed.  From the top down, groups
// of four take the vector path; the leading n mod 4 elements take the
// scalar path.  Runs the build of the width chosen at load (vector_dispatch.cpp).
void lnKernel(const float* src, float* dst, int32_t n);

// The same, built once per register width (tovlnexp_kernels.cpp); every
// build gives the same bits.
template <KernelWidth W>
void lnKernelAt(const float* src, float* dst, int32_t n);

// The scalar path on one element, as a bit pattern in and out.
uint32_t lnScalar(uint32_t bits);

}  // namespace velkor
