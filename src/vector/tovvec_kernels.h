// Kernels of the vector module: absolute value, square root, threshold.
// They check nothing; the fronts in tovvec.cpp do.
#pragma once

#include <cstdint>

#include "core/dispatch.h"

namespace velkor {

// Each kernel runs the build of the width chosen at load (vector_dispatch.cpp);
// the ...At forms are the builds, one per register width (tovvec_kernels.cpp),
// which give the same bits.

// Clears the sign bit of v[0..n-1], n >= 1, any byte address.
void absKernel(float* v, int32_t n);

// v[i] = sqrt(v[i]) in place, n >= 1.  Each group of the walk (single, pair,
// group of four, block of eight) takes the estimate path when all its lanes
// are positive normal numbers, else the exact path.  Returns the OR of the
// sign masks of the groups that took the exact path: non-zero exactly when
// some element had its sign bit set.
int sqrtKernel(float* v, int32_t n);

// clipBelow: v[i] = v[i] > level ? v[i] : level, else v[i] = v[i] < level ?
// v[i] : level; a NaN element or level gives level.
void threshKernel(float* v, int32_t n, float level, bool clipBelow);

template <KernelWidth W>
void absKernelAt(float* v, int32_t n);
template <KernelWidth W>
int sqrtKernelAt(float* v, int32_t n);
template <KernelWidth W>
void threshKernelAt(float* v, int32_t n, float level, bool clipBelow);

}  // namespace velkor
