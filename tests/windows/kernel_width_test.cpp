// The load-time choice of kernel width, checked against what Windows itself
// says it saves on a thread switch (GetEnabledXStateFeatures) rather than
// against XGETBV, which is what the library reads.  A wrong answer in either
// direction matters: a width the system does not save corrupts registers at
// random, and a width missed would let the forced-width test programs fall
// back to the narrower kernels without a word, so that the wider ones would
// never run here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstdint>

#include "core/dispatch.h"

namespace {

struct Processor {
    bool avx = false;
    bool avx2 = false;
    bool avx512 = false;  // AVX-512F and VL, as the 512-bit build is compiled
};

Processor whatTheProcessorHas() {
    Processor p;
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) p.avx = (ecx & (1u << 28)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        p.avx2 = (ebx & (1u << 5)) != 0;
        p.avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 31)) != 0;
    }
    return p;
}

TEST(WindowsKernelWidth, TheLoadTimeChoiceIsWhatTheProcessorHasAndTheSystemSaves) {
#if defined(VELKOR_SIMD_SCALAR)
    GTEST_SKIP() << "a build against the scalar twin has the sse2 target only";
#endif
    using GetFeatures = DWORD64(WINAPI*)();
    const auto getFeatures = reinterpret_cast<GetFeatures>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetEnabledXStateFeatures")));
    ASSERT_NE(getFeatures, nullptr) << "a system before Windows 7 SP1 saves no AVX state at all";
    const DWORD64 saved = getFeatures();
    constexpr DWORD64 kAvxState = 1u << 2;                                 // upper halves of YMM0-15
    constexpr DWORD64 kAvx512State = (1u << 5) | (1u << 6) | (1u << 7);  // opmasks, ZMM0-15 upper, ZMM16-31
    const Processor cpu = whatTheProcessorHas();

    const bool avx = cpu.avx && (saved & kAvxState) == kAvxState;
    const bool avx2 = avx && cpu.avx2;
    // The 512-bit builds also run the avx2 ones, so they need AVX2 as well.
    const bool avx512 = avx2 && cpu.avx512 && (saved & kAvx512State) == kAvx512State;
    EXPECT_EQ(velkor::kernelWidthSupported(velkor::KernelWidth::Sse2), true);
    EXPECT_EQ(velkor::kernelWidthSupported(velkor::KernelWidth::Avx), avx) << "system saves 0x" << std::hex << saved;
    EXPECT_EQ(velkor::kernelWidthSupported(velkor::KernelWidth::Avx2), avx2) << "system saves 0x" << std::hex << saved;
    EXPECT_EQ(velkor::kernelWidthSupported(velkor::KernelWidth::Avx512), avx512)
        << "system saves 0x" << std::hex << saved;
    const velkor::KernelWidth widest =
        avx512 ? velkor::KernelWidth::Avx512
        : avx2 ? velkor::KernelWidth::Avx2
        : avx  ? velkor::KernelWidth::Avx
               : velkor::KernelWidth::Sse2;
    EXPECT_EQ(velkor::bestKernelWidth(), widest);
}

}  // namespace
