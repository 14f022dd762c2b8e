// Kernels of the arithmetic module: in-place scale and float copy.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"

namespace velkor {

// The in-place scale, scaleKernel (built once per target,
// tovarith_scale_kernels.cpp), with the subsystem's other per-target
// kernels from their list, where their contracts stand.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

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
