// Bit-reversal permutation, the dispatcher of the complex transform by size,
// and the radix-2 stages that join 16384-point pieces into larger transforms.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"
#include "fft/fft_tables.h"

namespace velkor::fft {

namespace {

// Complex elements are moved as 8-byte patterns, whatever their alignment.
inline void swapElements(float* z, int64_t a, int64_t b) {
    uint64_t x, y;
    std::memcpy(&x, z + 2 * a, 8);
    std::memcpy(&y, z + 2 * b, 8);
    std::memcpy(z + 2 * a, &y, 8);
    std::memcpy(z + 2 * b, &x, 8);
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
    const int64_t h = N / 2;
    // Pairs (4i, 4c), i < c: the four elements 2i, 2i+1, h+2i, h+2i+1 trade
    // places with their reversals 2c, h+2c, 2c+1, h+2c+1.
    const int32_t* w = list;
    for (; w[0] != 0; w += 2) {
        const int64_t i = w[0] / 4, c = w[1] / 4;
        swapElements(z, 2 * c, 2 * i);
        swapElements(z, 2 * c + 1, h + 2 * i);
        swapElements(z, h + 2 * c, 2 * i + 1);
        swapElements(z, h + 2 * c + 1, h + 2 * i + 1);
    }
    // From the separator (i = 0) to the closing 0: self-reversed i, where only
    // 2i+1 and h+2i trade places.
    int64_t i = 0;
    for (;;) {
        swapElements(z, 2 * i + 1, h + 2 * i);
        ++w;
        if (*w == 0) break;
        i = *w / 4;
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
