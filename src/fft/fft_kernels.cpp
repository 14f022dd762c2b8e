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

// c = 0x3F3504F4 (0.70710683): one unit in the last place above 0x3F3504F3,
// the float nearest to sqrt(1/2).  This is the value the 8-point pass
// multiplies by, so results carry it bit for bit.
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

// The first pass in bit-reversed order works on units of 16 elements: two
// 8-point groups (odd log2 N) or one 16-point group (even log2 N).

// Elements 0 and 1 of the four quarters of the unit as (re, im, re, im) rows
// transposed to one quarter per lane, then elements 2 and 3 alike.
inline void loadQuarters(const float* in, CVec& z0, CVec& z1, CVec& z2, CVec& z3) {
    v4f r0 = loadu(in), r1 = loadu(in + 8), r2 = loadu(in + 16), r3 = loadu(in + 24);
    v4f q0 = loadu(in + 4), q1 = loadu(in + 12), q2 = loadu(in + 20), q3 = loadu(in + 28);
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
template <bool Inverse>
inline void firstPass8x2(const float* unit, float* out) {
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
template <bool Inverse>
inline void firstPass16(const float* unit, float* out, const float* tw16) {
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

// One radix-4 stage of span S over the N split elements at p.  Interleaved:
// the results go to `to` as interleaved pairs at the same positions (the last
// stage, fused with the conversion); else back to p as blocks.
template <bool Inverse, bool Interleaved>
void radix4Stage(float* p, int64_t N, int64_t S, const float* tw, float* to) {
    const int64_t quarter = 2 * (S / 4);  // floats
    for (int64_t g = 0; g < 2 * N; g += 2 * S) {
        float* base = p + g;
        const float* w = tw;
        for (int64_t k = 0; k < quarter; k += 8, w += 24) {
            float* b0 = base + k;
            CVec x0 = loadBlock(b0), x1 = loadBlock(b0 + quarter), x2 = loadBlock(b0 + 2 * quarter),
                 x3 = loadBlock(b0 + 3 * quarter);
            butterfly<Inverse>(x0, x1, x2, x3, w);
            if constexpr (Interleaved) {
                float* d0 = to + (b0 - p);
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
    for (; 4 * S <= N; S *= 4) {
        radix4Stage<Inverse, false>(p, N, S, section, nullptr);
        section += 6 * (S / 4);
    }
    radix4Stage<Inverse, true>(p, N, S, section, z);
}

// One 8-point group (N = 8) in bit-reversed order: the two-group pass on a
// zero-padded copy (the padding's lanes never meet the group's lanes).
template <bool Inverse>
void kernel8(float* z) {
    alignas(16) float buf[32] = {};
    std::memcpy(buf, z, 16 * sizeof(float));
    firstPass8x2<Inverse>(buf, buf);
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
            firstPass8x2<Inverse>(z + f, p + f);
        } else {
            firstPass16<Inverse>(z + f, p + f, tw);
        }
    }
    radix4Stages<Inverse>(p, z, N, odd ? 32 : 64, odd ? tw : tw + 24);
}

// ---- the first pass reading the array in natural order ----------------------
//
// Here the first pass performs the bit-reversal permutation as it reads, and
// writes its blocks to the work buffer; the array is read once by the first
// pass and written once by the last stage.  The group of the first pass at
// position G (8 or 16 elements) holds, with rho the reversal of G in L-3 (or
// L-4) bits, the elements rho + (N/8) * rev3(j) (or rho + (N/16) * rev4(j)).
// The groups of rho, rho+1, rho+2, rho+3 are done together, one per lane: the
// j-th elements of the four are four adjacent elements of the array.

constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Where the first pass reads the elements m .. m+3 as four lanes: from the
// interleaved array, or from a planar copy (real parts and imaginary parts in
// two arrays), which needs no lane moves.
struct InterleavedRuns {
    const float* z;
    CVec operator()(int64_t m) const {
        const v4f a = loadu(z + 2 * m), b = loadu(z + 2 * m + 4);
        return {evenLanes(a, b), oddLanes(a, b)};
    }
};
struct PlanarRuns {
    const float* re;
    const float* im;
    CVec operator()(int64_t m) const { return {loadu(re + m), loadu(im + m)}; }
};

// Results r[0..3] (one lane per group) become the block of each group: lane l
// of r[k] goes to lane k of the block at out[l] + offset.
inline void storeTransposed(CVec r0, CVec r1, CVec r2, CVec r3, float* const out[4], int64_t offset) {
    transpose(r0.re, r1.re, r2.re, r3.re);
    transpose(r0.im, r1.im, r2.im, r3.im);
    storeBlock(out[0] + offset, {r0.re, r0.im});
    storeBlock(out[1] + offset, {r1.re, r1.im});
    storeBlock(out[2] + offset, {r2.re, r2.im});
    storeBlock(out[3] + offset, {r3.re, r3.im});
}

// Four 8-point groups (odd L): y_k = e_k + W8^k o_k, y_(k+4) = e_k - W8^k o_k.
template <bool Inverse, class Runs>
inline void gatheredPass8(const Runs& run, int64_t rho, int64_t stride, float* const out[4]) {
    CVec x[8];
    for (int j = 0; j < 8; ++j) x[j] = run(rho + stride * kRev3[j]);
    CVec e[4], o[4];
    fourPoint<Inverse>(x[0], x[1], x[2], x[3], e[0], e[1], e[2], e[3]);
    fourPoint<Inverse>(x[4], x[5], x[6], x[7], o[0], o[1], o[2], o[3]);
    // W8^k, k = 0..3: (1, c, 0, -c) + j (0, -c, -1, -c).
    const float wre[4] = {1.0f, kEighthRoot, 0.0f, -kEighthRoot};
    const float wim[4] = {0.0f, -kEighthRoot, -1.0f, -kEighthRoot};
    CVec lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        const CVec t = twiddle<Inverse>(o[k], splat(wre[k]), splat(wim[k]));
        lo[k] = e[k] + t;
        hi[k] = e[k] - t;
    }
    storeTransposed(lo[0], lo[1], lo[2], lo[3], out, 0);
    storeTransposed(hi[0], hi[1], hi[2], hi[3], out, 8);
}

// Four 16-point groups (even L): four 4-point steps, then the stage-16
// butterfly of each k with its twiddles splat over the lanes (splat[k]: the
// six rows of k, each four copies of the value).
template <bool Inverse, class Runs>
inline void gatheredPass16(const Runs& run, int64_t rho, int64_t stride, const float (*splat16)[24],
                           float* const out[4]) {
    CVec u[4][4];  // u[q][k]: output k of the 4-point step of quarter q
    for (int q = 0; q < 4; ++q) {
        CVec x[4];
        for (int j = 0; j < 4; ++j) x[j] = run(rho + stride * kRev4[4 * q + j]);
        fourPoint<Inverse>(x[0], x[1], x[2], x[3], u[q][0], u[q][1], u[q][2], u[q][3]);
    }
    for (int k = 0; k < 4; ++k) butterfly<Inverse>(u[0][k], u[1][k], u[2][k], u[3][k], splat16[k]);
    for (int q = 0; q < 4; ++q) storeTransposed(u[q][0], u[q][1], u[q][2], u[q][3], out, 8 * q);
}

// The transform of z in natural order, N = 16 .. 16384, through the work
// buffer (see above).
// N = 32 .. 16384 (at least four first-pass groups), elements read through
// `run`, result written to z.
template <bool Inverse, class Runs>
void gatheredKernel(const Runs& run, float* z, int64_t N, const float* tw, float* work) {
    const int L = std::countr_zero(static_cast<uint64_t>(N));
    const bool odd = L % 2 == 1;
    const int64_t groupSize = odd ? 8 : 16;
    const int64_t groups = N / groupSize;
    alignas(16) float splat16[4][24];
    if (!odd) {
        for (int k = 0; k < 4; ++k)
            for (int row = 0; row < 6; ++row)
                for (int lane = 0; lane < 4; ++lane) splat16[k][4 * row + lane] = tw[4 * row + k];
    }
    const int64_t stride = groups;  // N/8 or N/16
    const int64_t floatsPerGroup = 2 * groupSize;
    int64_t g = 0;  // reversal of rho, advanced by the reversed increment
    for (int64_t rho = 0; rho < groups; rho += 4) {
        float* out[4];
        for (int l = 0; l < 4; ++l) {
            out[l] = work + floatsPerGroup * g;
            int64_t bit = groups / 2;
            while (bit > 0 && (g & bit)) {
                g ^= bit;
                bit /= 2;
            }
            g |= bit;
        }
        if (odd) {
            gatheredPass8<Inverse>(run, rho, stride, out);
        } else {
            gatheredPass16<Inverse>(run, rho, stride, splat16, out);
        }
    }
    radix4Stages<Inverse>(work, z, N, odd ? 32 : 64, odd ? tw : tw + 24);
}

template <bool Inverse>
void permutedKernel(float* z, int64_t N, const float* tw, float* work) {
    if (N < 32) {
        // N = 16: one group; permute a copy and run the pass on it.
        alignas(16) float buf[32];
        for (int j = 0; j < 16; ++j) std::memcpy(buf + 2 * j, z + 2 * kRev4[j], 8);
        firstPass16<Inverse>(buf, work, tw);
        radix4Stages<Inverse>(work, z, N, 64, tw + 24);
        return;
    }
    gatheredKernel<Inverse>(InterleavedRuns{z}, z, N, tw, work);
}

}  // namespace

// Built once per register width; fft_dispatch.cpp picks the build.  The
// kernels are flattened so that no helper is left as an out-of-line call.

template <KernelWidth W>
__attribute__((flatten)) void fftKernelForwardAt(float* z, int64_t N, const float* stageTwiddles, float* work) {
    radix4Kernel<false>(z, N, stageTwiddles, work);
}

template <KernelWidth W>
__attribute__((flatten)) void fftKernelInverseAt(float* z, int64_t N, const float* stageTwiddles, float* work) {
    radix4Kernel<true>(z, N, stageTwiddles, work);
}

template <KernelWidth W>
__attribute__((flatten)) void permutedKernelForwardAt(float* z, int64_t N, const float* stageTwiddles,
                                                      float* work) {
    permutedKernel<false>(z, N, stageTwiddles, work);
}

template <KernelWidth W>
__attribute__((flatten)) void permutedKernelInverseAt(float* z, int64_t N, const float* stageTwiddles,
                                                      float* work) {
    permutedKernel<true>(z, N, stageTwiddles, work);
}

template <KernelWidth W>
__attribute__((flatten)) void planarKernelForwardAt(const float* re, const float* im, float* z, int64_t N,
                                                    const float* stageTwiddles, float* work) {
    gatheredKernel<false>(PlanarRuns{re, im}, z, N, stageTwiddles, work);
}

template <KernelWidth W>
__attribute__((flatten)) void planarKernelInverseAt(const float* re, const float* im, float* z, int64_t N,
                                                    const float* stageTwiddles, float* work) {
    gatheredKernel<true>(PlanarRuns{re, im}, z, N, stageTwiddles, work);
}

template void fftKernelForwardAt<kBuildWidth>(float*, int64_t, const float*, float*);
template void fftKernelInverseAt<kBuildWidth>(float*, int64_t, const float*, float*);
template void permutedKernelForwardAt<kBuildWidth>(float*, int64_t, const float*, float*);
template void permutedKernelInverseAt<kBuildWidth>(float*, int64_t, const float*, float*);
template void planarKernelForwardAt<kBuildWidth>(const float*, const float*, float*, int64_t, const float*, float*);
template void planarKernelInverseAt<kBuildWidth>(const float*, const float*, float*, int64_t, const float*, float*);

}  // namespace velkor::fft
