// The plain names of the per-width FFT builds: each call goes to the build of
// the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "fft/fft_core.h"

namespace velkor::fft {

namespace {

inline bool useAvx() { return activeKernelWidth() == KernelWidth::Avx; }

}  // namespace

void fftKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work) {
    useAvx() ? fftKernelForwardAt<KernelWidth::Avx>(z, N, stageTwiddles, work)
             : fftKernelForwardAt<KernelWidth::Sse2>(z, N, stageTwiddles, work);
}

void fftKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work) {
    useAvx() ? fftKernelInverseAt<KernelWidth::Avx>(z, N, stageTwiddles, work)
             : fftKernelInverseAt<KernelWidth::Sse2>(z, N, stageTwiddles, work);
}

void permutedKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work) {
    useAvx() ? permutedKernelForwardAt<KernelWidth::Avx>(z, N, stageTwiddles, work)
             : permutedKernelForwardAt<KernelWidth::Sse2>(z, N, stageTwiddles, work);
}

void permutedKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work) {
    useAvx() ? permutedKernelInverseAt<KernelWidth::Avx>(z, N, stageTwiddles, work)
             : permutedKernelInverseAt<KernelWidth::Sse2>(z, N, stageTwiddles, work);
}

void planarKernelForward(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work) {
    useAvx() ? planarKernelForwardAt<KernelWidth::Avx>(re, im, z, N, stageTwiddles, work)
             : planarKernelForwardAt<KernelWidth::Sse2>(re, im, z, N, stageTwiddles, work);
}

void planarKernelInverse(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work) {
    useAvx() ? planarKernelInverseAt<KernelWidth::Avx>(re, im, z, N, stageTwiddles, work)
             : planarKernelInverseAt<KernelWidth::Sse2>(re, im, z, N, stageTwiddles, work);
}

void radix2Combine(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                   int32_t strip) {
    useAvx() ? radix2CombineAt<KernelWidth::Avx>(z, len, sub, tw, N, direction, strip)
             : radix2CombineAt<KernelWidth::Sse2>(z, len, sub, tw, N, direction, strip);
}

void realSplitStep(float* z, int64_t N, int32_t direction, const float* table) {
    useAvx() ? realSplitStepAt<KernelWidth::Avx>(z, N, direction, table)
             : realSplitStepAt<KernelWidth::Sse2>(z, N, direction, table);
}

void ccsSplitStep(const float* src, float* dst, int64_t N, int32_t direction, const float* table) {
    useAvx() ? ccsSplitStepAt<KernelWidth::Avx>(src, dst, N, direction, table)
             : ccsSplitStepAt<KernelWidth::Sse2>(src, dst, N, direction, table);
}

void ccsSplitPlanar(const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table) {
    useAvx() ? ccsSplitPlanarAt<KernelWidth::Avx>(src, re, im, N, direction, table)
             : ccsSplitPlanarAt<KernelWidth::Sse2>(src, re, im, N, direction, table);
}

}  // namespace velkor::fft
