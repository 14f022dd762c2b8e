// The conversions' lane arithmetic, built once per register width (see
// sources.cmake): the 128-bit build takes groups of four elements (one v4f,
// two v2d), the AVX build groups of eight (one v8f, two v4d).  Every lane
// computes the same steps on the same operands at either width, so the two
// builds give the same bits; only the number of lanes a step covers differs.
#include "vector/tovcvrts_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {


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
// double lanes: the integer work stays in 128-bit halves at either width,
// since AVX has no 256-bit integer operations.
inline void quadrantPair(v4i k, v2d& odd, v2d& sinSign, v2d& cosSign) {
    v4i k2 = spreadLow2(k);  // each k in both words of its 64-bit lane
    odd = asDouble(cmpeqInt(bitAnd(k2, splatInt(1)), splatInt(1)));
    // Bit 1 of the low word moved to bit 63: the sign to apply.
    sinSign = asDouble(shiftLeft64<62>(bitAnd(k2, splatInt(2))));
    cosSign = asDouble(shiftLeft64<62>(bitAnd(addInt(k2, splatInt(1)), splatInt(2))));
}

// A group of the 128-bit build: four elements, one v4f, two v2d.  What the
// arithmetic needs beyond the layer's common names is spelt out here and in
// Lanes8 below.
struct Lanes4 {
    using F = v4f;
    using D = v2d;
    static constexpr int kElements = 4;
    static D constant(double x) { return splatD(x); }
    static D lowDoubles(F a) { return widenLow(a); }
    static D highDoubles(F a) { return widenHigh(a); }
    static F toFloats(D lo, D hi) { return narrow(lo, hi); }
    // Nearest integers of the float lanes, for each half of the group in
    // the low lanes of its v4i.
    static void roundHalves(F a, v4i& lo, v4i& hi) {
        lo = roundToInt(a);
        hi = highLanes2(lo);
    }
    static D intsToDoubles(v4i a) { return toDouble(a); }
    static D lookUp(const double* table, v4i j) {
        const IntLanes idx = toArray(j);
        return set(table[idx[0]], table[idx[1]]);
    }
    static void quadrant(v4i k, D& odd, D& sinSign, D& cosSign) { quadrantPair(k, odd, sinSign, cosSign); }
    // Interleaved complex floats: the real parts at even, the imaginary
    // parts at odd positions.
    static void loadComplex(const float* src, F& re, F& im) {
        const F lo = loadu(src), hi = loadu(src + 4);
        re = evenLanes(lo, hi);
        im = oddLanes(lo, hi);
    }
    static void storeComplex(float* dst, F re, F im) {
        storeu(dst, interleaveLo(re, im));
        storeu(dst + 4, interleaveHi(re, im));
    }
};

#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
// A group of the AVX build: eight elements, one v8f, two v4d.  The complex
// loads put elements 0-3 in the low half of the v8f and 4-7 in the high
// half, so each half's shuffles see exactly what the 128-bit build's do.
struct Lanes8 {
    using F = v8f;
    using D = v4d;
    static constexpr int kElements = 8;
    static D constant(double x) { return splat4D(x); }
    static D lowDoubles(F a) { return widen(lowHalf(a)); }
    static D highDoubles(F a) { return widen(highHalf(a)); }
    static F toFloats(D lo, D hi) { return combine(narrow(lo), narrow(hi)); }
    static void roundHalves(F a, v4i& lo, v4i& hi) {
        lo = roundToInt(lowHalf(a));
        hi = roundToInt(highHalf(a));
    }
    static D intsToDoubles(v4i a) { return toDouble4(a); }
    static D lookUp(const double* table, v4i j) {
        const IntLanes idx = toArray(j);
        return set(table[idx[0]], table[idx[1]], table[idx[2]], table[idx[3]]);
    }
    static void quadrant(v4i k, D& odd, D& sinSign, D& cosSign) {
        v2d o[2], s[2], c[2];
        quadrantPair(k, o[0], s[0], c[0]);
        quadrantPair(highLanes2(k), o[1], s[1], c[1]);
        odd = combine(o[0], o[1]);
        sinSign = combine(s[0], s[1]);
        cosSign = combine(c[0], c[1]);
    }
    static void loadComplex(const float* src, F& re, F& im) {
        const F lo = combine(loadu(src), loadu(src + 8)), hi = combine(loadu(src + 4), loadu(src + 12));
        re = evenLanes(lo, hi);
        im = oddLanes(lo, hi);
    }
    static void storeComplex(float* dst, F re, F im) {
        const F lo = interleaveLo(re, im), hi = interleaveHi(re, im);  // elements (0, 1 | 4, 5), (2, 3 | 6, 7)
        storeu(dst, lowHalf(lo));
        storeu(dst + 4, lowHalf(hi));
        storeu(dst + 8, highHalf(lo));
        storeu(dst + 12, highHalf(hi));
    }
};
using WideLanes = Lanes8;
#else
using WideLanes = Lanes4;
#endif

template <class L>
inline typename L::F floatsOf(float x) { return splat<typename L::F>(x); }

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
template <class L>
inline typename L::D atanSmall(typename L::D u) {
    using D = typename L::D;
    D z = mul(u, u);
    D p = L::constant(-1.0 / 11.0);
    p = add(mul(p, z), L::constant(1.0 / 9.0));
    p = add(mul(p, z), L::constant(-1.0 / 7.0));
    p = add(mul(p, z), L::constant(1.0 / 5.0));
    p = add(mul(p, z), L::constant(-1.0 / 3.0));
    return add(u, mul(mul(u, z), p));
}

// Phase of lanes with finite parts and a non-zero imaginary part.
// With n = min(|re|, |im|), d = max(|re|, |im|) and c = j/16 the sixteenth
// nearest to n/d:  atan(n/d) = atan(c) + atan(u),  u = (n - c d) / (d + c n),
// where c d and c n are exact and |u| <= 1/32.  Then the octant: pi/2 - a
// where |im| > |re|, pi - a where re < 0, and the sign of im.
template <class L>
inline typename L::D phaseLanes(typename L::D re, typename L::D im, v4i j) {
    using D = typename L::D;
    const D signBit = L::constant(-0.0);
    const D c = mul(L::intsToDoubles(j), L::constant(1.0 / 16.0));
    D ar = bitAndNot(signBit, re), ai = bitAndNot(signBit, im);
    D n = min(ar, ai), d = max(ar, ai);
    D u = div(sub(n, mul(c, d)), add(d, mul(c, n)));
    D a = add(L::lookUp(kAtanOfSixteenths, j), atanSmall<L>(u));
    a = select(cmpgt(ai, ar), sub(L::constant(kHalfPi), a), a);
    a = select(cmplt(re, L::constant(0.0)), sub(L::constant(kPi), a), a);
    return bitXor(a, bitAnd(im, signBit));
}

template <class L>
inline typename L::D magnitudeLanes(typename L::D re, typename L::D im) {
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
template <class L>
inline void polarOfGroup(const float* src, typename L::F& m, typename L::F& p) {
    using F = typename L::F;
    F re, im;
    L::loadComplex(src, re, im);

    const F signBit = floatsOf<L>(-0.0f);
    F ar = bitAndNot(signBit, re), ai = bitAndNot(signBit, im);
    // Lanes covered: im non-zero and finite, re finite (NaNs fail both).
    const F largest = floatsOf<L>(std::numeric_limits<float>::max());
    int covered = signMask(bitAnd(bitAnd(cmpgt(ai, zero<F>()), cmple(ai, largest)), cmple(ar, largest)));

    // The sixteenth nearest to min/max, from a single-precision quotient;
    // any nearby j would do.  max(.., 0) also maps the NaN of 0/0 in an
    // uncovered lane to 0.
    F ratio = div(min(ar, ai), max(ar, ai));
    F sixteenths = min(max(mul(ratio, floatsOf<L>(16.0f)), zero<F>()), floatsOf<L>(16.0f));
    v4i jLow, jHigh;
    L::roundHalves(sixteenths, jLow, jHigh);

    const auto re0 = L::lowDoubles(re), im0 = L::lowDoubles(im), re1 = L::highDoubles(re), im1 = L::highDoubles(im);
    m = L::toFloats(magnitudeLanes<L>(re0, im0), magnitudeLanes<L>(re1, im1));
    p = L::toFloats(phaseLanes<L>(re0, im0, jLow), phaseLanes<L>(re1, im1, jHigh));
    constexpr int kAll = (1 << L::kElements) - 1;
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
template <class L>
inline typename L::D sinSmall(typename L::D r, typename L::D z, typename L::D z2, typename L::D z4) {
    using D = typename L::D;
    D q0 = add(L::constant(-1.0 / 6.0), mul(L::constant(1.0 / 120.0), z));                 // -1/3!, 1/5!
    D q1 = add(L::constant(-1.0 / 5040.0), mul(L::constant(1.0 / 362880.0), z));            // -1/7!, 1/9!
    D q2 = add(L::constant(-1.0 / 39916800.0), mul(L::constant(1.0 / 6227020800.0), z));   // -1/11!, 1/13!
    D q3 = add(L::constant(-1.0 / 1307674368000.0), mul(L::constant(1.0 / 355687428096000.0), z));  // -1/15!, 1/17!
    D p = add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4));
    // sin r has the sign of r; putting it back keeps sin(-0) = -0, which the
    // sum alone would turn into +0.
    return bitOr(add(r, mul(mul(r, z), p)), bitAnd(r, L::constant(-0.0)));
}
template <class L>
inline typename L::D cosSmall(typename L::D z, typename L::D z2, typename L::D z4) {
    using D = typename L::D;
    D q0 = add(L::constant(0.5), mul(L::constant(-1.0 / 24.0), z));                         // 1/2!, -1/4!
    D q1 = add(L::constant(1.0 / 720.0), mul(L::constant(-1.0 / 40320.0), z));              // 1/6!, -1/8!
    D q2 = add(L::constant(1.0 / 3628800.0), mul(L::constant(-1.0 / 479001600.0), z));      // 1/10!, -1/12!
    D q3 = add(L::constant(1.0 / 87178291200.0), mul(L::constant(-1.0 / 20922789888000.0), z));  // 1/14!, -1/16!
    D q4 = L::constant(1.0 / 6402373705728000.0);                                             // 1/18!
    D p = add(add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4)), mul(q4, mul(z4, z4)));
    return sub(L::constant(1.0), mul(z, p));
}

// (cos x * m, sin x * m) of the lanes, |x| <= kLaneReductionLimit, for N
// vectors at once.
// x = k pi/2 + r with k the nearest integer to x * 2/pi; quadrant k mod 4
// picks (cos, sin) = (c, s), (-s, c), (-c, -s), (s, -c).
// Each lane's steps depend on each other one after the other, a chain
// longer than the reorder window holds of one vector's instructions, so the
// steps are written stage by stage across the vectors.
template <class L, int N>
inline void cartesianLanes(const typename L::D (&x)[N], const typename L::D (&m)[N], typename L::D (&re)[N],
                           typename L::D (&im)[N]) {
    using D = typename L::D;
    v4i k[N];
    D r[N], z[N], z2[N], z4[N], s[N], c[N];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) k[i] = roundToInt(mul(x[i], L::constant(kTwoOverPi)));
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        D kd = L::intsToDoubles(k[i]);
        r[i] = sub(sub(sub(x[i], mul(kd, L::constant(kHalfPi1))), mul(kd, L::constant(kHalfPi2))),
                   mul(kd, L::constant(kHalfPi3)));
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        z[i] = mul(r[i], r[i]);
        z2[i] = mul(z[i], z[i]);
        z4[i] = mul(z2[i], z2[i]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) s[i] = sinSmall<L>(r[i], z[i], z2[i], z4[i]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) c[i] = cosSmall<L>(z[i], z2[i], z4[i]);
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        D odd, sinSign, cosSign;
        L::quadrant(k[i], odd, sinSign, cosSign);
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
template <class L, int G>
inline void cartesianOfGroups(const float* mag, const float* phase, float* dst) {
    using F = typename L::F;
    constexpr int32_t kGroup = L::kElements;
    F m[G], x[G];
    int covered[G];
    typename L::D xd[2 * G], md[2 * G], re[2 * G], im[2 * G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        m[g] = loadu<F>(mag + g * kGroup);
        x[g] = loadu<F>(phase + g * kGroup);
        const F inRange = cmple(bitAndNot(floatsOf<L>(-0.0f), x[g]), floatsOf<L>(kLaneReductionLimit));  // NaN: false
        covered[g] = signMask(inRange);
        // Uncovered lanes are computed on 0 so that no conversion overflows.
        const F xs = bitAnd(x[g], inRange);
        xd[2 * g] = L::lowDoubles(xs);
        xd[2 * g + 1] = L::highDoubles(xs);
        md[2 * g] = L::lowDoubles(m[g]);
        md[2 * g + 1] = L::highDoubles(m[g]);
    }
    cartesianLanes<L, 2 * G>(xd, md, re, im);
    constexpr int kAll = (1 << kGroup) - 1;
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        F reF = L::toFloats(re[2 * g], re[2 * g + 1]), imF = L::toFloats(im[2 * g], im[2 * g + 1]);
        if (covered[g] != kAll) {
            patchLanes(~covered[g] & kAll,
                       [](float& r, float& i, float mg, float ph) { cartesianOfOne(mg, ph, r, i); }, reF, imF, m[g],
                       x[g]);
        }
        L::storeComplex(dst + 2 * g * kGroup, reF, imF);
    }
}

inline bool overlap(const float* a, const float* b, int32_t n) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    uintptr_t bytes = static_cast<uintptr_t>(n) * 4;
    return x < y + bytes && y < x + bytes;
}

}  // namespace

template <KernelWidth W>
void cartToPolarKernelAt(const float* src, float* mag, float* phase, int32_t n) {
    using L = WideLanes;
    constexpr ptrdiff_t kGroup = L::kElements;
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
        typename L::F m, p;
        polarOfGroup<L>(src + 2 * i, m, p);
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
        typename L::F m, p;
        polarOfGroup<L>(in, m, p);
        const auto mv = toArray(m), pv = toArray(p);
        for (int l = 0; i + l < count; ++l) {
            std::memcpy(mag + i + l, &mv[l], 4);
            std::memcpy(phase + i + l, &pv[l], 4);
        }
    }
}

template <KernelWidth W>
void polarToCartKernelAt(const float* mag, const float* phase, float* dst, int32_t n) {
    using L = WideLanes;
    constexpr ptrdiff_t kGroup = L::kElements;
    // Groups per turn: at 4096 elements four ran 1.4x (AVX) and 1.3x
    // (128-bit) as fast as one; eight were no faster than four.
    constexpr int kTurn = 4;
    // The index as above, for dst + 2 * i and the bounds of both loops.
    const ptrdiff_t count = n;
    ptrdiff_t i = 0;
    for (; i + kTurn * kGroup <= count; i += kTurn * kGroup)
        cartesianOfGroups<L, kTurn>(mag + i, phase + i, dst + 2 * i);
    for (; i + kGroup <= count; i += kGroup) cartesianOfGroups<L, 1>(mag + i, phase + i, dst + 2 * i);
    if (i < count) {
        float m[kGroup] = {}, x[kGroup] = {}, out[2 * kGroup];
        std::memcpy(m, mag + i, static_cast<size_t>(count - i) * 4);
        std::memcpy(x, phase + i, static_cast<size_t>(count - i) * 4);
        cartesianOfGroups<L, 1>(m, x, out);
        std::memcpy(dst + 2 * i, out, static_cast<size_t>(count - i) * 8);
    }
}

template void cartToPolarKernelAt<kBuildWidth>(const float*, float*, float*, int32_t);
template void polarToCartKernelAt<kBuildWidth>(const float*, const float*, float*, int32_t);

}  // namespace velkor
