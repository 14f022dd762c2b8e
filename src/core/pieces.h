// Long arrays through routines whose counts are 32-bit: the work goes in
// pieces, so that no count has to hold more than its type can.
#pragma once

#include <cstdint>

namespace velkor {

// Floats per piece when the routine counts bytes in 32 bits: 2^28 floats are
// 1 GiB, well inside INT32_MAX bytes.
constexpr int64_t kFloatsPerBytePiece = int64_t{1} << 28;

// f(offset, n) for consecutive pieces of at most `piece` elements covering
// 0 .. count-1, lowest first.
template <class F>
void forEachPiece(int64_t count, int64_t piece, F&& f) {
    for (int64_t done = 0; done < count; done += piece) f(done, count - done < piece ? count - done : piece);
}

// The same pieces, highest first (for moves towards higher addresses, where
// a lower piece's source must not be overwritten before it is read).
template <class F>
void forEachPieceTopDown(int64_t count, int64_t piece, F&& f) {
    while (count > 0) {
        const int64_t n = count < piece ? count : piece;
        count -= n;
        f(count, n);
    }
}

}  // namespace velkor
