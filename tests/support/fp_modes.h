// The caller's floating-point control register, for the tests of the
// caller's flush modes: MXCSR on x86, FPCR on 64-bit ARM.
//
// x86 has two controls: flush-to-zero (subnormal results become zero) and
// denormals-are-zero (subnormal operands are read as zero).  ARM has one, FZ,
// which does both at once; there both names below are that bit, and the
// modes a test runs under are "none" and "both".
#pragma once

#include <vector>

#if defined(__aarch64__)
#include <cstdint>
#else
#include <xmmintrin.h>
#endif

namespace velkor::test {

#if defined(__aarch64__)
constexpr unsigned int kFlushToZero = 1u << 24;      // FPCR.FZ
constexpr unsigned int kDenormalsAreZero = 1u << 24; // the same bit
constexpr unsigned int kFpStatusBits = 0;            // FPCR holds controls only (the flags are in FPSR)
inline unsigned int fpControl() {
    uint64_t v;
    __asm__ volatile("mrs %0, fpcr" : "=r"(v));
    return static_cast<unsigned int>(v);
}
inline void setFpControl(unsigned int v) {
    const uint64_t w = v;
    __asm__ volatile("msr fpcr, %0" : : "r"(w));
}
inline std::vector<unsigned int> flushModes() { return {0u, kFlushToZero}; }
#else
constexpr unsigned int kFlushToZero = 0x8000u;
constexpr unsigned int kDenormalsAreZero = 0x0040u;
constexpr unsigned int kFpStatusBits = 0x3Fu;  // the exception flags
inline unsigned int fpControl() { return _mm_getcsr(); }
inline void setFpControl(unsigned int v) { _mm_setcsr(v); }
inline std::vector<unsigned int> flushModes() {
    return {0u, kFlushToZero, kDenormalsAreZero, kFlushToZero | kDenormalsAreZero};
}
#endif

}  // namespace velkor::test
