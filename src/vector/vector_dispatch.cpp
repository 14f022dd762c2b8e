// The plain names of the per-width vector kernels: each call goes to the
// build of the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "vector/tovarith_kernels.h"
#include "vector/tovcvrts_kernels.h"
#include "vector/tovlnexp_kernels.h"
#include "vector/tovvec_kernels.h"

namespace velkor {

// The lambda takes the width as a template parameter, so the run-time choice made by onActiveWidth
// selects among kernels instantiated at compile time. The arguments are captured by reference, so
// the lambda has to run before this function returns.
void scaleKernel(float val, float* dst, int32_t n) {
    onActiveWidth([&]<KernelWidth W>() { scaleKernelAt<W>(val, dst, n); });
}

void cartToPolarKernel(const float* src, float* mag, float* phase, int32_t n) {
    onActiveWidth([&]<KernelWidth W>() { cartToPolarKernelAt<W>(src, mag, phase, n); });
}

void polarToCartKernel(const float* mag, const float* phase, float* dst, int32_t n) {
    onActiveWidth([&]<KernelWidth W>() { polarToCartKernelAt<W>(mag, phase, dst, n); });
}

void lnKernel(const float* src, float* dst, int32_t n) {
    onActiveWidth([&]<KernelWidth W>() { lnKernelAt<W>(src, dst, n); });
}

void absKernel(float* v, int32_t n) {
    onActiveWidth([&]<KernelWidth W>() { absKernelAt<W>(v, n); });
}

int sqrtKernel(float* v, int32_t n) {
    // The lambda returns nothing, so the chosen kernel's result comes out through this captured
    // variable.
    int negative = 0;
    onActiveWidth([&]<KernelWidth W>() { negative = sqrtKernelAt<W>(v, n); });
    return negative;
}

// Level and clipBelow pass through unchanged; the direction of clipping is decided inside the
// kernel, not by the dispatch.
void threshKernel(float* v, int32_t n, float level, bool clipBelow) {
    onActiveWidth([&]<KernelWidth W>() { threshKernelAt<W>(v, n, level, clipBelow); });
}

}  // namespace velkor
