// SSE kernels of the arithmetic module: in-place scale and float copy.
#pragma once

#include <cstdint>

#include "core/dispatch.h"

namespace velkor {

// dst[i] *= val, i = 0 .. n-1, n >= 1, working from the top down.  Runs the
// build of the width chosen at load (vector_dispatch.cpp).
void scaleKernel(float val, float* dst, int32_t n);

// The same, built once per register width (tovarith_scale_kernels.cpp);
// every element is one single-precision product at either width.
template <KernelWidth W>
void scaleKernelAt(float val, float* dst, int32_t n);

// Above this many remaining elements the blocks bypass the cache.  Streaming
// only pays once source and destination together no longer fit the last-level
// cache: measured on an 8 MiB-L3 machine, non-temporal stores were 4-5x slower
// than cached ones at 64 KiB and ~20% slower at 4-8 MiB, and 15-50% faster
// from 12 MiB up.  The bits copied are the same either way.
constexpr int32_t kStreamingThreshold = 1 << 21;

// Whether the copy of n elements to dst takes the non-temporal path: more
// than kStreamingThreshold elements left once dst is 16-byte aligned.
bool copyStreams(const float* dst, int32_t n);

// dst[i] = src[i] bit for bit, n >= 1, non-overlapping.
void copyKernel(const float* src, float* dst, int32_t n);

}  // namespace velkor
