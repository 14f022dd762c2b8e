// Bit-reversal permutation and the dispatcher of the complex transform by
// size.
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"
#include "fft/fft_tables.h"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// One pair (4i, 4c) of the swap list: each side is two 16-byte runs of
// adjacent elements, swapped as four loads, four lane moves and four stores
// (bit patterns only; nothing is computed).
inline void swapPair(float* z, float* second, const int32_t* w) {
    const uint32_t vi = static_cast<uint32_t>(w[0]), vc = static_cast<uint32_t>(w[1]);
    float* pi = z + vi;
    float* qi = second + vi;
    float* pc = z + vc;
    float* qc = second + vc;
    const v4f a = loadu(pi), b = loadu(qi), d = loadu(pc), e = loadu(qc);
    // a = (2i, 2i+1), b = (h+2i, h+2i+1), d = (2c, 2c+1), e = (h+2c, h+2c+1).
    storeu(pi, lowHalves(d, e));
    storeu(qi, highHalves(d, e));
    storeu(pc, lowHalves(a, b));
    storeu(qc, highHalves(a, b));
}

// From this many points on, the permutation runs over tiles of the array
// instead of the swap list (at 8192 points, 64 KiB, the list was faster).
constexpr int64_t kTileReverseMinPoints = 16384;

// The tile permutation.  With N = 2^L, element i = a 2^(L-3) + b 2^3 + c
// (a, c < 8) belongs to tile b: eight rows a of eight adjacent elements c.
// Its reversed index is rev3(c) 2^(L-3) + rev(b) 2^3 + rev3(a), so tile b
// goes whole into tile rev(b): the element in row a, column c lands in row
// rev3(c), column rev3(a).  Each tile b <= rev(b) is read once and written
// once, 64-byte rows at a time (the swap list moves 16-byte pieces all over
// the array).  Moves only: the bit patterns are unchanged.

// Writes tile `src` (rows srcRow floats apart) permuted into tile `dst` (rows
// dstRow apart): dst[r][c] = src[rev3(c)][rev3(r)].  For r < 4, rev3(r) is
// even and rev3(r + 4) = rev3(r) + 1, so the 16-byte piece of columns
// rev3(r), rev3(r) + 1 of two source rows gives two elements of output row r
// and two of row r + 4.
inline void writeReversedTile(float* dst, int64_t dstRow, const float* src, int64_t srcRow) {
    for (int r = 0; r < 4; ++r) {
        const float* column = src + 2 * kRev3[r];
        float* low = dst + r * dstRow;
        float* high = dst + (r + 4) * dstRow;
        for (int k = 0; k < 4; ++k) {
            const v4f x = loadu(column + kRev3[2 * k] * srcRow), y = loadu(column + kRev3[2 * k + 1] * srcRow);
            storeu(low + 4 * k, lowHalves(x, y));
            storeu(high + 4 * k, highHalves(x, y));
        }
    }
}

void tileReversePermute(float* z, int64_t N) {
    const int64_t tiles = N >> 6;
    const int64_t row = 2 * (N >> 3);  // floats from row a to row a + 1
    // One tile copied out, for the pairs of tiles that trade places.
    float copy[8 * 16];
    int64_t rb = 0;  // rev(b) over L - 6 bits
    for (int64_t b = 0; b < tiles; ++b) {
        if (b > 0) rb = reversedIncrement(rb, tiles / 2);
        if (rb < b) continue;
        float* tile = z + 16 * b;
        float* partner = z + 16 * rb;
        float* saved = rb == b ? tile : partner;
        for (int a = 0; a < 8; ++a)
            for (int k = 0; k < 4; ++k) storeu(copy + 16 * a + 4 * k, loadu(saved + a * row + 4 * k));
        if (rb != b) writeReversedTile(partner, row, tile, row);
        writeReversedTile(tile, row, copy, 16);
    }
}

}  // namespace

void bitReversePermute(float* z, int64_t N, const int32_t* list) {
    if (N < 4) return;
    if (N >= kTileReverseMinPoints) {
        tileReversePermute(z, N);
        return;
    }
    // A list word 4i is the offset in floats of the elements 2i, 2i+1 in the
    // first half, and of h+2i, h+2i+1 from the second half's start (h = N/2).
    float* const second = z + N;
    // Pairs (4i, 4c), i < c: the four elements 2i, 2i+1, h+2i, h+2i+1 trade
    // places with their reversals 2c, h+2c, 2c+1, h+2c+1.  The swaps are
    // disjoint, so the order in which the pairs are done changes nothing.
    const int32_t* const pairs = list;
    int64_t count = 0;
    while (pairs[2 * count] != 0) ++count;
    // Taken in list order, the reversed side of 2^(L-11) successive pairs
    // falls into one set of a 32 KiB 8-way cache, which then misses on every
    // access; so runs of `stride` pairs from 16 places of the list are
    // interleaved, which spreads the reversed side over 16 sets.
    constexpr int64_t kStreams = 16;
    const int log2N = std::countr_zero(static_cast<uint64_t>(N));
    const int64_t stride = int64_t{1} << (log2N > 11 ? log2N - 11 : 0);
    int64_t p = 0;
    for (; p + kStreams * stride <= count; p += kStreams * stride)
        for (int64_t s = 0; s < stride; ++s)
            for (int64_t k = 0; k < kStreams; ++k) swapPair(z, second, pairs + 2 * (p + k * stride + s));
    for (; p < count; ++p) swapPair(z, second, pairs + 2 * p);
    // From the separator (i = 0) to the closing 0: self-reversed i, where only
    // 2i+1 and h+2i trade places.
    const int32_t* w = pairs + 2 * count;
    uint32_t vi = 0;
    for (;;) {
        float* pi = z + vi;
        float* qi = second + vi;
        const v4f a = loadu(pi), b = loadu(qi);
        storeu(pi, lowHalves(a, b));
        storeu(qi, highHalves(a, b));
        ++w;
        if (*w == 0) break;
        vi = static_cast<uint32_t>(*w);
    }
}

void complexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale) {
    if (N <= 1) return;
    if (N == 2) {
        const float r0 = z[0], i0 = z[1], r1 = z[2], i1 = z[3];
        z[0] = r0 + r1;
        z[1] = i0 + i1;
        z[2] = r0 - r1;
        z[3] = i0 - i1;
        return;
    }
    auto kernel = direction > 0 ? fftKernelForward : fftKernelInverse;
    if (N <= kKernelMaxPoints) {
        kernel(z, N, t.stageTwiddles, t.work, N >= 16 ? scale : 0.0f);
        return;
    }
    // Depth first: the pieces of one block of up to 65536 points (512 KiB,
    // which the second-level cache holds) are transformed and joined before
    // the next block is begun; the joins of larger blocks then run over the
    // whole array.
    const int64_t block = N < 4 * kKernelMaxPoints ? N : 4 * kKernelMaxPoints;
    for (int64_t b = 0; b < N; b += block) {
        float* first = z + 2 * b;
        for (int64_t piece = 0; piece < block; piece += kKernelMaxPoints)
            kernel(first + 2 * piece, kKernelMaxPoints, t.stageTwiddles, t.work, 0.0f);
        radix2Combine(first, block, kKernelMaxPoints, t.longTwiddles, N, direction, block == N ? scale : 0.0f);
    }
    if (N > block) radix2Combine(z, N, block, t.longTwiddles, N, direction, scale);
}

void permutedComplexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale) {
    // The gathering first pass reads 16 streams N/16 elements apart; from
    // 8192 points on they are 4 KiB apart or more and compete for one set of
    // the first-level cache, so the separate permutation is faster there.
    // Below 128 points the gathering pass has fewer than eight groups for the
    // v8f of avx, and the few swaps of the permutation followed by the
    // kernel's paired first pass were measured faster (64 points) or equal.
    constexpr int64_t kGatherMinPoints = 128;
    constexpr int64_t kGatherMaxPoints = 4096;
    if (N >= kGatherMinPoints && N <= kGatherMaxPoints) {
        (direction > 0 ? permutedKernelForward : permutedKernelInverse)(z, N, t.stageTwiddles, t.work, scale);
        return;
    }
    bitReversePermute(z, N, t.bitReversal);
    complexFft(z, N, direction, t, scale);
}

}  // namespace velkor::fft
