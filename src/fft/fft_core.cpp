// Bit-reversal permutation, the dispatcher of the complex transform by size,
// and the radix-2 stages that join 16384-point pieces into larger transforms.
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

bool aligned16(const float* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

// One twiddle of a joining stage in the form the element step uses: the real
// part twice, and the imaginary part negated and as is.
struct JoinTwiddle {
    v2d re;     // (f.re, f.re)
    v2d imAlt;  // (-f.im, f.im)
};

// top + T and top - T with T = f * bottom, in double, each rounded once:
//   T.re = b.re*f.re - b.im*f.im, T.im = b.im*f.re + b.re*f.im.
// b.im * (-f.im) added is exactly b.re*f.re - b.im*f.im.
inline void joinElement(float* top, float* bottom, const JoinTwiddle& f) {
    const v2d b = widenPair(loadPair(bottom));
    const v2d t = widenPair(loadPair(top));
    const v2d T = addD(mulD(b, f.re), mulD(swapD(b), f.imAlt));
    storePair(top, narrowPair(addD(t, T)));
    storePair(bottom, narrowPair(subD(t, T)));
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

void complexFft(float* z, int64_t N, int32_t direction, const float* twiddles) {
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
        // The acquisition sequence made the work buffer 16384 points large, so
        // this only hands it out.
        float* work = aligned16(z) ? nullptr : getWorkBuffer(static_cast<int32_t>(N), FFT_WORK_KIND);
        kernel(z, N, twiddles, work);
        return;
    }
    const float* stage = getTwiddles(kKernelMaxLog2);
    constexpr int64_t kBlock = 2 * kKernelMaxPoints;
    for (int64_t b = 0; b < N; b += kBlock) {
        float* block = z + 2 * b;
        // The second half first, then the first half.
        for (float* half : {block + 2 * kKernelMaxPoints, block}) {
            float* work = aligned16(half) ? nullptr : getWorkBuffer(kKernelMaxPoints, FFT_WORK_KIND);
            kernel(half, kKernelMaxPoints, stage, work);
        }
        radix2Combine(block, kBlock, kKernelMaxPoints, twiddles, N, direction, kCombineStripFloats);
    }
    if (N > kBlock) radix2Combine(z, N, kBlock, twiddles, N, direction, kCombineStripFloats);
}

void permutedComplexFft(float* z, int64_t N, int32_t direction, const float* twiddles, const int32_t* list) {
    // The gathering first pass reads 16 streams N/16 elements apart; from
    // 8192 points on they are 4 KiB apart or more and compete for one set of
    // the first-level cache, so the separate permutation is faster there.
    constexpr int64_t kGatherMaxPoints = 4096;
    if (N >= 16 && N <= kGatherMaxPoints) {
        float* work = getWorkBuffer(static_cast<int32_t>(N), FFT_WORK_KIND);
        (direction > 0 ? permutedKernelForward : permutedKernelInverse)(z, N, twiddles, work);
        return;
    }
    bitReversePermute(z, N, list);
    complexFft(z, N, direction, twiddles);
}

// Built also with the VEX encoding of the same instructions, chosen when the
// process starts (the same bits, fewer register copies).
VELKOR_FFT_CLONES
void radix2Combine(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
                   int32_t strip) {
    // Joins of 16384-point pieces inside a larger transform use the 8192
    // factors of size 32768 kept after the N/4 factors of size N.
    const float* table = (N > 2 * kKernelMaxPoints && sub < 2 * kKernelMaxPoints) ? tw + 2 * (N / 4) : tw;
    const bool inverse = direction <= 0;
    constexpr int64_t kMaxWidth = kCombineStripFloats / 2;
    int64_t width = strip / 2;
    if (width < 1 || width > kMaxWidth) width = kMaxWidth;
    JoinTwiddle low[kMaxWidth], high[kMaxWidth];

    int64_t a = len / sub;
    for (int64_t S = sub; a >= 2; S *= 2, a /= 2) {
        const int64_t groups = a / 2, step = a / 2, half = S / 2;
        // Strips of `width` x taken from both halves of the top block; each
        // strip's twiddles serve every group before the next strip is read.
        for (int64_t x0 = 0; x0 < half; x0 += width) {
            const int64_t count = half - x0 < width ? half - x0 : width;
            for (int64_t x = 0; x < count; ++x) {
                const float* w = table + 2 * (step * (x0 + x));
                const double wr = w[0], wi = w[1];
                // x < S/2: f = w (forward) or conj w; x >= S/2: f = -j w or +j conj w.
                const double lr = wr, li = inverse ? -wi : wi;
                const double hr = wi, hi = inverse ? wr : -wr;
                low[x] = {setD(lr, lr), setD(-li, li)};
                high[x] = {setD(hr, hr), setD(-hi, hi)};
            }
            for (int64_t g = 0; g < groups; ++g) {
                float* top = z + 2 * (g * 2 * S);
                float* bottom = top + 2 * S;
                for (int64_t x = 0; x < count; ++x) {
                    const int64_t e = 2 * (x0 + x);
                    joinElement(top + e, bottom + e, low[x]);
                }
                for (int64_t x = 0; x < count; ++x) {
                    const int64_t e = 2 * (half + x0 + x);
                    joinElement(top + e, bottom + e, high[x]);
                }
            }
        }
    }
}

}  // namespace velkor::fft
