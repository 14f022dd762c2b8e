#include "vector/tovarith_kernels.h"

#include <cstring>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {

inline bool aligned(const void* p, uintptr_t to) { return (reinterpret_cast<uintptr_t>(p) & (to - 1)) == 0; }

// Elements from p (4-byte aligned) to the next 16-byte boundary.
inline int32_t headTo16(const float* p) {
    if (!aligned(p, 4)) return INT32_MAX;  // never reaches alignment
    return static_cast<int32_t>(((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15) / 4);
}

// Bit copy of one float through an integer, so that signalling NaNs cannot
// be quietened on the way (the 32-bit build has x87 float returns).
inline void copyWord(float* d, const float* s) { std::memcpy(d, s, 4); }

}  // namespace

bool copyStreams(const float* dst, int32_t n) {
    const int32_t head = headTo16(dst);
    return head < n && n - head > kStreamingThreshold;
}

void copyKernel(const float* src, float* dst, int32_t n) {
    if (!copyStreams(dst, n)) {
        // Copies that stay in the cache go through the C library's memcpy,
        // which moves them with the widest loads and stores the processor
        // has; an sse2 loop of 16-byte moves reached only half its speed at
        // 1 KiB.  The bits moved are the same on every path.
        __builtin_memcpy(dst, src, static_cast<size_t>(n) * 4);
        return;
    }
    // Head: single elements until dst is 16-byte aligned.  A dst that is not
    // even 4-byte aligned never gets here (its head takes every element).
    const int32_t head = headTo16(dst);
    for (int32_t i = 0; i < head; ++i) copyWord(dst + i, src + i);
    src += head;
    dst += head;
    int32_t left = n - head;
    for (; left >= 16; left -= 16, src += 16, dst += 16) {
        v4f a = loadu(src), b = loadu(src + 4), c = loadu(src + 8), d = loadu(src + 12);
        stream(dst, a);
        stream(dst + 4, b);
        stream(dst + 8, c);
        stream(dst + 12, d);
    }
    // The non-temporal stores must be visible before the copy returns.
    storeFence();
    for (; left >= 4; left -= 4, src += 4, dst += 4) store(dst, loadu(src));
    for (int32_t i = 0; i < left; ++i) copyWord(dst + i, src + i);
}

}  // namespace velkor
