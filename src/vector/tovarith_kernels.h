// SSE kernels of the arithmetic module: in-place scale and float copy.
#pragma once

#include <cstdint>

namespace velkor {

// dst[i] *= val, i = 0 .. n-1, n >= 1, working from the top down.
void scaleKernel(float val, float* dst, int32_t n);

// How the copy moves its 16-element blocks; chosen once per call from the
// count still to do when the blocks begin and the source's alignment.
enum class CopyBlockPath {
    None,              // fewer than 16 elements left after the head
    Aligned,           // aligned loads and stores
    UnalignedLoad,     // source 8 past a multiple of 16: unaligned loads
    WordPieces,        // source not 8-aligned: 4- and 8-byte pieces
    Streaming,         // more than kStreamingThreshold left: non-temporal stores
};

// Above this many remaining elements the blocks bypass the cache.  Streaming
// only pays once source and destination together no longer fit the last-level
// cache: measured on an 8 MiB-L3 machine, non-temporal stores were 4-5x slower
// than cached ones at 64 KiB and ~20% slower at 4-8 MiB, and 15-50% faster
// from 12 MiB up.  The bits copied are the same either way.
constexpr int32_t kStreamingThreshold = 1 << 21;

CopyBlockPath copyBlockPath(const float* src, float* dst, int32_t n);

// dst[i] = src[i] bit for bit, n >= 1, non-overlapping.
void copyKernel(const float* src, float* dst, int32_t n);

}  // namespace velkor
