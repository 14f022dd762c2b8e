// Kernels of the conversion module.  They check nothing; tovcvrts.cpp does.
#pragma once

#include <cstdint>

#include "core/dispatch.h"

namespace velkor {

// Each kernel runs the build of the width chosen at load (vector_dispatch.cpp);
// the ...At forms are the builds, one per register width (tovcvrts_kernels.cpp),
// which give the same bits.

// mag[i] = |src[i]|, phase[i] = arg src[i] for n >= 1 complex elements,
// both evaluated in double and rounded once; mag[i] is stored before
// phase[i] (so the phase wins where the two outputs share an address).
void cartToPolarKernel(const float* src, float* mag, float* phase, int32_t n);

// dst[i] = (cos(phase[i]) * mag[i], sin(phase[i]) * mag[i]), evaluated in
// double and rounded once per part, n >= 1.
void polarToCartKernel(const float* mag, const float* phase, float* dst, int32_t n);

template <KernelWidth W>
void cartToPolarKernelAt(const float* src, float* mag, float* phase, int32_t n);
template <KernelWidth W>
void polarToCartKernelAt(const float* mag, const float* phase, float* dst, int32_t n);

}  // namespace velkor
