#include "core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/simd.h"

namespace velkor {

namespace {

constexpr uint64_t kExtraBytes = 36;

// The tests' observer, null in every program that does not install one.  A
// relaxed load is enough: the pointer is written once, before the threads that
// allocate are started (thread creation orders the write before their reads),
// and the observer it points to is constant.  An atomic rather than a plain
// pointer so that installing it while another thread allocates is not a data
// race either.
std::atomic<const AllocObserver*> g_observer{nullptr};

// byteMove backward: dst above src inside the source range.  It mirrors the
// forward copy's division: ranges of at most 32 bytes byte by byte; longer
// ones single bytes from the top until the destination end is 8-byte
// aligned, 32-byte blocks in 8-byte words down, then the rest one byte at a
// time.  dEnd and sEnd point one past the ends.
void moveDownwards(unsigned char* dEnd, const unsigned char* sEnd, int32_t count) {
    if (count <= 32) {
        for (int32_t i = 0; i < count; ++i) *--dEnd = *--sEnd;
        return;
    }
    int32_t head = static_cast<int32_t>(reinterpret_cast<uintptr_t>(dEnd) & 7);
    for (int32_t i = 0; i < head; ++i) *--dEnd = *--sEnd;
    count -= head;
    while (count >= 32) {
        simd::prefetch<simd::Locality::NonTemporal>(sEnd - 256);
        dEnd -= 32;
        sEnd -= 32;
        uint64_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = load8(sEnd + 8 * i);
        for (int i = 0; i < 4; ++i) store8(dEnd + 8 * i, w[i]);
        count -= 32;
    }
    while (count-- > 0) *--dEnd = *--sEnd;
}

}  // namespace

void* alignedAlloc(int64_t bytes) {
    if (bytes < 0) return nullptr;
    uint64_t ask = static_cast<uint64_t>(bytes);
    if (ask > std::numeric_limits<size_t>::max() - kExtraBytes) return nullptr;
    const AllocObserver* observer = g_observer.load(std::memory_order_relaxed);
    if (observer && !observer->beforeMalloc(ask)) return nullptr;
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(ask + kExtraBytes)));
    if (!raw) return nullptr;
    // First multiple of 32 at least 4 bytes in; malloc's own alignment (8 or 16)
    // keeps at least a pointer's width in front of the block.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 35u) & ~static_cast<uintptr_t>(31u);
    static_assert(alignof(std::max_align_t) >= sizeof(void*), "room for the raw address");
    unsigned char* block = reinterpret_cast<unsigned char*>(aligned);
    std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
    if (observer) observer->allocated();
    return block;
}

float* alignedAllocFloats(int64_t count) {
    if (count < 0 || count > std::numeric_limits<int64_t>::max() / 4) return nullptr;
    return static_cast<float*>(alignedAlloc(count * 4));
}

float* alignedAllocComplex(int64_t count) {
    if (count < 0 || count > std::numeric_limits<int64_t>::max() / 8) return nullptr;
    return static_cast<float*>(alignedAlloc(count * 8));
}

void alignedFree(void* block) {
    if (!block) return;
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
    if (const AllocObserver* observer = g_observer.load(std::memory_order_relaxed)) observer->freed();
    std::free(raw);
}

void* byteFill(void* dst, int32_t value, int32_t count) {
    if (!dst || count <= 0) return dst;
    unsigned char* p = static_cast<unsigned char*>(dst);
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    if (count <= 32) {
        for (int32_t i = 0; i < count; ++i) p[i] = byte;
        return dst;
    }
    const uint64_t pattern = 0x0101010101010101ull * byte;
    int32_t head = static_cast<int32_t>((8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7);
    for (int32_t i = 0; i < head; ++i) *p++ = byte;
    count -= head;
    int32_t blocks = count & ~31;
    int32_t tail = count & 31;
    while (blocks >= 64) {
        for (int i = 0; i < 8; ++i) store8(p + 8 * i, pattern);
        p += 64;
        blocks -= 64;
    }
    if (blocks >= 32) {
        for (int i = 0; i < 4; ++i) store8(p + 8 * i, pattern);
        p += 32;
    }
    for (int32_t i = 0; i < tail; ++i) *p++ = byte;
    return dst;
}

void* byteCopy(void* dst, const void* src, int32_t count) {
    if (!dst || !src || count <= 0 || dst == src) return dst;
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (count <= 32) {
        for (int32_t i = 0; i < count; ++i) d[i] = s[i];
        return dst;
    }
    int32_t head = static_cast<int32_t>((8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7);
    for (int32_t i = 0; i < head; ++i) *d++ = *s++;
    count -= head;
    int32_t blocks = count & ~31;
    int32_t tail = count & 31;
    // Each block is loaded whole before any of it is stored, which keeps the
    // forward copy correct when dst lies before an overlapping src.
    while (blocks >= 64) {
        uint64_t w[8];
        for (int i = 0; i < 8; ++i) w[i] = load8(s + 8 * i);
        for (int i = 0; i < 8; ++i) store8(d + 8 * i, w[i]);
        d += 64;
        s += 64;
        blocks -= 64;
    }
    if (blocks >= 32) {
        uint64_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = load8(s + 8 * i);
        for (int i = 0; i < 4; ++i) store8(d + 8 * i, w[i]);
        d += 32;
        s += 32;
    }
    for (int32_t i = 0; i < tail; ++i) *d++ = *s++;
    return dst;
}

// Upwards byteMove is the forward copy, which loads every block whole before
// storing any of it and so stays correct when dst lies below an overlapping
// src; downwards it is moveDownwards.
void byteMove(void* dst, const void* src, int32_t nbytes) {
    if (!dst || !src || nbytes <= 0 || dst == src) return;
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const uintptr_t da = reinterpret_cast<uintptr_t>(d);
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s);
    if (da > sa && da - sa < static_cast<uintptr_t>(nbytes))
        moveDownwards(d + nbytes, s + nbytes, nbytes);
    else
        byteCopy(d, s, nbytes);
}

void setAllocObserver(const AllocObserver* observer) {
    g_observer.store(observer, std::memory_order_relaxed);
}

}  // namespace velkor
