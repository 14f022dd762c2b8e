// byteMove: the moves are split like the forward byte copy of the core:
// ranges of at most 32 bytes byte by byte, longer ones in 8-byte words after
// a head that aligns the destination.  Every block of words is loaded whole
// before any of it is stored, which is what makes each direction safe for
// the overlap it is chosen for.
#include "fir/byte_move.h"

#include <cstring>

#include "core/simd.h"

namespace velkor {

namespace {

inline uint64_t load8(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store8(unsigned char* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Forward: dst below src (or no overlap).  Head bytes up to an 8-byte
// destination boundary, 64-byte blocks, at most one 32-byte block, tail.
void moveUpwards(unsigned char* d, const unsigned char* s, int32_t count) {
    if (count <= 32) {
        for (int32_t i = 0; i < count; ++i) d[i] = s[i];
        return;
    }
    int32_t head = static_cast<int32_t>((8 - (reinterpret_cast<uintptr_t>(d) & 7)) & 7);
    for (int32_t i = 0; i < head; ++i) *d++ = *s++;
    count -= head;
    int32_t blocks = count & ~31;
    const int32_t tail = count & 31;
    while (blocks >= 64) {
        simd::prefetchNta(s + 256);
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
}

// Backward: dst above src inside the source range.  Single bytes from the
// top until the destination end is 8-byte aligned, 32-byte blocks down,
// then the rest one byte at a time.  d and s point one past the ends.
void moveDownwards(unsigned char* dEnd, const unsigned char* sEnd, int32_t count) {
    if (count <= 32) {
        for (int32_t i = 0; i < count; ++i) *--dEnd = *--sEnd;
        return;
    }
    int32_t head = static_cast<int32_t>(reinterpret_cast<uintptr_t>(dEnd) & 7);
    for (int32_t i = 0; i < head; ++i) *--dEnd = *--sEnd;
    count -= head;
    while (count >= 32) {
        simd::prefetchNta(sEnd - 256);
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

void byteMove(void* dst, const void* src, int32_t nbytes) {
    if (!dst || !src || nbytes <= 0 || dst == src) return;
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const uintptr_t da = reinterpret_cast<uintptr_t>(d);
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s);
    if (da > sa && da - sa < static_cast<uintptr_t>(nbytes))
        moveDownwards(d + nbytes, s + nbytes, nbytes);
    else
        moveUpwards(d, s, nbytes);
}

}  // namespace velkor
