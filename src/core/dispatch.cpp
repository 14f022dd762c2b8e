#include "core/dispatch.h"

#include <cstdint>

// A build against the scalar twin of the SIMD layer has only the sse2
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

// AVX-512 Foundation and its vector-length extension (the 512-bit build is
// compiled with both), and the OS saving the opmask registers and all 512
// bits of all 32 vector registers.  Asked only where AVX is there.
bool detectAvx512() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kAvx512f = 1u << 16, kAvx512vl = 1u << 31;
    if ((ebx & kAvx512f) == 0 || (ebx & kAvx512vl) == 0) return false;
    constexpr uint64_t kSseYmmOpmaskZmm = 0xE6;
    return (readXcr0() & kSseYmmOpmaskZmm) == kSseYmmOpmaskZmm;
}
// AVX2 (CPUID leaf 7, EBX bit 5); the register state it needs is the one
// AVX needs, which detectAvx has found saved.  Asked only where AVX is there.
bool detectAvx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kAvx2 = 1u << 5;
    return (ebx & kAvx2) != 0;
}
#else
bool detectAvx() { return false; }
bool detectAvx2() { return false; }
bool detectAvx512() { return false; }
#endif

const bool g_avxSupported = detectAvx();
const bool g_avx2Supported = g_avxSupported && detectAvx2();
// The 512-bit width runs the Avx2 builds of the kernels without a 512-bit
// one, so it needs AVX2 too (every processor with AVX-512F has it).
const bool g_avx512Supported = g_avx2Supported && detectAvx512();
const KernelWidth g_best = g_avx512Supported ? KernelWidth::Avx512
                           : g_avx2Supported ? KernelWidth::Avx2
                           : g_avxSupported  ? KernelWidth::Avx
                                             : KernelWidth::Sse2;
KernelWidth g_active = g_best;

}  // namespace

bool kernelWidthSupported(KernelWidth w) {
    switch (w) {
        case KernelWidth::Sse2: return true;
        case KernelWidth::Avx: return g_avxSupported;
        case KernelWidth::Avx2: return g_avx2Supported;
        case KernelWidth::Avx512: return g_avx512Supported;
    }
    return false;
}

KernelWidth bestKernelWidth() { return g_best; }

KernelWidth activeKernelWidth() { return g_active; }

bool forceKernelWidth(KernelWidth w) {
    if (!kernelWidthSupported(w)) return false;
    g_active = w;
    return true;
}

}  // namespace velkor
