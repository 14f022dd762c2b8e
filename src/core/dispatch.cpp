#include "core/dispatch.h"

#include <cstdint>

// A build against the scalar twin of the SIMD layer has only the baseline
// kernels, and a processor other than x86 has no CPUID to ask.
#if !defined(VELKOR_SIMD_SCALAR) && (defined(__x86_64__) || defined(__i386__))
#define VELKOR_DETECT_AVX 1
#include <cpuid.h>
#endif

namespace velkor {

namespace {

#if defined(VELKOR_DETECT_AVX)
// XCR0 through XGETBV (encoded as bytes, so that this file needs no
// extended-state compiler flag).  Only called once OSXSAVE says it exists.
uint64_t readXcr0() {
    uint32_t lo, hi;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

bool detectAvx() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return false;
    // The OS must save both the SSE and the upper AVX register state.
    constexpr uint64_t kSseAndYmm = 0x6;
    return (readXcr0() & kSseAndYmm) == kSseAndYmm;
}
#else
bool detectAvx() { return false; }
#endif

const bool g_avxSupported = detectAvx();
KernelWidth g_active = g_avxSupported ? KernelWidth::Avx : KernelWidth::Sse2;

}  // namespace

bool kernelWidthSupported(KernelWidth w) {
    switch (w) {
        case KernelWidth::Sse2: return true;
        case KernelWidth::Avx: return g_avxSupported;
    }
    return false;
}

KernelWidth bestKernelWidth() { return g_avxSupported ? KernelWidth::Avx : KernelWidth::Sse2; }

KernelWidth activeKernelWidth() { return g_active; }

bool forceKernelWidth(KernelWidth w) {
    if (!kernelWidthSupported(w)) return false;
    g_active = w;
    return true;
}

}  // namespace velkor
