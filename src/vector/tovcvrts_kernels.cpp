// The conversions' lane arithmetic, built once per target (see
// width_kernels.h): a group of elements is one Target::Floats vector and two
// Target::Doubles vectors (four elements, one v4f and two v2d, at sse2 and
// in the scalar twin; eight, one v8f and two v4d, at avx).  Every lane
// computes the same steps on the same operands at every target, so every
// build gives the same bits; only the number of lanes a step covers differs.
#include "vector/tovcvrts_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {

using F = Target::Floats;
using D = Target::Doubles;
constexpr int kElements = Target::kLanes;  // a group
constexpr int kDoubleLanes = kElements / 2;

// pi as the single-precision constant 0x40490FDB, the phase of the negative real axis.
constexpr float kPiFloat = 3.14159274101257324f;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;

// Both conversions work in double, whose exponent range holds re^2 + im^2
// of any two floats and whose precision leaves the result correctly rounded
// to float except where it lies within about 1e-16 of a rounding boundary.
// A group of elements is done at a time, its floats widened into two
// vectors of double lanes.  An element the lane arithmetic does not cover is
// redone by itself with the C library's double functions; the lane results
// never depend on neighbours, so neither on the group an element falls in.

// (cos, sin) signs and the odd-quadrant mask of k (lanes 0-1) for two
// double lanes.
inline void quadrantPair(v4i k, v2d& odd, v2d& sinSign, v2d& cosSign) {
    v4i k2 = spreadLow2(k);  // each k in both words of its 64-bit lane
    odd = asDouble(cmpeqInt(bitAnd(k2, splatInt(1)), splatInt(1)));
    // Bit 1 of the low word moved to bit 63: the sign to apply.
    sinSign = asDouble(shiftLeft64<62>(bitAnd(k2, splatInt(2))));
    cosSign = asDouble(shiftLeft64<62>(bitAnd(addInt(k2, splatInt(1)), splatInt(2))));
}

// The same for every lane of D, from k's lane of the same number.  The
// integer work runs in 128-bit groups of two double lanes where the target
// has no integer vector as wide as D (avx), else on the whole of it, each
// 32-bit word through the same steps.  A template over the description, so
// that the whole-vector form is compiled only for a target that has it.
template <class T = Target>
inline void quadrant(v4i k, D& odd, D& sinSign, D& cosSign) {
    using I = typename T::Ints;
    if constexpr (sizeof(D) > sizeof(v2d) && sizeof(I) == sizeof(D)) {
        const I k2 = spreadEach2<I>(k);
        odd = asDouble(cmpeqInt(bitAnd(k2, splatInt<I>(1)), splatInt<I>(1)));
        sinSign = asDouble(shiftLeft64<62>(bitAnd(k2, splatInt<I>(2))));
        cosSign = asDouble(shiftLeft64<62>(bitAnd(addInt(k2, splatInt<I>(1)), splatInt<I>(2))));
    } else {
        constexpr int kPairs = kDoubleLanes / 2;
        v2d o[kPairs], s[kPairs], c[kPairs];
        for (int p = 0; p < kPairs; ++p) quadrantPair(p == 0 ? k : highLanes2(k), o[p], s[p], c[p]);
        odd = fromGroups<D>(o);
        sinSign = fromGroups<D>(s);
        cosSign = fromGroups<D>(c);
    }
}

// Nearest integers of the float lanes, for each half of the group (the lanes
// widenLow and widenHigh take) in the low lanes of its v4i: a v4f's two
// halves come from one conversion, a v8f's are its two groups of four.
template <class V>
inline void roundHalves(V a, v4i& lo, v4i& hi) {
    if constexpr (sizeof(V) == sizeof(v4f)) {
        lo = roundToInt(a);
        hi = highLanes2(lo);
    } else {
        lo = roundToInt(group<0>(a));
        hi = roundToInt(group<1>(a));
    }
}

// table[j_i] in lane i of D.
inline D lookUp(const double* table, v4i j) { return gather<D>(table, j); }

// ---- Cartesian to polar ----------------------------------------------------

// atan(j/16), j = 0..16, correctly rounded.
constexpr double kAtanOfSixteenths[17] = {
    0.0,
    0x1.ff55bb72cfdeap-5, 0x1.fd5ba9aac2f6ep-4, 0x1.7b97b4bce5b02p-3, 0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2, 0x1.6f61941e4def1p-2, 0x1.a64eec3cc23fdp-2, 0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1, 0x1.1e00babdefeb4p-1, 0x1.345f01cce37bbp-1, 0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1, 0x1.700a7c5784634p-1, 0x1.819d0b7158a4dp-1, 0x1.921fb54442d18p-1,
};

// atan(u) for |u| <= 1/32 + a little: the odd series to u^11 (the first term
// left out is below 1e-19 relative).
inline D atanSmall(D u) {
    D z = mul(u, u);
    D p = splat<D>(-1.0 / 11.0);
    p = add(mul(p, z), splat<D>(1.0 / 9.0));
    p = add(mul(p, z), splat<D>(-1.0 / 7.0));
    p = add(mul(p, z), splat<D>(1.0 / 5.0));
    p = add(mul(p, z), splat<D>(-1.0 / 3.0));
    return add(u, mul(mul(u, z), p));
}

// Phase of lanes with finite parts and a non-zero imaginary part.
// With n = min(|re|, |im|), d = max(|re|, |im|) and c = j/16 the sixteenth
// nearest to n/d:  atan(n/d) = atan(c) + atan(u),  u = (n - c d) / (d + c n),
// where c d and c n are exact and |u| <= 1/32.  Then the octant: pi/2 - a
// where |im| > |re|, pi - a where re < 0, and the sign of im.
inline D phaseLanes(D re, D im, v4i j) {
    const D signBit = splat<D>(-0.0);
    const D c = mul(toDoubles<D>(j), splat<D>(1.0 / 16.0));
    D ar = bitAndNot(signBit, re), ai = bitAndNot(signBit, im);
    D n = min(ar, ai), d = max(ar, ai);
    D u = div(sub(n, mul(c, d)), add(d, mul(c, n)));
    D a = add(lookUp(kAtanOfSixteenths, j), atanSmall(u));
    a = select(cmpgt(ai, ar), sub(splat<D>(kHalfPi), a), a);
    a = select(cmplt(re, splat<D>(0.0)), sub(splat<D>(kPi), a), a);
    return bitXor(a, bitAnd(im, signBit));
}

inline D magnitudeLanes(D re, D im) {
    return sqrt(add(mul(re, re), mul(im, im)));
}

// One element by itself: the cases on the real axis, and parts the lanes do
// not cover.
// Comparisons with zero count a NaN as zero.
inline void polarOfOne(float re, float im, float& mag, float& phase) {
    const bool imZero = !(im < 0.0f || im > 0.0f);
    if (imZero) {
        if (re > 0.0f) {
            mag = re;  // bit for bit
            phase = 0.0f;
        } else if (re < 0.0f) {
            mag = -re;
            phase = kPiFloat;
        } else {  // either zero, or NaN
            mag = 0.0f;
            phase = 0.0f;
        }
        return;
    }
    // Infinite or NaN parts: the double functions give the IEEE values.
    // Where both parts are NaN the real part's is the one kept: written out,
    // since the compiler may put the operands of the sum either way round,
    // and each build of the kernel must give the same bits.
    const double a = re, b = im;
    mag = static_cast<float>(std::sqrt(std::isnan(a) ? a * a : a * a + b * b));
    phase = static_cast<float>(std::atan2(b, a));
}

// One group (re, im interleaved at src) into m and p.
inline void polarOfGroup(const float* src, F& m, F& p) {
    F re, im;
    loadInterleaved(src, re, im);

    const F signBit = splat<F>(-0.0f);
    F ar = bitAndNot(signBit, re), ai = bitAndNot(signBit, im);
    // Lanes covered: im non-zero and finite, re finite (NaNs fail both).
    const F largest = splat<F>(std::numeric_limits<float>::max());
    int covered = signMask(bitAnd(bitAnd(cmpgt(ai, zero<F>()), cmple(ai, largest)), cmple(ar, largest)));

    // The sixteenth nearest to min/max, from a single-precision quotient;
    // any nearby j would do.  max(.., 0) also maps the NaN of 0/0 in an
    // uncovered lane to 0.
    F ratio = div(min(ar, ai), max(ar, ai));
    F sixteenths = min(max(mul(ratio, splat<F>(16.0f)), zero<F>()), splat<F>(16.0f));
    v4i jLow, jHigh;
    roundHalves(sixteenths, jLow, jHigh);

    const auto re0 = widenLow(re), im0 = widenLow(im), re1 = widenHigh(re), im1 = widenHigh(im);
    m = narrow(magnitudeLanes(re0, im0), magnitudeLanes(re1, im1));
    p = narrow(phaseLanes(re0, im0, jLow), phaseLanes(re1, im1, jHigh));
    constexpr int kAll = (1 << kElements) - 1;
    if (covered != kAll) {
        patchLanes(~covered & kAll, [](float r, float i, float& mg, float& ph) { polarOfOne(r, i, mg, ph); },
                   re, im, m, p);
    }
}

// ---- polar to Cartesian ----------------------------------------------------

// Phases up to this size are reduced in the lanes; beyond it (and for
// non-finite phases) the element is redone by itself.
constexpr float kLaneReductionLimit = 65536.0f;

// pi/2 = C1 + C2 + C3 to about 1e-37: C1 and C2 carry 33 bits each, so that
// k C1 and k C2 are exact for |k| < 2^20, and x - k C1 is exact too.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// sin r and cos r for |r| <= pi/4 (a little more after rounding k), by
// their Taylor series to r^17 and r^18; the first terms left out are below
// 1e-19 relative.  The polynomials in z = r^2 are evaluated in pairs of
// terms (Estrin's scheme) rather than by Horner's rule: the same accuracy in
// double with a third of the dependent steps.
inline D sinSmall(D r, D z, D z2, D z4) {
    D q0 = add(splat<D>(-1.0 / 6.0), mul(splat<D>(1.0 / 120.0), z));                          // -1/3!, 1/5!
    D q1 = add(splat<D>(-1.0 / 5040.0), mul(splat<D>(1.0 / 362880.0), z));                    // -1/7!, 1/9!
    D q2 = add(splat<D>(-1.0 / 39916800.0), mul(splat<D>(1.0 / 6227020800.0), z));            // -1/11!, 1/13!
    D q3 = add(splat<D>(-1.0 / 1307674368000.0), mul(splat<D>(1.0 / 355687428096000.0), z));  // -1/15!, 1/17!
    D p = add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4));
    // sin r has the sign of r; putting it back keeps sin(-0) = -0, which the
    // sum alone would turn into +0.
    return bitOr(add(r, mul(mul(r, z), p)), bitAnd(r, splat<D>(-0.0)));
}
inline D cosSmall(D z, D z2, D z4) {
    D q0 = add(splat<D>(0.5), mul(splat<D>(-1.0 / 24.0), z));                              // 1/2!, -1/4!
    D q1 = add(splat<D>(1.0 / 720.0), mul(splat<D>(-1.0 / 40320.0), z));                   // 1/6!, -1/8!
    D q2 = add(splat<D>(1.0 / 3628800.0), mul(splat<D>(-1.0 / 479001600.0), z));           // 1/10!, -1/12!
    D q3 = add(splat<D>(1.0 / 87178291200.0), mul(splat<D>(-1.0 / 20922789888000.0), z));  // 1/14!, -1/16!
    D q4 = splat<D>(1.0 / 6402373705728000.0);                                             // 1/18!
    D p = add(add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4)), mul(q4, mul(z4, z4)));
    return sub(splat<D>(1.0), mul(z, p));
}

// (cos x * m, sin x * m) of the lanes, |x| <= kLaneReductionLimit, for N
// vectors at once.
// x = k pi/2 + r with k the nearest integer to x * 2/pi; quadrant k mod 4
// picks (cos, sin) = (c, s), (-s, c), (-c, -s), (s, -c).
// Each lane's steps depend on each other one after the other, a chain
// longer than the reorder window holds of one vector's instructions, so the
// steps are written stage by stage across the vectors.
template <int N>
inline void cartesianLanes(const D (&x)[N], const D (&m)[N], D (&re)[N],
                           D (&im)[N]) {
    v4i k[N];
    D r[N], z[N], z2[N], z4[N], s[N], c[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) k[i] = roundToInt(mul(x[i], splat<D>(kTwoOverPi)));
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        D kd = toDoubles<D>(k[i]);
        r[i] = sub(sub(sub(x[i], mul(kd, splat<D>(kHalfPi1))), mul(kd, splat<D>(kHalfPi2))),
                   mul(kd, splat<D>(kHalfPi3)));
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        z[i] = mul(r[i], r[i]);
        z2[i] = mul(z[i], z[i]);
        z4[i] = mul(z2[i], z2[i]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) s[i] = sinSmall(r[i], z[i], z2[i], z4[i]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) c[i] = cosSmall(z[i], z2[i], z4[i]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        D odd, sinSign, cosSign;
        quadrant(k[i], odd, sinSign, cosSign);
        D sinv = bitXor(select(odd, c[i], s[i]), sinSign);
        D cosv = bitXor(select(odd, s[i], c[i]), cosSign);
        re[i] = mul(cosv, m[i]);
        im[i] = mul(sinv, m[i]);
    }
}

inline void cartesianOfOne(float m, float x, float& re, float& im) {
    const double xd = x, md = m;
    // Infinite phases give the default NaN, NaN phases themselves (quiet),
    // as the x87 instructions do; nothing touches errno.
    const bool finite = std::isfinite(x);
    const double c = finite ? std::cos(xd) : xd - xd;
    const double s = finite ? std::sin(xd) : xd - xd;
    // A NaN from the phase wins over a NaN magnitude, for the reason given
    // in polarOfOne.
    re = static_cast<float>(std::isnan(c) ? c : c * md);
    im = static_cast<float>(std::isnan(s) ? s : s * md);
}

// G groups of elements from mag, phase into dst.
template <int G>
inline void cartesianOfGroups(const float* mag, const float* phase, float* dst) {
    constexpr int32_t kGroup = kElements;
    F m[G], x[G];
    int covered[G];
    D xd[2 * G], md[2 * G], re[2 * G], im[2 * G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        m[g] = loadu<F>(mag + g * kGroup);
        x[g] = loadu<F>(phase + g * kGroup);
        const F inRange = cmple(bitAndNot(splat<F>(-0.0f), x[g]), splat<F>(kLaneReductionLimit));  // NaN: false
        covered[g] = signMask(inRange);
        // Uncovered lanes are computed on 0 so that no conversion overflows.
        const F xs = bitAnd(x[g], inRange);
        xd[2 * g] = widenLow(xs);
        xd[2 * g + 1] = widenHigh(xs);
        md[2 * g] = widenLow(m[g]);
        md[2 * g + 1] = widenHigh(m[g]);
    }
    cartesianLanes<2 * G>(xd, md, re, im);
    constexpr int kAll = (1 << kGroup) - 1;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        F reF = narrow(re[2 * g], re[2 * g + 1]), imF = narrow(im[2 * g], im[2 * g + 1]);
        if (covered[g] != kAll) {
            patchLanes(~covered[g] & kAll,
                       [](float& r, float& i, float mg, float ph) { cartesianOfOne(mg, ph, r, i); }, reF, imF, m[g],
                       x[g]);
        }
        // Group by group: at avx 1.5% faster here than two 256-bit stores.
        storeInterleavedByGroups(dst + 2 * g * kGroup, reF, imF);
    }
}

inline bool overlap(const float* a, const float* b, int32_t n) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    uintptr_t bytes = static_cast<uintptr_t>(n) * 4;
    return x < y + bytes && y < x + bytes;
}

}  // namespace

template <>
void cartToPolarKernelAt<kBuildWidth>(const float* src, float* mag, float* phase, int32_t n) {
    constexpr ptrdiff_t kGroup = kElements;
    // Outputs that share addresses are written element by element, mag[i]
    // before phase[i], so that this store order decides.
    const bool shared = overlap(mag, phase, n);
    // The element index has the width of the address space: in a 64-bit
    // build the source offset 2 * i passes INT32_MAX from i = 2^30 on, and
    // the bound i + kGroup does near INT32_MAX.  A 32-bit address space holds
    // no array that long, and there a 32-bit index, which takes no register
    // pair, serves.
    const ptrdiff_t count = n;
    ptrdiff_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        F m, p;
        polarOfGroup(src + 2 * i, m, p);
        if (!shared) {
            storeu(mag + i, m);
            storeu(phase + i, p);
        } else {
            const auto mv = toArray(m), pv = toArray(p);
            for (int l = 0; l < kGroup; ++l) {
                std::memcpy(mag + i + l, &mv[l], 4);
                std::memcpy(phase + i + l, &pv[l], 4);
            }
        }
    }
    if (i < count) {
        // The last elements through the same lanes, padded with 1 + 1i.
        float in[2 * kGroup];
        for (float& v : in) v = 1.0f;
        std::memcpy(in, src + 2 * i, static_cast<size_t>(count - i) * 8);
        F m, p;
        polarOfGroup(in, m, p);
        const auto mv = toArray(m), pv = toArray(p);
        for (int l = 0; i + l < count; ++l) {
            std::memcpy(mag + i + l, &mv[l], 4);
            std::memcpy(phase + i + l, &pv[l], 4);
        }
    }
}

template <>
void polarToCartKernelAt<kBuildWidth>(const float* mag, const float* phase, float* dst, int32_t n) {
    constexpr ptrdiff_t kGroup = kElements;
    // Groups per turn: at 4096 elements four ran 1.4x (avx) and 1.3x
    // (sse2) as fast as one; eight were no faster than four.
    constexpr int kTurn = 4;
    // The index as above, for dst + 2 * i and the bounds of both loops.
    const ptrdiff_t count = n;
    ptrdiff_t i = 0;
    for (; i + kTurn * kGroup <= count; i += kTurn * kGroup)
        cartesianOfGroups<kTurn>(mag + i, phase + i, dst + 2 * i);
    for (; i + kGroup <= count; i += kGroup) cartesianOfGroups<1>(mag + i, phase + i, dst + 2 * i);
    if (i < count) {
        float m[kGroup] = {}, x[kGroup] = {}, out[2 * kGroup];
        std::memcpy(m, mag + i, static_cast<size_t>(count - i) * 4);
        std::memcpy(x, phase + i, static_cast<size_t>(count - i) * 4);
        cartesianOfGroups<1>(m, x, out);
        std::memcpy(dst + 2 * i, out, static_cast<size_t>(count - i) * 8);
    }
}

}  // namespace velkor
