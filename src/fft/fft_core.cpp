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

}  // namespace

void bitReversePermute(float* z, int64_t N, const int32_t* list) {
    if (N < 4) return;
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
    // the next block is begun; the wider joins then run over the whole array.
    const int64_t block = N < 4 * kKernelMaxPoints ? N : 4 * kKernelMaxPoints;
    for (int64_t b = 0; b < N; b += block) {
        float* first = z + 2 * b;
        for (int64_t piece = 0; piece < block; piece += kKernelMaxPoints)
            kernel(first + 2 * piece, kKernelMaxPoints, t.stageTwiddles, t.work, 0.0f);
        radix2Combine(first, block, kKernelMaxPoints, t.longTwiddles, N, direction, kCombineStripFloats,
                      block == N ? scale : 0.0f);
    }
    if (N > block) radix2Combine(z, N, block, t.longTwiddles, N, direction, kCombineStripFloats, scale);
}

void permutedComplexFft(float* z, int64_t N, int32_t direction, const FftTables& t, float scale) {
    // The gathering first pass reads 16 streams N/16 elements apart; from
    // 8192 points on they are 4 KiB apart or more and compete for one set of
    // the first-level cache, so the separate permutation is faster there.
    // Below 128 points the gathering pass has fewer than eight groups for the
    // wide registers, and the few swaps of the permutation followed by the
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
