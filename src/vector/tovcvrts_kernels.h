// Kernels of the conversion module.  They check nothing; tovcvrts.cpp does.
#pragma once

#include <cstdint>

namespace velkor {

// mag[i] = |src[i]|, phase[i] = arg src[i] for n >= 1 complex elements,
// both evaluated in double and rounded once; mag[i] is stored before
// phase[i] (so the phase wins where the two outputs share an address).
void cartToPolarKernel(const float* src, float* mag, float* phase, int32_t n);

// dst[i] = (cos(phase[i]) * mag[i], sin(phase[i]) * mag[i]), evaluated in
// double and rounded once per part, n >= 1.
void polarToCartKernel(const float* mag, const float* phase, float* dst, int32_t n);

}  // namespace velkor
