// The split steps between an N-point complex transform and the 2N-point real
// transform: realSplitStep after the complex transform of the packed real
// samples, ccsSplitStep before the complex transform of a packed spectrum.
//
// Both pair z[k] with z[N-k], k = 1 .. N/2 - 1.  From N = 8 on, four k are done
// at once in single precision (lanes k = 4g+1 .. 4g+4, with the coefficients
// of the split table's group g); the group that reaches k = N/2 computes that
// lane but does not store it.  N = 4 has the single k = 1 and is done with
// double intermediates.
#include "fft/fft_core.h"
#include "fft/fft_simd.h"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// Four consecutive elements z[k .. k+3] (k = 4g+1) and z[N-k-3 .. N-k] read in
// the order N-k, N-k-1, N-k-2, N-k-3, as lanes.
struct Pairs {
    CVec a;  // z[k + lane]
    CVec b;  // z[N - k - lane]
};

inline Pairs loadPairs(const float* z, int64_t k, int64_t N) {
    const float* pa = z + 2 * k;
    const float* pb = z + 2 * (N - k - 3);
    const v4f a0 = loadu(pa), a1 = loadu(pa + 4);
    const v4f b0 = loadu(pb), b1 = loadu(pb + 4);  // (lane 3, lane 2), (lane 1, lane 0)
    return {{evenLanes(a0, a1), oddLanes(a0, a1)}, {evenLanesReversed(b1, b0), oddLanesReversed(b1, b0)}};
}

// The new z[k + lane] and z[N - k - lane]; `last` leaves out lane 3 (k = N/2).
inline void storePairs(float* z, int64_t k, int64_t N, CVec lowSide, CVec highSide, bool last) {
    float* pa = z + 2 * k;
    float* pb = z + 2 * (N - k - 3);
    const v4f aLo = interleaveLo(lowSide.re, lowSide.im), aHi = interleaveHi(lowSide.re, lowSide.im);
    const v4f bLo = interleaveLo(highSide.re, highSide.im), bHi = interleaveHi(highSide.re, highSide.im);
    storeu(pa, aLo);
    storeu(pb + 4, swapHalves(bLo));  // lanes 1, 0
    if (!last) {
        storeu(pa + 4, aHi);
        storeu(pb, swapHalves(bHi));  // lanes 3, 2
    } else {
        storePair(pa + 4, aHi);  // lane 2 only
        storePair(pb + 2, bHi);  // lane 2 only
    }
}

// Forward: h = g*beta + f*alpha, q = alpha*g - beta*f; z[k] = (B.re + h, q - B.im),
// z[N-k] = (A.re - h, q - A.im).  Inverse: h = g*beta - f*alpha, q = alpha*g + beta*f;
// z[k] = (A.re + h, A.im - q), z[N-k] = (B.re - h, B.im - q).  g = A.im + B.im, f = A.re - B.re.
template <bool Inverse>
void realSplit4(float* z, int64_t N, const float* table) {
    const int64_t groups = N / 8;
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t k = 4 * g + 1;
        const v4f beta = load(table + 8 * g), alpha = load(table + 8 * g + 4);
        const Pairs p = loadPairs(z, k, N);
        const v4f gs = add(p.a.im, p.b.im), f = sub(p.a.re, p.b.re);
        CVec lowSide, highSide;
        if constexpr (!Inverse) {
            const v4f h = add(mul(gs, beta), mul(f, alpha));
            const v4f q = sub(mul(alpha, gs), mul(beta, f));
            lowSide = {add(p.b.re, h), sub(q, p.b.im)};
            highSide = {sub(p.a.re, h), sub(q, p.a.im)};
        } else {
            const v4f h = sub(mul(gs, beta), mul(f, alpha));
            const v4f q = add(mul(alpha, gs), mul(beta, f));
            lowSide = {add(p.a.re, h), sub(p.a.im, q)};
            highSide = {sub(p.b.re, h), sub(p.b.im, q)};
        }
        storePairs(z, k, N, lowSide, highSide, g == groups - 1);
    }
}

// The same for N = 4 (k = 1, coefficients at table[2], table[3]) in double.
template <bool Inverse>
void realSplitDouble(float* z, const float* table) {
    const double ar = z[2], ai = z[3], br = z[6], bi = z[7];
    const double beta = table[2], alpha = table[3];
    const double g = ai + bi, f = ar - br;
    if constexpr (!Inverse) {
        const double h = g * beta + f * alpha, q = alpha * g - beta * f;
        z[2] = static_cast<float>(br + h);
        z[3] = static_cast<float>(q - bi);
        z[6] = static_cast<float>(ar - h);
        z[7] = static_cast<float>(q - ai);
    } else {
        const double h = g * beta - f * alpha, q = alpha * g + beta * f;
        z[2] = static_cast<float>(ar + h);
        z[3] = static_cast<float>(ai - q);
        z[6] = static_cast<float>(br - h);
        z[7] = static_cast<float>(bi - q);
    }
}

// h = A.re + B.re, f = A.re - B.re, l = A.im + B.im, d = A.im - B.im,
// (c, s) = (c_k, s_k) forward, (c_k, -s_k) inverse; o = l*c + f*s, q = c*f - s*l;
// dst[k] = (h - o, d + q), dst[N-k] = (h + o, q - d).
// One group of four: the new z[k + lane] (`a`) and z[N - k - lane] (`b`).
template <bool Inverse>
inline Pairs ccsGroup(const float* src, int64_t k, int64_t N, const float* table, int64_t g) {
    const v4f c = load(table + 8 * g);
    const v4f s = Inverse ? negate(load(table + 8 * g + 4)) : load(table + 8 * g + 4);
    const Pairs p = loadPairs(src, k, N);
    const v4f h = add(p.a.re, p.b.re), f = sub(p.a.re, p.b.re);
    const v4f l = add(p.a.im, p.b.im), d = sub(p.a.im, p.b.im);
    const v4f o = add(mul(l, c), mul(f, s));
    const v4f q = sub(mul(c, f), mul(s, l));
    return {{sub(h, o), add(d, q)}, {add(h, o), sub(q, d)}};
}

template <bool Inverse>
void ccsSplit4(const float* src, float* dst, int64_t N, const float* table) {
    const int64_t groups = N / 8;
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t k = 4 * g + 1;
        const Pairs r = ccsGroup<Inverse>(src, k, N, table, g);
        storePairs(dst, k, N, r.a, r.b, g == groups - 1);
    }
}

// ccsSplit4 writing the planar form.  The group reaching k = N/2 stores that
// lane from both sides; the middle term written after the loop replaces it.
template <bool Inverse>
void ccsSplit4Planar(const float* src, float* re, float* im, int64_t N, const float* table) {
    const int64_t groups = N / 8;
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t k = 4 * g + 1;
        const Pairs r = ccsGroup<Inverse>(src, k, N, table, g);
        storeu(re + k, r.a.re);
        storeu(im + k, r.a.im);
        // Lane i is element N-k-i: reversed, the vector starts at N-k-3.
        storeu(re + (N - k - 3), reverse(r.b.re));
        storeu(im + (N - k - 3), reverse(r.b.im));
    }
}

template <bool Inverse>
void ccsSplitDouble(const float* src, float* dst, const float* table) {
    const double ar = src[2], ai = src[3], br = src[6], bi = src[7];
    const double c = table[2], s = Inverse ? -static_cast<double>(table[3]) : table[3];
    const double h = ar + br, f = ar - br, l = ai + bi, d = ai - bi;
    const double o = l * c + f * s, q = c * f - s * l;
    dst[2] = static_cast<float>(h - o);
    dst[3] = static_cast<float>(d + q);
    dst[6] = static_cast<float>(h + o);
    dst[7] = static_cast<float>(q - d);
}

}  // namespace

// Built once per register width; fft_dispatch.cpp picks the build.

template <KernelWidth W>
__attribute__((flatten)) void realSplitStepAt(float* z, int64_t N, int32_t direction, const float* table) {
    if (N < 2) return;
    const bool inverse = direction <= 0;
    if (N == 4) {
        inverse ? realSplitDouble<true>(z, table) : realSplitDouble<false>(z, table);
    } else if (N >= 8) {
        inverse ? realSplit4<true>(z, N, table) : realSplit4<false>(z, N, table);
    }
    // The forward step leaves Im z[N/2] with the opposite sign; flip it exactly.
    if (!inverse) z[N + 1] = -z[N + 1];
}

template <KernelWidth W>
__attribute__((flatten)) void ccsSplitStepAt(const float* src, float* dst, int64_t N, int32_t direction, const float* table) {
    if (N < 2) return;
    const bool inverse = direction <= 0;
    // Middle term: 2 X[N/2], conjugated for the inverse.
    const float mr = src[N], mi = src[N + 1];
    dst[N] = 2.0f * mr;
    dst[N + 1] = inverse ? -2.0f * mi : 2.0f * mi;
    if (N == 4) {
        inverse ? ccsSplitDouble<true>(src, dst, table) : ccsSplitDouble<false>(src, dst, table);
    } else if (N >= 8) {
        inverse ? ccsSplit4<true>(src, dst, N, table) : ccsSplit4<false>(src, dst, N, table);
    }
}

template <KernelWidth W>
__attribute__((flatten)) void ccsSplitPlanarAt(const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table) {
    const bool inverse = direction <= 0;
    const float mr = src[N], mi = src[N + 1];
    inverse ? ccsSplit4Planar<true>(src, re, im, N, table) : ccsSplit4Planar<false>(src, re, im, N, table);
    re[N / 2] = 2.0f * mr;
    im[N / 2] = inverse ? -2.0f * mi : 2.0f * mi;
}

template void realSplitStepAt<kBuildWidth>(float*, int64_t, int32_t, const float*);
template void ccsSplitStepAt<kBuildWidth>(const float*, float*, int64_t, int32_t, const float*);
template void ccsSplitPlanarAt<kBuildWidth>(const float*, float*, float*, int64_t, int32_t, const float*);

}  // namespace velkor::fft
