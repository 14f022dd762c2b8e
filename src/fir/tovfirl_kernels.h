// FIR block-filtering kernels.  They check nothing: the front has made its
// checks, and the lengths inside the records are trusted.
//
// Notation: N taps, delay array d of L floats in reverse chronological order
// (d[0] the newest input), x the input block, y the output block.  v(n) is
// the input stream as the block sees it: x[n] for n >= 0 and the history
// d[-1 - n] before the block.
#pragma once

#include <cstdint>

#include "core/dispatch.h"

namespace velkor::fir {

// Single-rate: y[i] = sum over k of taps[k] * v(i - k), for c outputs, in
// the three regimes whose rounding differs (see the kernel file).
void singleRateBlock(const float* taps, int32_t N, float* d, int32_t L, const float* x, float* y, int32_t c);

// Multi-rate on the fine grid of U * D * numIters steps: input q sits at
// step Pu + q U, an output is taken at every step s = Pd + t D and is
//   y[t] = sum over j of taps[b + j U] * v(q - j),   q = floor((s - Pu) / U),
//                                                    b = s - Pu - q U,
// summed in increasing j in double and rounded once to float.  Reads
// D * numIters inputs and writes U * numIters outputs.  U = 1 (Pu = 0) is
// the decimating kernel: y[t] = sum over k of taps[k] * v(Pd + t D - k).
// The caller guarantees 1 <= U, 1 <= D, 0 <= Pu < U, 0 <= Pd < D.
void multiRateBlock(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
                    int32_t Pd, const float* x, float* y, int32_t numIters);

// v(n): the block for n >= 0, the history before it.
inline float streamAt(const float* hist, const float* x, int64_t n) { return n >= 0 ? x[n] : hist[-1 - n]; }

// Moves count floats from d up to d + shift (shift > 0) in byteMove calls
// that stay within its 32-bit byte count, the top piece first so that no
// piece overwrites source another still has to read.
void shiftUpFloats(float* d, int64_t shift, int64_t count);

// The pieces of the single-rate kernel, for tests that pin down each
// regime's arithmetic on its own.
namespace detail {
// Shift-path output i (0 <= i < L - 1), from the block and the history d as
// it was before the block: head of N mod 4 products, then four lane sums.
float shiftPathOutput(const float* taps, int32_t N, const float* hist, const float* x, int64_t i);
// Direct-path outputs y[j] = sum_k taps[k] * x[j + N - 1 - k] for j < count,
// where count is a multiple of 4: even / odd partial sums per output.  Runs
// the build of the width chosen at load (fir_dispatch.cpp).
void directPathGroups(const float* taps, int32_t N, const float* x, float* y, int64_t count);
}  // namespace detail

// The direct path built once per register width (fir_direct_path.cpp);
// every build gives the same bits.
template <KernelWidth W>
void directPathGroupsAt(const float* taps, int32_t N, const float* x, float* y, int64_t count);

// The multi-rate kernel built once per register width (fir_multi_rate.cpp);
// multiRateBlock runs the build of the width chosen at load.
template <KernelWidth W>
void multiRateBlockAt(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
                      int32_t Pd, const float* x, float* y, int32_t numIters);

}  // namespace velkor::fir
