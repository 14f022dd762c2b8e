// Radix-4 kernels for 4 to 16384 complex points (decimation in time, input in
// bit-reversed order, output in natural order).
//
// Passes:
//  1. First pass, interleaved input -> split blocks: 8-point transforms for odd
//     log2 N, 16-point transforms (four 4-point transforms and one radix-4
//     butterfly with the stage-16 twiddles) for even log2 N.
//  2. Radix-4 stages S = 32 or 64, then every fourth power up to N, each with
//     the next section of the stage twiddle table.
//  3. Split blocks -> interleaved output.  The last stage writes interleaved
//     pairs straight away, which is the same numbers as a separate pass.
// Every addition, subtraction and multiplication is one single-precision
// operation, in the order written next to it; lanes never mix arithmetic.
#include <bit>
#include <cstring>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// c = 0x3F3504F4, one unit in the last place above the float nearest to
// sqrt(1/2) from below; it is the value the 8-point pass multiplies by.
const float kEighthRoot = std::bit_cast<float>(0x3F3504F4u);

// x * W, W one complex value per lane given as its two rows.
//   forward: Re = x.re*W.re - x.im*W.im, Im = W.re*x.im + W.im*x.re
//   inverse (x * conj W): Re = x.re*W.re + x.im*W.im, Im = W.re*x.im - W.im*x.re
template <bool Inverse>
inline CVec twiddle(CVec x, v4f wre, v4f wim) {
    if constexpr (!Inverse) {
        return {sub(mul(x.re, wre), mul(x.im, wim)), add(mul(wre, x.im), mul(wim, x.re))};
    } else {
        return {add(mul(x.re, wre), mul(x.im, wim)), sub(mul(wre, x.im), mul(wim, x.re))};
    }
}

// d - j*u (forward x1) and d + j*u (forward x3); the inverse swaps them.
inline CVec minusJ(CVec d, CVec u) { return {add(d.re, u.im), sub(d.im, u.re)}; }
inline CVec plusJ(CVec d, CVec u) { return {sub(d.re, u.im), add(d.im, u.re)}; }

// 4-point transform of z0..z3, one transform per lane:
//   a0 = z0 + z1, d0 = z0 - z1, a2 = z2 + z3, d2 = z2 - z3,
//   e0 = a0 + a2, e1 = d0 - j d2, e2 = a0 - a2, e3 = d0 + j d2 (j swapped inverse).
template <bool Inverse>
inline void fourPoint(CVec z0, CVec z1, CVec z2, CVec z3, CVec& e0, CVec& e1, CVec& e2, CVec& e3) {
    const CVec a0 = z0 + z1, d0 = z0 - z1, a2 = z2 + z3, d2 = z2 - z3;
    e0 = a0 + a2;
    e2 = a0 - a2;
    if constexpr (!Inverse) {
        e1 = minusJ(d0, d2);
        e3 = plusJ(d0, d2);
    } else {
        e1 = plusJ(d0, d2);
        e3 = minusJ(d0, d2);
    }
}

// Radix-4 butterfly, one k per lane.  tw points at the k's group of six rows:
// Re W^k, Im W^k, Re W^2k, Im W^2k, Re W^3k, Im W^3k.  x1 takes W^2k and x2
// takes W^k: the quarters hold the sub-transforms of the samples 0, 2, 1, 3
// modulo 4.
template <bool Inverse>
inline void butterfly(CVec& x0, CVec& x1, CVec& x2, CVec& x3, const float* tw) {
    const CVec P = twiddle<Inverse>(x1, load(tw + 8), load(tw + 12));
    const CVec Q = twiddle<Inverse>(x2, load(tw), load(tw + 4));
    const CVec R = twiddle<Inverse>(x3, load(tw + 16), load(tw + 20));
    const CVec s = x0 + P, d = x0 - P, t = Q + R, u = Q - R;
    x0 = s + t;
    x2 = s - t;
    if constexpr (!Inverse) {
        x1 = minusJ(d, u);
        x3 = plusJ(d, u);
    } else {
        x1 = plusJ(d, u);
        x3 = minusJ(d, u);
    }
}

inline CVec loadBlock(const float* p) { return {load(p), load(p + 4)}; }
inline void storeBlock(float* p, CVec v) {
    store(p, v.re);
    store(p + 4, v.im);
}
// A block written as its four interleaved elements at any 4-byte boundary.
inline void storeInterleaved(float* p, CVec v) {
    storeu(p, interleaveLo(v.re, v.im));
    storeu(p + 4, interleaveHi(v.re, v.im));
}

// The first pass works on units of 16 elements: two 8-point groups (odd
// log2 N) or one 16-point group (even log2 N).  A unit source hands out the
// pair of elements (e, e+1) of the unit as one vector (re, im, re, im).
//
// Contiguous: the unit as it stands in the array (already permuted).
struct ContiguousUnit {
    const float* p;
    v4f pair(int e) const { return loadu(p + 2 * e); }
};

// Gathered: element e of the unit read from the array in natural order at
// r + offset[e], which is where the bit-reversal permutation would fetch it
// from; the first pass then does the permutation on the way.
struct GatheredUnit {
    const float* z;
    const int64_t* offset;  // 16 element offsets
    int64_t r;
    v4f pair(int e) const {
        const v4f lo = loadPair(z + 2 * (r + offset[e]));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(z + 2 * (r + offset[e + 1])));
    }
};

// Elements 0 and 1 of the four quarters of the unit as (re, im, re, im) rows
// transposed to one quarter per lane, then elements 2 and 3 alike.
template <class Unit>
inline void loadQuarters(const Unit& u, CVec& z0, CVec& z1, CVec& z2, CVec& z3) {
    v4f r0 = u.pair(0), r1 = u.pair(4), r2 = u.pair(8), r3 = u.pair(12);
    v4f q0 = u.pair(2), q1 = u.pair(6), q2 = u.pair(10), q3 = u.pair(14);
    transpose(r0, r1, r2, r3);
    transpose(q0, q1, q2, q3);
    z0 = {r0, r1};
    z1 = {r2, r3};
    z2 = {q0, q1};
    z3 = {q2, q3};
}

// Two 8-point first-pass groups, four split blocks at `out` (the unit is read
// whole before anything is written, so `out` may be the unit itself).  The
// lanes of the 4-point step are the four half-groups (z0..z3 and z4..z7 of
// each group); the lanes of the twiddle step are k = 0..3.
template <bool Inverse, class Unit>
inline void firstPass8x2(const Unit& unit, float* out) {
    CVec z0, z1, z2, z3, e0, e1, e2, e3;
    loadQuarters(unit, z0, z1, z2, z3);
    fourPoint<Inverse>(z0, z1, z2, z3, e0, e1, e2, e3);
    // Back to one half-group per vector, k = 0..3 in the lanes.
    transpose(e0.re, e1.re, e2.re, e3.re);
    transpose(e0.im, e1.im, e2.im, e3.im);
    const CVec evenA{e0.re, e0.im}, oddA{e1.re, e1.im}, evenB{e2.re, e2.im}, oddB{e3.re, e3.im};
    // W8^k, k = 0..3: (1, c, 0, -c) + j (0, -c, -1, -c).
    const v4f wre = set(1.0f, kEighthRoot, 0.0f, -kEighthRoot);
    const v4f wim = set(0.0f, -kEighthRoot, -1.0f, -kEighthRoot);
    const CVec tA = twiddle<Inverse>(oddA, wre, wim);
    const CVec tB = twiddle<Inverse>(oddB, wre, wim);
    storeBlock(out, evenA + tA);
    storeBlock(out + 8, evenA - tA);
    storeBlock(out + 16, evenB + tB);
    storeBlock(out + 24, evenB - tB);
}

// One 16-point first-pass group: the 4-point step with the four quarters in
// the lanes, then the stage-16 butterfly with k = 0..3 in the lanes.
template <bool Inverse, class Unit>
inline void firstPass16(const Unit& unit, float* out, const float* tw16) {
    CVec z0, z1, z2, z3, u0, u1, u2, u3;
    loadQuarters(unit, z0, z1, z2, z3);
    fourPoint<Inverse>(z0, z1, z2, z3, u0, u1, u2, u3);
    transpose(u0.re, u1.re, u2.re, u3.re);
    transpose(u0.im, u1.im, u2.im, u3.im);
    CVec x0{u0.re, u0.im}, x1{u1.re, u1.im}, x2{u2.re, u2.im}, x3{u3.re, u3.im};
    butterfly<Inverse>(x0, x1, x2, x3, tw16);
    storeBlock(out, x0);
    storeBlock(out + 8, x1);
    storeBlock(out + 16, x2);
    storeBlock(out + 24, x3);
}

// One radix-4 stage of span S over the N split elements at p.  With
// `interleavedTo` set, the results go to that array as interleaved pairs at
// the same positions (the last stage, fused with the conversion).
template <bool Inverse>
void radix4Stage(float* p, int64_t N, int64_t S, const float* tw, float* interleavedTo) {
    const int64_t quarter = 2 * (S / 4);  // floats
    for (int64_t g = 0; g < 2 * N; g += 2 * S) {
        float* base = p + g;
        const float* w = tw;
        for (int64_t k = 0; k < quarter; k += 8, w += 24) {
            float* b0 = base + k;
            CVec x0 = loadBlock(b0), x1 = loadBlock(b0 + quarter), x2 = loadBlock(b0 + 2 * quarter),
                 x3 = loadBlock(b0 + 3 * quarter);
            butterfly<Inverse>(x0, x1, x2, x3, w);
            if (interleavedTo) {
                float* d0 = interleavedTo + (b0 - p);
                storeInterleaved(d0, x0);
                storeInterleaved(d0 + quarter, x1);
                storeInterleaved(d0 + 2 * quarter, x2);
                storeInterleaved(d0 + 3 * quarter, x3);
            } else {
                storeBlock(b0, x0);
                storeBlock(b0 + quarter, x1);
                storeBlock(b0 + 2 * quarter, x2);
                storeBlock(b0 + 3 * quarter, x3);
            }
        }
    }
}

// The N = 4 transform in double precision, each result rounded once.
template <bool Inverse>
void kernel4(float* z) {
    double re[4], im[4];
    for (int i = 0; i < 4; ++i) {
        re[i] = z[2 * i];
        im[i] = z[2 * i + 1];
    }
    const double a0r = re[0] + re[1], a0i = im[0] + im[1];
    const double d0r = re[0] - re[1], d0i = im[0] - im[1];
    const double a2r = re[2] + re[3], a2i = im[2] + im[3];
    const double d2r = re[2] - re[3], d2i = im[2] - im[3];
    z[0] = static_cast<float>(a0r + a2r);
    z[1] = static_cast<float>(a0i + a2i);
    z[4] = static_cast<float>(a0r - a2r);
    z[5] = static_cast<float>(a0i - a2i);
    // d0 - j d2 = (d0.re + d2.im, d0.im - d2.re), d0 + j d2 the other way.
    const float mjr = static_cast<float>(d0r + d2i), mji = static_cast<float>(d0i - d2r);
    const float pjr = static_cast<float>(d0r - d2i), pji = static_cast<float>(d0i + d2r);
    const bool z1MinusJ = !Inverse;
    z[2] = z1MinusJ ? mjr : pjr;
    z[3] = z1MinusJ ? mji : pji;
    z[6] = z1MinusJ ? pjr : mjr;
    z[7] = z1MinusJ ? pji : mji;
}

// The radix-4 stages on the split blocks at p, from span S on, the last one
// writing interleaved pairs to z; N = 16 has none and is only converted.
template <bool Inverse>
void radix4Stages(float* p, float* z, int64_t N, int64_t S, const float* section) {
    if (S > N) {
        for (int64_t f = 0; f < 2 * N; f += 8) storeInterleaved(z + f, loadBlock(p + f));
        return;
    }
    for (; S <= N; S *= 4) {
        radix4Stage<Inverse>(p, N, S, section, 4 * S > N ? z : nullptr);
        section += 6 * (S / 4);
    }
}

// One 8-point group (N = 8) in bit-reversed order: the two-group pass on a
// zero-padded copy (the padding's lanes never meet the group's lanes).
template <bool Inverse>
void kernel8(float* z) {
    alignas(16) float buf[32] = {};
    std::memcpy(buf, z, 16 * sizeof(float));
    firstPass8x2<Inverse>(ContiguousUnit{buf}, buf);
    storeInterleaved(z, loadBlock(buf));
    storeInterleaved(z + 8, loadBlock(buf + 8));
}

template <bool Inverse>
void radix4Kernel(float* z, int64_t N, const float* tw, float* work) {
    if (N == 4) {
        kernel4<Inverse>(z);
        return;
    }
    if (N == 8) {
        kernel8<Inverse>(z);
        return;
    }
    float* p = work ? work : z;
    const bool odd = std::countr_zero(static_cast<uint64_t>(N)) % 2 == 1;
    for (int64_t f = 0; f < 2 * N; f += 32) {
        if (odd) {
            firstPass8x2<Inverse>(ContiguousUnit{z + f}, p + f);
        } else {
            firstPass16<Inverse>(ContiguousUnit{z + f}, p + f, tw);
        }
    }
    radix4Stages<Inverse>(p, z, N, odd ? 32 : 64, odd ? tw : tw + 24);
}

// The same transform of z in natural order, N = 16 .. 16384: the first pass
// reads every unit where the bit-reversal permutation would take it from and
// writes its blocks to the work buffer, so the array is read once by the first
// pass and written once by the last stage.
//
// Unit u (elements 16u .. 16u+15 of the permuted array) holds, with r the
// (L-4)-bit reversal of u, the elements r + (N/16) * rev4(e) (even L: one
// 16-point group), or r + (N/8) * rev3(e % 8), plus N/16 for e >= 8 (odd L:
// two 8-point groups).  The units are taken in increasing r, so the reads run
// forward through sixteen streams.
template <bool Inverse>
void permutedKernel(float* z, int64_t N, const float* tw, float* work) {
    const int L = std::countr_zero(static_cast<uint64_t>(N));
    const bool odd = L % 2 == 1;
    static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    static constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    int64_t offset[16];
    for (int e = 0; e < 16; ++e)
        offset[e] = odd ? (e >= 8 ? N / 16 : 0) + (N / 8) * kRev3[e % 8] : (N / 16) * kRev4[e];
    const int64_t units = N / 16;
    int64_t u = 0;  // reversal of r in L-4 bits, advanced by the reversed increment
    for (int64_t r = 0; r < units; ++r) {
        const GatheredUnit unit{z, offset, r};
        if (odd) {
            firstPass8x2<Inverse>(unit, work + 32 * u);
        } else {
            firstPass16<Inverse>(unit, work + 32 * u, tw);
        }
        int64_t bit = units / 2;
        while (bit > 0 && (u & bit)) {
            u ^= bit;
            bit /= 2;
        }
        u |= bit;
    }
    radix4Stages<Inverse>(work, z, N, odd ? 32 : 64, odd ? tw : tw + 24);
}

}  // namespace

void fftKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work) {
    radix4Kernel<false>(z, N, stageTwiddles, work);
}

void fftKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work) {
    radix4Kernel<true>(z, N, stageTwiddles, work);
}

void permutedKernelForward(float* z, int64_t N, const float* stageTwiddles, float* work) {
    permutedKernel<false>(z, N, stageTwiddles, work);
}

void permutedKernelInverse(float* z, int64_t N, const float* stageTwiddles, float* work) {
    permutedKernel<true>(z, N, stageTwiddles, work);
}

}  // namespace velkor::fft
