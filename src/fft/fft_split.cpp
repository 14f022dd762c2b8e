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

// Templates over the vector types: the compiler notes that the types' vector
// attributes play no part in the template arguments, which is what is meant.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// Four consecutive elements z[k .. k+3] (k = 4g+1) and z[N-k-3 .. N-k] read in
// the order N-k, N-k-1, N-k-2, N-k-3, as lanes; in a v8f the second group of
// lanes holds the same for the next group (k + 4, and four elements back on
// the side of N-k), so that each side is eight elements in a row.
template <class V>
struct Pairs {
    CVecOf<V> a;  // z[k + lane]
    CVecOf<V> b;  // z[N - k - lane]
};

// The last lane of V: the side of N-k starts at its lowest element, N-k-3
// (N-k-7 in a v8f).
template <class V>
constexpr int64_t kLastLane = 4 * kGroupsOf<V> - 1;

template <class V>
inline Pairs<V> loadPairs(const float* z, int64_t k, int64_t N) {
    Pairs<V> p;
    loadInterleaved(z + 2 * k, p.a.re, p.a.im);
    loadInterleavedReversed(z + 2 * (N - k - kLastLane<V>), p.b.re, p.b.im);
    return p;
}

// The new z[k + lane] and z[N - k - lane].
template <class V>
inline void storePairs(float* z, int64_t k, int64_t N, CVecOf<V> lowSide, CVecOf<V> highSide) {
    storeInterleaved(z + 2 * k, lowSide.re, lowSide.im);
    storeInterleavedReversed(z + 2 * (N - k - kLastLane<V>), highSide.re, highSide.im);
}
// The last group, which reaches k = N/2: lane 3 is left out.
inline void storeLastPairs(float* z, int64_t k, int64_t N, CVec lowSide, CVec highSide) {
    float* pa = z + 2 * k;
    float* pb = z + 2 * (N - k - 3);
    const v4f aLo = interleaveLo(lowSide.re, lowSide.im), aHi = interleaveHi(lowSide.re, lowSide.im);
    const v4f bLo = interleaveLo(highSide.re, highSide.im), bHi = interleaveHi(highSide.re, highSide.im);
    storeu(pa, aLo);
    storeu(pb + 4, swapHalves(bLo));  // lanes 1, 0
    store2(pa + 4, aHi);              // lane 2 only
    store2(pb + 2, bHi);              // lane 2 only
}

// The groups of a split step: pairs of groups in a v8f, then the rest one by
// one; the last group always goes alone, to storeLast.
template <class Compute, class Store, class StoreLast>
inline void forGroups(int64_t groups, Compute compute, Store store, StoreLast storeLast) {
    constexpr int64_t kStep = kGroupsOf<Floats>;
    int64_t g = 0;
    for (; g + kStep < groups; g += kStep) store(g, compute(g, Floats{}));
    for (; g + 1 < groups; ++g) store(g, compute(g, v4f{}));
    storeLast(g, compute(g, v4f{}));
}

// Forward: h = g*beta + f*alpha, q = alpha*g - beta*f; z[k] = (B.re + h, q - B.im),
// z[N-k] = (A.re - h, q - A.im).  Inverse: h = g*beta - f*alpha, q = alpha*g + beta*f;
// z[k] = (A.re + h, A.im - q), z[N-k] = (B.re - h, B.im - q).  g = A.im + B.im, f = A.re - B.re.
// Scaled (inverse only): each result multiplied by `scale` before it is stored.
// The new z[k + lane] (`a`) and z[N - k - lane] (`b`) of group g (and g + 1).
template <bool Inverse, bool Scaled, class V>
inline Pairs<V> realGroup(const float* z, int64_t N, const float* table, int64_t g, V sc) {
    const int64_t k = 4 * g + 1;
    const V beta = rows<V>(table + 8 * g, 8), alpha = rows<V>(table + 8 * g + 4, 8);
    const Pairs<V> p = loadPairs<V>(z, k, N);
    const V gs = add(p.a.im, p.b.im), f = sub(p.a.re, p.b.re);
    CVecOf<V> lowSide, highSide;
    if constexpr (!Inverse) {
        const V h = add(mul(gs, beta), mul(f, alpha));
        const V q = sub(mul(alpha, gs), mul(beta, f));
        lowSide = {add(p.b.re, h), sub(q, p.b.im)};
        highSide = {sub(p.a.re, h), sub(q, p.a.im)};
    } else {
        const V h = sub(mul(gs, beta), mul(f, alpha));
        const V q = add(mul(alpha, gs), mul(beta, f));
        lowSide = {add(p.a.re, h), sub(p.a.im, q)};
        highSide = {sub(p.b.re, h), sub(p.b.im, q)};
    }
    if constexpr (Scaled) {
        lowSide = {mul(lowSide.re, sc), mul(lowSide.im, sc)};
        highSide = {mul(highSide.re, sc), mul(highSide.im, sc)};
    }
    return {lowSide, highSide};
}

template <bool Inverse, bool Scaled = false>
void realSplit4(float* z, int64_t N, const float* table, float scale = 0.0f) {
    forGroups(
        N / 8,
        [&](int64_t g, auto tag) {
            using V = decltype(tag);
            return realGroup<Inverse, Scaled>(z, N, table, g, splat<V>(scale));
        },
        [&](int64_t g, const auto& r) { storePairs(z, 4 * g + 1, N, r.a, r.b); },
        [&](int64_t g, const auto& r) { storeLastPairs(z, 4 * g + 1, N, r.a, r.b); });
}

// The N = 4 steps below multiply pairs and then add one pair and subtract
// the other, which GCC's straight-line vectorizer turns into one fused
// multiply-add/subtract instruction where the target has them (avx512, whose
// flags bring AVX-512F's fused forms), even with contraction off.  Not
// vectorizing these few lines keeps every product a multiply of its own (out
// of line, since the flattened caller would otherwise compile them with its
// own options).
#if defined(__clang__)
#define VELKOR_SEPARATE_PRODUCTS
#else
#define VELKOR_SEPARATE_PRODUCTS __attribute__((noinline, optimize("no-tree-slp-vectorize")))
#endif

// The same for N = 4 (k = 1, coefficients at table[2], table[3]) in double.
template <bool Inverse>
VELKOR_SEPARATE_PRODUCTS void realSplitDouble(float* z, const float* table) {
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
// Group g (and g + 1): the new z[k + lane] (`a`) and z[N - k - lane] (`b`).
template <bool Inverse, class V>
inline Pairs<V> ccsGroup(const float* src, int64_t N, const float* table, int64_t g) {
    const int64_t k = 4 * g + 1;
    const V c = rows<V>(table + 8 * g, 8);
    const V s = Inverse ? negate(rows<V>(table + 8 * g + 4, 8)) : rows<V>(table + 8 * g + 4, 8);
    const Pairs<V> p = loadPairs<V>(src, k, N);
    const V h = add(p.a.re, p.b.re), f = sub(p.a.re, p.b.re);
    const V l = add(p.a.im, p.b.im), d = sub(p.a.im, p.b.im);
    const V o = add(mul(l, c), mul(f, s));
    const V q = sub(mul(c, f), mul(s, l));
    return {{sub(h, o), add(d, q)}, {add(h, o), sub(q, d)}};
}

template <bool Inverse>
void ccsSplit4(const float* src, float* dst, int64_t N, const float* table) {
    forGroups(
        N / 8, [&](int64_t g, auto tag) { return ccsGroup<Inverse, decltype(tag)>(src, N, table, g); },
        [&](int64_t g, const auto& r) { storePairs(dst, 4 * g + 1, N, r.a, r.b); },
        [&](int64_t g, const auto& r) { storeLastPairs(dst, 4 * g + 1, N, r.a, r.b); });
}

// Group g's results written planar: lane i of `a` is element k+i, lane i of
// `b` element N-k-i, so `b` reversed starts at N-k-3 (N-k-7 in a v8f, whose
// second group of lanes is the group 4 elements on, and 4 elements back).
template <class V>
inline void storePlanar(float* re, float* im, int64_t k, int64_t N, const Pairs<V>& r) {
    storeu(re + k, r.a.re);
    storeu(im + k, r.a.im);
    storeuReversed(re + (N - k - kLastLane<V>), r.b.re);
    storeuReversed(im + (N - k - kLastLane<V>), r.b.im);
}

// ccsSplit4 writing the planar form.  The group reaching k = N/2 stores that
// lane from both sides; the middle term written after the loop replaces it.
template <bool Inverse>
void ccsSplit4Planar(const float* src, float* re, float* im, int64_t N, const float* table) {
    auto store = [&](int64_t g, const auto& r) { storePlanar(re, im, 4 * g + 1, N, r); };
    forGroups(
        N / 8, [&](int64_t g, auto tag) { return ccsGroup<Inverse, decltype(tag)>(src, N, table, g); }, store, store);
}

template <bool Inverse>
VELKOR_SEPARATE_PRODUCTS void ccsSplitDouble(const float* src, float* dst, const float* table) {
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

// The build of this file's target (fft/width_kernels.h); fft_dispatch.cpp
// picks the build.

template <>
__attribute__((flatten)) void realSplitStepAt<kBuildWidth>(float* z, int64_t N, int32_t direction,
                                                           const float* table, float scale) {
    if (N < 2) return;
    const bool inverse = direction <= 0;
    if (N == 4) {
        inverse ? realSplitDouble<true>(z, table) : realSplitDouble<false>(z, table);
    } else if (N >= 8) {
        if (!inverse) {
            realSplit4<false>(z, N, table);
        } else if (scale != 0.0f) {
            realSplit4<true, true>(z, N, table, scale);
        } else {
            realSplit4<true>(z, N, table);
        }
    }
    // The forward step leaves Im z[N/2] with the opposite sign; flip it exactly.
    if (!inverse) z[N + 1] = -z[N + 1];
}

template <>
__attribute__((flatten)) void ccsSplitStepAt<kBuildWidth>(const float* src, float* dst, int64_t N, int32_t direction,
                                                          const float* table) {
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

template <>
__attribute__((flatten)) void ccsSplitPlanarAt<kBuildWidth>(const float* src, float* re, float* im, int64_t N,
                                                            int32_t direction, const float* table) {
    const bool inverse = direction <= 0;
    const float mr = src[N], mi = src[N + 1];
    inverse ? ccsSplit4Planar<true>(src, re, im, N, table) : ccsSplit4Planar<false>(src, re, im, N, table);
    re[N / 2] = 2.0f * mr;
    im[N / 2] = inverse ? -2.0f * mi : 2.0f * mi;
}

}  // namespace velkor::fft
