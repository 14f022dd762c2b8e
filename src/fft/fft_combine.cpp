// The radix-2 stages that join 16384-point pieces into larger transforms,
// evaluated in double precision.  Built once per register width.
#include <cstdint>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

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

template <KernelWidth W>
__attribute__((flatten)) void radix2CombineAt(float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction,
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

template void radix2CombineAt<kBuildWidth>(float*, int64_t, int64_t, const float*, int64_t, int32_t, int32_t);

}  // namespace velkor::fft
