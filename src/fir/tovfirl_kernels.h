// FIR block-filtering kernels.  They check nothing: the front has made its
// checks, and the lengths inside the records are trusted.
//
// Notation: N taps, delay array d of L floats in reverse chronological order
// (d[0] the newest input), x the input block, y the output block.  v(n) is
// the input stream as the block sees it: x[n] for n >= 0 and the history
// d[-1 - n] before the block.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"

namespace velkor::fir {

// Single-rate: y[i] = sum over k of taps[k] * v(i - k), for c outputs, in
// the three regimes whose rounding differs (see the kernel file).
void singleRateBlock(const float* taps, int32_t N, float* d, int32_t L, const float* x, float* y, int32_t c);

// The kernels built once per target, both names of each, from their list
// fir/width_kernels.h (which says what each computes): directPathGroups, the
// single-rate kernel's direct path, and multiRateBlock, the multi-rate one.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "fir/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

// v(n): the block for n >= 0, the history before it.
inline float streamAt(const float* hist, const float* x, int64_t n) { return n >= 0 ? x[n] : hist[-1 - n]; }

// Moves count floats from d up to d + shift (shift > 0) in byteMove calls
// that stay within its 32-bit byte count, the top piece first so that no
// piece overwrites source another still has to read.
void shiftUpFloats(float* d, int64_t shift, int64_t count);

// A piece of the single-rate kernel, for tests that pin down its arithmetic
// on its own (the direct path, directPathGroups, is one of the kernels above).
namespace detail {
// Shift-path output i (0 <= i < L - 1), from the block and the history d as
// it was before the block: head of N mod 4 products, then four lane sums.
float shiftPathOutput(const float* taps, int32_t N, const float* hist, const float* x, int64_t i);
}  // namespace detail

}  // namespace velkor::fir
