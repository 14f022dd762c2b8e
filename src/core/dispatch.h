// The one load-time choice of kernel width.
//
// Kernels that gain from wider registers or the VEX encoding are built more
// than once, each build in its own translation unit with that width's
// compiler flags.  Which build runs is decided here, once,
// from CPUID and XGETBV: the wider form needs both the processor's support and
// the operating system's promise to save the wider registers.  Every form
// computes the same bits, so the choice changes speed only.
#pragma once

namespace velkor {

enum class KernelWidth : int {
    // The 128-bit build: legacy SSE encoding on x86, which runs everywhere;
    // NEON on 64-bit ARM, where it is the only build.
    Sse2 = 0,
    Avx = 1,   // VEX encoding (AVX, no FMA): needs CPU and OS support
    // AVX2's 256-bit integer operations (still VEX, no FMA): only kernels
    // whose integer work on bit patterns gains from it have such a build;
    // every other kernel runs its Avx build while this width is active.
    Avx2 = 2,
    // 512-bit registers (AVX-512F and VL, no FMA): needs CPU and OS support.
    // Only kernels that gain from it (eight double lanes, or 32 registers for
    // 256-bit code) have such a build; every other kernel runs its Avx2
    // build while this width is active, or its Avx build where it has none
    // (so this width is active only where AVX2 is there as well).
    Avx512 = 3,
};

// The width every dispatching kernel uses now.
KernelWidth activeKernelWidth();

// Whether this processor and operating system can run kernels of width w.
bool kernelWidthSupported(KernelWidth w);

// The best width the machine supports (what the library starts with).
KernelWidth bestKernelWidth();

// Tests and benchmarks: make every dispatching kernel use width w from now
// on.  Returns false (and changes nothing) when the machine cannot run w.
// Not exported; not for use while other threads run kernels.
bool forceKernelWidth(KernelWidth w);

// fn.operator()<W>() for the build W that serves the active width: how a
// kernel's plain name calls the build of the width chosen at load.  Widest is
// the widest build the kernel has; its builds are Sse2, Avx and Widest, and
// the active width runs the widest of them that is not wider than itself
// (the widths are numbered in that order).  A build against the scalar twin
// of the SIMD layer, and a 64-bit ARM build, have the 128-bit target only,
// and never name another.
template <KernelWidth Widest = KernelWidth::Avx, class Fn>
inline decltype(auto) onActiveWidth(Fn&& fn) {
#if !defined(VELKOR_SIMD_SCALAR) && !defined(__aarch64__)
    const KernelWidth active = activeKernelWidth();
    if constexpr (Widest != KernelWidth::Avx) {
        if (static_cast<int>(active) >= static_cast<int>(Widest)) return fn.template operator()<Widest>();
    }
    if (active != KernelWidth::Sse2) return fn.template operator()<KernelWidth::Avx>();
#endif
    return fn.template operator()<KernelWidth::Sse2>();
}

}  // namespace velkor

// Kernel files built once per width are compiled with VELKOR_KERNEL_WIDTH set
// to the width's name (Sse2, Avx, Avx2, Avx512); every other file is built for the sse2 target.
#ifndef VELKOR_KERNEL_WIDTH
#define VELKOR_KERNEL_WIDTH Sse2
#endif
#define VELKOR_WIDTH_CAT2(a, b) a##b
#define VELKOR_WIDTH_CAT(a, b) VELKOR_WIDTH_CAT2(a, b)
#define VELKOR_WIDTH_NAMESPACE VELKOR_WIDTH_CAT(width_, VELKOR_KERNEL_WIDTH)
