// byteMove: upwards it is the core's forward byte copy, which loads every
// block whole before storing any of it and so stays correct when dst lies
// below an overlapping src.  Downwards it mirrors that division: ranges of at
// most 32 bytes byte by byte, longer ones in 8-byte words after a head that
// aligns the destination end.
#include "fir/byte_move.h"

#include <cstring>

#include "core/memory.h"
#include "core/simd.h"

namespace velkor {

namespace {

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

void byteMove(void* dst, const void* src, int32_t nbytes) {
    if (!dst || !src || nbytes <= 0 || dst == src) return;
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const uintptr_t da = reinterpret_cast<uintptr_t>(d);
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s);
    if (da > sa && da - sa < static_cast<uintptr_t>(nbytes))
        moveDownwards(d + nbytes, s + nbytes, nbytes);
    else
        byteCopy(d, s, nbytes);  // forward, and safe when dst lies below src
}

}  // namespace velkor
