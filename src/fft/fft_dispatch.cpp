// The plain names of the per-width FFT builds: each call goes to the build of
// the width chosen at load (see core/dispatch.h).
#include "core/dispatch.h"
#include "fft/fft_core.h"

namespace velkor::fft {

namespace {

// Every FFT file has a 512-bit build (sources.cmake).
template <class Fn>
inline void onFftWidth(Fn&& fn) {
    onActiveWidth<KernelWidth::Avx512>(static_cast<Fn&&>(fn));
}

}  // namespace

void fftKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { fftKernelForwardAt<W>(z, N, stageTwiddles, work, scale); });
}

void fftKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { fftKernelInverseAt<W>(z, N, stageTwiddles, work, scale); });
}

void permutedKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { permutedKernelForwardAt<W>(z, N, stageTwiddles, work, scale); });
}

void permutedKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { permutedKernelInverseAt<W>(z, N, stageTwiddles, work, scale); });
}

void planarKernelForward(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { planarKernelForwardAt<W>(re, im, z, N, stageTwiddles, work, scale); });
}

void planarKernelInverse(const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles,
                         float* work, float scale) {
    onFftWidth([&]<KernelWidth W>() { planarKernelInverseAt<W>(re, im, z, N, stageTwiddles, work, scale); });
}

void smallRealForward(float* z, int64_t N, const FftTables& t) {
    onFftWidth([&]<KernelWidth W>() { smallRealForwardAt<W>(z, N, t); });
}

void radix2Combine(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                   float scale) {
    onFftWidth([&]<KernelWidth W>() { radix2CombineAt<W>(z, len, sub, tw, N, direction, scale); });
}

void realSplitStep(float* z, int64_t N, int32_t direction, const float* table, float scale) {
    onFftWidth([&]<KernelWidth W>() { realSplitStepAt<W>(z, N, direction, table, scale); });
}

void ccsSplitStep(const float* src, float* dst, int64_t N, int32_t direction, const float* table) {
    onFftWidth([&]<KernelWidth W>() { ccsSplitStepAt<W>(src, dst, N, direction, table); });
}

void ccsSplitPlanar(const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table) {
    onFftWidth([&]<KernelWidth W>() { ccsSplitPlanarAt<W>(src, re, im, N, direction, table); });
}

}  // namespace velkor::fft
