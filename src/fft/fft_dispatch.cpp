// The plain names of the per-width FFT builds: each call goes to the build of
// the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "fft/fft_core.h"

namespace velkor::fft {

namespace {

inline bool useAvx() { return activeKernelWidth() == KernelWidth::Avx; }

}  // namespace

void fftKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    useAvx() ? fftKernelForwardAt<KernelWidth::Avx>(z, N, stageTwiddles, work, scale)
             : fftKernelForwardAt<KernelWidth::Sse2>(z, N, stageTwiddles, work, scale);
}

void fftKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    useAvx() ? fftKernelInverseAt<KernelWidth::Avx>(z, N, stageTwiddles, work, scale)
             : fftKernelInverseAt<KernelWidth::Sse2>(z, N, stageTwiddles, work, scale);
}

void permutedKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    useAvx() ? permutedKernelForwardAt<KernelWidth::Avx>(z, N, stageTwiddles, work, scale)
             : permutedKernelForwardAt<KernelWidth::Sse2>(z, N, stageTwiddles, work, scale);
}

void permutedKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    useAvx() ? permutedKernelInverseAt<KernelWidth::Avx>(z, N, stageTwiddles, work, scale)
             : permutedKernelInverseAt<KernelWidth::Sse2>(z, N, stageTwiddles, work, scale);
}

void planarKernelForward(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale) {
    useAvx() ? planarKernelForwardAt<KernelWidth::Avx>(re, im, z, N, stageTwiddles, work, scale)
             : planarKernelForwardAt<KernelWidth::Sse2>(re, im, z, N, stageTwiddles, work, scale);
}

void planarKernelInverse(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale) {
    useAvx() ? planarKernelInverseAt<KernelWidth::Avx>(re, im, z, N, stageTwiddles, work, scale)
             : planarKernelInverseAt<KernelWidth::Sse2>(re, im, z, N, stageTwiddles, work, scale);
}

void radix2Combine(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                   int32_t strip, float scale) {
    useAvx() ? radix2CombineAt<KernelWidth::Avx>(z, len, sub, tw, N, direction, strip, scale)
             : radix2CombineAt<KernelWidth::Sse2>(z, len, sub, tw, N, direction, strip, scale);
}

void realSplitStep(float* z, int64_t N, int32_t direction, const float* table, float scale) {
    useAvx() ? realSplitStepAt<KernelWidth::Avx>(z, N, direction, table, scale)
             : realSplitStepAt<KernelWidth::Sse2>(z, N, direction, table, scale);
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
