// The complex transform under the real and packed-spectrum FFTs, and the two
// split steps that turn an N-point complex transform into an n = 2N point
// real one.  Kernels check nothing: the fronts in tovffts.cpp have validated
// the arguments and acquired the tables and the work buffer, and hand them
// down; nothing here goes back to the cache.
//
// Layout: complex values are interleaved float pairs, real part first.  The
// radix-4 kernels work internally on "split blocks": element e lives in block
// e/4, lane e%4, a block being four real parts followed by four imaginary
// parts (32 bytes, the size of the four interleaved elements it replaces).
//
// Direction: +1 is forward (exp(-2 pi j k m / N), the stored twiddles), any
// value <= 0 is inverse (their conjugates).  Nothing here scales.
#pragma once

#include <cstdint>

#include "core/width_kernels.h"
#include "fft/fft_tables.h"

namespace velkor::fft {

// Sizes above this many complex points are transformed as 16384-point pieces
// joined by radix-2 stages.
constexpr int64_t kKernelMaxPoints = 16384;

// `scale`, where a function takes it: the inverse's factor 1/n, multiplied
// into every value the function writes last (the same product per element as
// a separate scaling pass), or 0 for none.

// In-place bit-reversal permutation of N complex values driven by the swap
// list of log2 N (see fft_tables.h); nothing for N < 4.
void bitReversePermute(float* z, int64_t N, const int32_t* list);

// N-point DFT of z given in bit-reversed order, result in natural order, on
// the tables and the work buffer of log2 N that the transform acquired.
// scale is applied from N = 16 on (smaller sizes ignore it).
void complexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale = 0.0f);

// bitReversePermute(z, N, list) followed by complexFft(z, N, direction, t,
// scale), with the permutation folded into the kernel's first pass for 128
// to 4096 points.
void permutedComplexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale = 0.0f);

// The largest N for smallRealForward.
constexpr int64_t kSmallRealMaxPoints = 64;

// ---- the kernels built once per target -----------------------------------
// The radix-4 kernels, the split steps and the joining stages (the list
// fft/width_kernels.h says what each computes) are built once per target:
// each plain name calls the build of the target chosen at load
// (fft_dispatch.cpp), nameAt<W> is the build for target W.  Every build gives
// the same bits.
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "fft/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor::fft
