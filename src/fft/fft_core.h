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

#include "core/dispatch.h"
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

// The radix-4 kernels, N = 4 .. 16384 (a power of two), on z in bit-reversed
// order.  work is a buffer of at least N complex values from the aligned
// allocator: the transform runs in place when z is aligned for the kernel's
// vectors, else its intermediate split blocks live in work.
void fftKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
void fftKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);

// The same kernels for N = 128 .. 16384 on z in natural order: the first pass
// performs the bit-reversal permutation as it reads, into the work buffer
// (required, N complex values), and the last stage writes the result back to
// z.  Same numbers as bitReversePermute then the kernel.
void permutedKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
void permutedKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);

// The same for N = 128 .. 16384 with the input given planar: element m is
// (re[m], im[m]).  The result goes to z as interleaved pairs; re and im are
// only read and must not overlap work.
void planarKernelForward(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale);
void planarKernelInverse(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale);

// bitReversePermute(z, N, list) followed by complexFft(z, N, direction, t,
// scale), with the permutation folded into the kernel's first pass for 128
// to 4096 points.
void permutedComplexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale = 0.0f);

// The largest N for smallRealForward.
constexpr int64_t kSmallRealMaxPoints = 64;

// The forward real transform's complex part for N = 16 .. kSmallRealMaxPoints
// as one call: bitReversePermute, the kernel and the forward realSplitStep,
// the same numbers as those three calls.  (At these sizes each call's own
// cost is a noticeable part of the transform.)
void smallRealForward(float* z, int64_t N, const FftTables& t);

// Joins len/sub transformed sub-blocks of sub points each (sub >= 16384) into
// one transform of len points with radix-2 stages in double precision (len
// and sub powers of two, len <= N).  tw is the long twiddle table of the
// whole transform of N points.  Two stages per pass, each twiddle formed
// once per pass and used by every group of it right away.
void radix2Combine(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                   float scale = 0.0f);

// Real transform: z holds the N-point transform of the packed real sequence;
// turns z[1 .. N-1] into X[1 .. N-1] of the 2N-point real transform.  table is
// the real split table of order log2 N + 1.  scale (inverse only, N >= 8) is
// applied to the elements written, that is all but z[N/2].
void realSplitStep(float* z, int64_t N, int32_t direction, const float* table, float scale = 0.0f);

// Packed-spectrum transform: from X[1 .. N-1] in src, the elements 1 .. N-1
// of the complex sequence whose N-point transform gives the real output.
// src and dst may be the same array.  table is the CCS split table.
void ccsSplitStep(const float* src, float* dst, int64_t N, int32_t direction, const float* table);

// ccsSplitStep for N >= 8 with its result written planar: element m of the
// result, m = 1 .. N-1, goes to (re[m], im[m]).  re[0] and im[0] are left
// alone; re and im must not overlap src.
void ccsSplitPlanar(const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table);

// ---- the builds per register width --------------------------------------
// The kernels, split steps and joining stages above are the plain names of
// functions built once per width (fft_kernels.cpp, fft_split.cpp and
// fft_combine.cpp are compiled with each width's flags); the plain names pick
// the build of activeKernelWidth() (fft_dispatch.cpp).  Every build computes
// the same bits.
template <KernelWidth W>
void fftKernelForwardAt(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
template <KernelWidth W>
void fftKernelInverseAt(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
template <KernelWidth W>
void permutedKernelForwardAt(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
template <KernelWidth W>
void permutedKernelInverseAt(float* z, int64_t N, const float* stageTwiddles, float* work, float scale);
template <KernelWidth W>
void planarKernelForwardAt(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                           float* work, float scale);
template <KernelWidth W>
void planarKernelInverseAt(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                           float* work, float scale);
template <KernelWidth W>
void smallRealForwardAt(float* z, int64_t N, const FftTables& t);
template <KernelWidth W>
void radix2CombineAt(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                     float scale);
template <KernelWidth W>
void realSplitStepAt(float* z, int64_t N, int32_t direction, const float* table, float scale);
template <KernelWidth W>
void ccsSplitStepAt(const float* src, float* dst, int64_t N, int32_t direction, const float* table);
template <KernelWidth W>
void ccsSplitPlanarAt(const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table);

// The width a per-width file is being compiled for.
constexpr KernelWidth kBuildWidth = KernelWidth::VELKOR_KERNEL_WIDTH;

}  // namespace velkor::fft
