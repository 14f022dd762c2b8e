// The complex-data IIR kernels behind tovcsbIirl: real coefficients from a
// real-data tap state, complex samples and a complex delay line (the real
// part of every value first, then the imaginary part).
//
// Every kernel takes the five arguments tovcsbIirl has validated: a set-up
// tap state, a delay state whose line holds `order` complex values (null only
// for order 0), numIters >= 0 complex input samples and room for as many
// outputs.  Kernels check nothing and report nothing; numIters 0 reads and
// writes nothing.  The real and imaginary parts never mix: each part follows
// the real-data recurrences on its own.
//
// In place: outSamps may equal inSamps on every kernel, since each step reads
// all of its inputs before it writes an output.  Other overlaps are not
// supported.  No kernel needs more than float alignment of the sample arrays
// or the delay line.
//
// Precision.  The "x87-style" kernels carry every value inside a step in
// double (what the x87 unit gives at its usual 53-bit precision control) and
// round each stored output part and delay-entry part to float.  The SSE
// kernels mix: see the comment above each of them.
#pragma once

#include <cstdint>

#include "velkor/velkor.h"

namespace velkor::iir {

using ComplexKernel = void (*)(const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps,
                               float* outSamps, int32_t numIters);

// x87-style paths; they read only the normalised coefficients at the start of
// the array in use, so they serve every layout.
void complexGainKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);        // order 0
void complexFirstOrderKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // order 1
void complexArbitraryX87Kernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // >= 2
void complexCascadeX87Kernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

// SSE kernels on the tables of the library's buffer.
void complexArbitrarySseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // layout 1, order >= 3
void complexCascadeSseKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);    // layout 3, order >= 2

enum class ComplexKernelId {
    Gain,
    FirstOrder,
    ArbitraryX87,
    ArbitrarySse,
    CascadeX87,
    CascadeSse,
};

// The kernel for a set-up tap state: by `layout` and `order` alone.
ComplexKernelId chooseComplexKernel(int32_t layout, int32_t order);
ComplexKernel complexKernelFunction(ComplexKernelId id);

}  // namespace velkor::iir
