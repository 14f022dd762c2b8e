// The real-data low-level IIR kernels behind tovsbIirl.
//
// Every kernel takes the five arguments tovsbIirl has validated: a set-up tap
// state, a delay state whose line holds `order` floats (null only for order
// 0), numIters >= 0 input samples and room for as many outputs.  Kernels check
// nothing and report nothing.  numIters 0 reads and writes nothing.
//
// In place: outSamps may equal inSamps on every kernel; each step reads all
// of its inputs before it writes an output.  Other overlaps are not supported.
// No kernel needs more than float alignment of the sample arrays or the delay
// line.
//
// Precision: the "x87-style" kernels carry every value inside a step in double
// (the x87 unit at its usual 53-bit precision control gives the same results)
// and round each stored output and delay entry to float; the SSE kernels work
// in single precision throughout, except the two-sample steps of the
// one-section kernel, which are x87-style.  The SSE cascade kernels of two or
// more sections give the same bits whatever the step form, so their results
// do not depend on how a signal is split into blocks.
#pragma once

#include <cstdint>

#include "velkor/velkor.h"

namespace velkor::iir {

using IirlKernel = void (*)(const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps,
                            float* outSamps, int32_t numIters);

// x87-style paths (vekiirl_scalar_kernels.cpp); they read only the normalised
// coefficients at the start of the array in use.
void gainKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);        // order 0
void firstOrderKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // order 1
void arbitraryX87Kernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // order >= 2
void cascadeX87Kernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

// SSE arbitrary-order kernels (vekiirl_arb_kernels.cpp); layout IIR_ARB_TABLES.
void arbOrder3SseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void arbOrder4SseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void arbAnyOrderSseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // >= 5

// SSE cascade kernels (vekiirl_bq_kernels.cpp); layout IIR_BQ_TABLES.
void cascade1SseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void cascade2SseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void cascadeAnySseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

enum class IirlKernelId {
    Gain,
    FirstOrder,
    ArbitraryX87,
    ArbOrder3Sse,
    ArbOrder4Sse,
    ArbAnyOrderSse,
    CascadeX87,
    Cascade1Sse,
    Cascade2Sse,
    CascadeAnySse,
};

// The kernel for a set-up tap state: by `layout` and `order` alone.
IirlKernelId chooseKernel(int32_t layout, int32_t order);
IirlKernel kernelFunction(IirlKernelId id);

}  // namespace velkor::iir
