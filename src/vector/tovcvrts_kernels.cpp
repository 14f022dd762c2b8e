#include "vector/tovcvrts_kernels.h"

#include <cmath>
#include <cstring>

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
// Four elements are done at a time in two double lanes each.  An element
// the lane arithmetic does not cover is redone by itself with the C
// library's double functions; the lane results never depend on neighbours.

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
inline v2d atanSmall(v2d u) {
    v2d z = mul(u, u);
    v2d p = splatD(-1.0 / 11.0);
    p = add(mul(p, z), splatD(1.0 / 9.0));
    p = add(mul(p, z), splatD(-1.0 / 7.0));
    p = add(mul(p, z), splatD(1.0 / 5.0));
    p = add(mul(p, z), splatD(-1.0 / 3.0));
    return add(u, mul(mul(u, z), p));
}

// Phase of two elements with finite parts and a non-zero imaginary part.
// With n = min(|re|, |im|), d = max(|re|, |im|) and c = j/16 the sixteenth
// nearest to n/d:  atan(n/d) = atan(c) + atan(u),  u = (n - c d) / (d + c n),
// where c d and c n are exact and |u| <= 1/32.  Then the octant: pi/2 - a
// where |im| > |re|, pi - a where re < 0, and the sign of im.
inline v2d phaseLanes(v2d re, v2d im, v4i j, v2d c) {
    const v2d signBit = splatD(-0.0);
    v2d ar = bitAndNot(signBit, re), ai = bitAndNot(signBit, im);
    v2d n = min(ar, ai), d = max(ar, ai);
    v2d u = div(sub(n, mul(c, d)), add(d, mul(c, n)));
    const IntLanes idx = toArray(j);
    v2d a = add(set(kAtanOfSixteenths[idx[0]], kAtanOfSixteenths[idx[1]]), atanSmall(u));
    a = select(cmpgt(ai, ar), sub(splatD(kHalfPi), a), a);
    a = select(cmplt(re, splatD(0.0)), sub(splatD(kPi), a), a);
    return bitXor(a, bitAnd(im, signBit));
}

inline v2d magnitudeLanes(v2d re, v2d im) { return sqrt(add(mul(re, re), mul(im, im))); }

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
    const double a = re, b = im;
    mag = static_cast<float>(std::sqrt(a * a + b * b));
    phase = static_cast<float>(std::atan2(b, a));
}

// Four elements (re, im interleaved at src) into m and p.
inline void polarOfFour(const float* src, v4f& m, v4f& p) {
    v4f lo = loadu(src), hi = loadu(src + 4);
    v4f re = evenLanes(lo, hi), im = oddLanes(lo, hi);

    const v4f magnitude = asFloat(splatInt(0x7FFFFFFF));
    v4f ar = bitAnd(re, magnitude), ai = bitAnd(im, magnitude);
    // Lanes covered: im non-zero and finite, re finite (NaNs fail both).
    const v4f largest = asFloat(splatInt(0x7F7FFFFF));
    int covered = signMask(bitAnd(bitAnd(cmpgt(ai, zero()), cmple(ai, largest)), cmple(ar, largest)));

    // The sixteenth nearest to min/max, from a single-precision quotient;
    // any nearby j would do.  max(.., 0) also maps the NaN of 0/0 in an
    // uncovered lane to 0.
    v4f ratio = div(min(ar, ai), max(ar, ai));
    v4f sixteenths = min(max(mul(ratio, splat(16.0f)), zero()), splat(16.0f));
    v4i j = roundToInt(sixteenths);
    v4i jHigh = highLanes2(j);
    const v2d sixteenth = splatD(1.0 / 16.0);

    v2d re0 = widenLow(re), im0 = widenLow(im), re1 = widenHigh(re), im1 = widenHigh(im);
    m = narrow(magnitudeLanes(re0, im0), magnitudeLanes(re1, im1));
    p = narrow(phaseLanes(re0, im0, j, mul(toDouble(j), sixteenth)),
               phaseLanes(re1, im1, jHigh, mul(toDouble(jHigh), sixteenth)));
    if (covered != 0xF) {
        patchLanes(~covered & 0xF, [](float r, float i, float& mg, float& ph) { polarOfOne(r, i, mg, ph); },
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
// double with a third of the dependent steps, which is what bounds the loop.
inline v2d sinSmall(v2d r, v2d z, v2d z2, v2d z4) {
    v2d q0 = add(splatD(-1.0 / 6.0), mul(splatD(1.0 / 120.0), z));                   // -1/3!, 1/5!
    v2d q1 = add(splatD(-1.0 / 5040.0), mul(splatD(1.0 / 362880.0), z));              // -1/7!, 1/9!
    v2d q2 = add(splatD(-1.0 / 39916800.0), mul(splatD(1.0 / 6227020800.0), z));     // -1/11!, 1/13!
    v2d q3 = add(splatD(-1.0 / 1307674368000.0), mul(splatD(1.0 / 355687428096000.0), z));  // -1/15!, 1/17!
    v2d p = add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4));
    // sin r has the sign of r; putting it back keeps sin(-0) = -0, which the
    // sum alone would turn into +0.
    return bitOr(add(r, mul(mul(r, z), p)), bitAnd(r, splatD(-0.0)));
}
inline v2d cosSmall(v2d z, v2d z2, v2d z4) {
    v2d q0 = add(splatD(0.5), mul(splatD(-1.0 / 24.0), z));                           // 1/2!, -1/4!
    v2d q1 = add(splatD(1.0 / 720.0), mul(splatD(-1.0 / 40320.0), z));                // 1/6!, -1/8!
    v2d q2 = add(splatD(1.0 / 3628800.0), mul(splatD(-1.0 / 479001600.0), z));        // 1/10!, -1/12!
    v2d q3 = add(splatD(1.0 / 87178291200.0), mul(splatD(-1.0 / 20922789888000.0), z));  // 1/14!, -1/16!
    v2d q4 = splatD(1.0 / 6402373705728000.0);                                        // 1/18!
    v2d p = add(add(add(q0, mul(q1, z2)), mul(add(q2, mul(q3, z2)), z4)), mul(q4, mul(z4, z4)));
    return sub(splatD(1.0), mul(z, p));
}

// (cos x * m, sin x * m) of two lanes, |x| <= kLaneReductionLimit.
// x = k pi/2 + r with k the nearest integer to x * 2/pi; quadrant k mod 4
// picks (cos, sin) = (c, s), (-s, c), (-c, -s), (s, -c).
inline void cartesianLanes(v2d x, v2d m, v2d& re, v2d& im) {
    v4i k = roundToInt(mul(x, splatD(kTwoOverPi)));
    v2d kd = toDouble(k);
    v2d r = sub(sub(sub(x, mul(kd, splatD(kHalfPi1))), mul(kd, splatD(kHalfPi2))), mul(kd, splatD(kHalfPi3)));
    v2d z = mul(r, r), z2 = mul(z, z), z4 = mul(z2, z2);
    v2d s = sinSmall(r, z, z2, z4), c = cosSmall(z, z2, z4);

    v4i k2 = spreadLow2(k);  // each k in both words of its 64-bit lane
    v2d odd = asDouble(cmpeqInt(bitAnd(k2, splatInt(1)), splatInt(1)));
    // Bit 1 of the low word moved to bit 63: the sign to apply.
    v2d sinSign = asDouble(shiftLeft64<62>(bitAnd(k2, splatInt(2))));
    v2d cosSign = asDouble(shiftLeft64<62>(bitAnd(addInt(k2, splatInt(1)), splatInt(2))));
    v2d sinv = bitXor(select(odd, c, s), sinSign);
    v2d cosv = bitXor(select(odd, s, c), cosSign);
    re = mul(cosv, m);
    im = mul(sinv, m);
}

inline void cartesianOfOne(float m, float x, float& re, float& im) {
    const double xd = x, md = m;
    // Infinite phases give the default NaN, NaN phases themselves (quiet),
    // as the x87 instructions do; nothing touches errno.
    const bool finite = std::isfinite(x);
    const double c = finite ? std::cos(xd) : xd - xd;
    const double s = finite ? std::sin(xd) : xd - xd;
    re = static_cast<float>(c * md);
    im = static_cast<float>(s * md);
}

inline void cartesianOfFour(const float* mag, const float* phase, float* dst) {
    v4f m = loadu(mag), x = loadu(phase);
    const v4f inRange = cmple(bitAnd(x, asFloat(splatInt(0x7FFFFFFF))), splat(kLaneReductionLimit));  // NaN: false
    const int covered = signMask(inRange);
    // Uncovered lanes are computed on 0 so that no conversion overflows.
    const v4f xs = bitAnd(x, inRange);
    v2d re0, im0, re1, im1;
    cartesianLanes(widenLow(xs), widenLow(m), re0, im0);
    cartesianLanes(widenHigh(xs), widenHigh(m), re1, im1);
    v4f re = narrow(re0, re1), im = narrow(im0, im1);
    if (covered != 0xF) {
        patchLanes(~covered & 0xF, [](float& r, float& i, float mg, float ph) { cartesianOfOne(mg, ph, r, i); },
                   re, im, m, x);
    }
    storeu(dst, interleaveLo(re, im));
    storeu(dst + 4, interleaveHi(re, im));
}

inline bool overlap(const float* a, const float* b, int32_t n) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    uintptr_t bytes = static_cast<uintptr_t>(n) * 4;
    return x < y + bytes && y < x + bytes;
}

}  // namespace

void cartToPolarKernel(const float* src, float* mag, float* phase, int32_t n) {
    // Outputs that share addresses are written element by element, mag[i]
    // before phase[i], so that this store order decides.
    const bool shared = overlap(mag, phase, n);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        v4f m, p;
        polarOfFour(src + 2 * i, m, p);
        if (!shared) {
            storeu(mag + i, m);
            storeu(phase + i, p);
        } else {
            const FloatLanes mv = toArray(m), pv = toArray(p);
            for (int l = 0; l < 4; ++l) {
                std::memcpy(mag + i + l, &mv[l], 4);
                std::memcpy(phase + i + l, &pv[l], 4);
            }
        }
    }
    if (i < n) {
        // The last 1-3 elements through the same lanes, padded with 1 + 1i.
        float in[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        std::memcpy(in, src + 2 * i, static_cast<size_t>(n - i) * 8);
        v4f m, p;
        polarOfFour(in, m, p);
        const FloatLanes mv = toArray(m), pv = toArray(p);
        for (int l = 0; i + l < n; ++l) {
            std::memcpy(mag + i + l, &mv[l], 4);
            std::memcpy(phase + i + l, &pv[l], 4);
        }
    }
}

void polarToCartKernel(const float* mag, const float* phase, float* dst, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) cartesianOfFour(mag + i, phase + i, dst + 2 * i);
    if (i < n) {
        float m[4] = {0, 0, 0, 0}, x[4] = {0, 0, 0, 0}, out[8];
        std::memcpy(m, mag + i, static_cast<size_t>(n - i) * 4);
        std::memcpy(x, phase + i, static_cast<size_t>(n - i) * 4);
        cartesianOfFour(m, x, out);
        std::memcpy(dst + 2 * i, out, static_cast<size_t>(n - i) * 8);
    }
}

}  // namespace velkor
