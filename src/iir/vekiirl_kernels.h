// The low-level IIR kernels behind tovsbIirl (real data) and tovcsbIirl
// (complex data, real coefficients), and the choice between them.
//
// Every kernel takes the five arguments its block filter has validated: a
// set-up tap state, a delay state whose line holds `order` values (floats for
// real data, complex values for complex data; null only for order 0),
// numIters >= 0 input samples and room for as many outputs.  Kernels check
// nothing and report nothing.  numIters 0 reads and writes nothing.
//
// A complex value is two floats, real part first; the real and imaginary
// parts never mix: each follows the real-data recurrences on its own.
//
// In place: outSamps may equal inSamps on every kernel; each step reads all
// of its inputs before it writes an output.  Other overlaps are not supported.
// No kernel needs more than float alignment of the sample arrays or the delay
// line.
//
// Precision: the double-step kernels carry every value inside a step in
// double and round each stored output and delay entry to float.  (That is
// what the x87 unit gives at its usual 53-bit precision control; here the
// steps are plain double arithmetic.)  The table-driven single-precision
// kernels work on the tables of the library's buffer in single precision,
// except where the comment above a kernel says which of its steps are carried
// in double: the two-sample steps of the one-section cascade, and parts of
// the complex kernels.  The real table-driven cascade kernels of two or more
// sections and the complex one give the same bits whatever the step form, so
// their results do not depend on how a signal is split into blocks.
#pragma once

#include <cstdint>
#include <utility>

#include "core/simd.h"
#include "core/width_kernels.h"
#include "velkor/velkor.h"

namespace velkor::iir {

using IirlKernel = void (*)(const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps,
                            float* outSamps, int32_t numIters);

// ---- real data ----------------------------------------------------------------

// Double-step kernels (vekiirl_double_kernels.cpp); they read only the
// normalised coefficients at the start of the array in use, so they serve
// every layout.
void gainKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);          // order 0
void firstOrderKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);    // order 1
void arbitraryDoubleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // order >= 2
void cascadeDoubleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

// Table-driven single-precision arbitrary-order kernels
// (vekiirl_arb_kernels.cpp); layout IIR_ARB_TABLES.
void arbOrder3TableSingleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void arbOrder4TableSingleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);
void arbAnyOrderTableSingleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // >= 5

// Table-driven single-precision cascade kernels (vekiirl_bq_kernels.cpp);
// layout IIR_BQ_TABLES: cascade1TableSingleKernel (one section),
// cascade2TableSingleKernel (two) and cascadeAnyTableSingleKernel (three or
// more), declared with the complex cascade from the list of per-target
// kernels below.

enum class IirlKernelId {
    Gain,
    FirstOrder,
    ArbitraryDouble,
    ArbOrder3TableSingle,
    ArbOrder4TableSingle,
    ArbAnyOrderTableSingle,
    CascadeDouble,
    Cascade1TableSingle,
    Cascade2TableSingle,
    CascadeAnyTableSingle,
};

// ---- complex data (vekiirl_complex_kernels.cpp) ---------------------------------

// Double-step kernels; like the real ones they serve every layout.
void complexGainKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);        // order 0
void complexFirstOrderKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // order 1
void complexArbitraryDoubleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);  // >= 2
void complexCascadeDoubleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

// Table-driven kernels on the tables of the library's buffer: the
// arbitrary-order one (layout 1, order >= 3) here, and the cascade
// complexCascadeTableSingleKernel (layout 3, order >= 2,
// vekiirl_complex_bq_kernels.cpp) from the list below.
void complexArbitraryTableSingleKernel(const IirTapState*, const IirDlyState*, const float*, float*, int32_t);

enum class ComplexKernelId {
    Gain,
    FirstOrder,
    ArbitraryDouble,
    ArbitraryTableSingle,
    CascadeDouble,
    CascadeTableSingle,
};

// ---- the kernels built once per target ------------------------------------------
// The cascades' files are built once per target (the list iir/width_kernels.h);
// each plain name calls the build of the target chosen at load
// (vekiirl_dispatch.cpp), nameAt<W> is the build for target W.  Every build
// gives the same bits: the avx one keeps every product, sum and difference of
// the sse2 one and only puts more sections in one instruction where that
// pays.  (The arbitrary-order kernels gain nothing from it: their block step
// waits on the serial chain of the four outputs, not on the line.)
#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "iir/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

// ---- the choice (vekiirl_kernel_choice.cpp) -------------------------------------
// By `layout` and `order` alone: the block length only decides, inside a
// kernel, how samples are split among its step forms, and the alignment of
// the caller's arrays decides nothing.
IirlKernelId chooseKernel(int32_t layout, int32_t order);
IirlKernel kernelFunction(IirlKernelId id);
ComplexKernelId chooseComplexKernel(int32_t layout, int32_t order);
IirlKernel complexKernelFunction(ComplexKernelId id);

// ---- shared by the kernel files --------------------------------------------------

// A cascade of q sections in runs of at most kMax: run.template
// operator()<Q>(k) for k = 0, kMax, 2 kMax, ... below q, Q being the
// sections of that run (kMax, or the rest for the last one).  The kernels
// give each run the whole block, the later ones in place on the output of
// the run before.
template <int kMax, class Run>
inline void forEachRunOfSections(int64_t q, Run&& run) {
    for (int64_t k = 0; k < q; k += kMax) {
        const int64_t sections = q - k < kMax ? q - k : kMax;
        [&]<int... I>(std::integer_sequence<int, I...>) {
            (void)((sections == I + 1 && (run.template operator()<I + 1>(k), true)) || ...);
        }(std::make_integer_sequence<int, kMax>{});
    }
}

// The groups of four float lanes in a vector of V (1 for v4f, 2 for v8f).
template <class V>
inline constexpr int kGroupsIn = static_cast<int>(sizeof(V) / sizeof(simd::v4f));

// Group h of v (h below kGroupsIn<V>), for the loops over groups that the
// compiler unrolls.
template <class V>
inline simd::v4f groupAt(V v, int h) {
    static_assert(kGroupsIn<V> <= 2);
    return h == 0 ? simd::group<0>(v) : simd::group<kGroupsIn<V> - 1>(v);
}

// Input and output 32 bytes ahead, marked for one use so that they do not
// displace what the filter keeps in the cache.  A hint only: it changes no
// value.
inline void prefetchAhead(const float* in, const float* out) {
    simd::prefetch<simd::Locality::NonTemporal>(in + 8);
    simd::prefetch<simd::Locality::NonTemporal>(out + 8);
}

}  // namespace velkor::iir
