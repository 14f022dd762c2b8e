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
//     pairs straight away (and, for an inverse transform whose scaling is due,
//     multiplies each output by 1/n as it goes), which is the same numbers as
//     separate passes.
// Every addition, subtraction and multiplication is one single-precision
// operation, in the order written next to it; lanes never mix arithmetic.
//
// Targets.  The radix-4 stages are written over the vector type V, the
// target's Floats.  A split block holds 4 elements per group of four lanes of
// V (four in a v4f at sse2, eight in a v8f at avx and avx512): the real parts
// of the block's elements, then their imaginary parts.  With eight lanes each
// group holds four consecutive k of a stage and computes exactly what the
// sse2 kernel computes for them, with their own twiddles; only the addresses
// differ.  The first pass computes four lanes at a time on every target and
// stores its results in the layout of the target.
//
// Schedule.  Stages whose span fits a block of kDepthFirstPoints run block
// after block (first pass and those stages on one block, then the next
// block), so that the block stays in the first-level cache; the stages of
// larger span then run over the whole array.  Every butterfly reads the same
// values as in stage-by-stage order.
#include <bit>
#include <cstring>

#include "fft/fft_core.h"
#include "fft/fft_simd.h"

// Templates over the vector types: the compiler notes that the types' vector
// attributes play no part in the template arguments, which is what is meant.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace velkor::fft {

namespace {

using namespace velkor::simd;

// c = 0x3F3504F4 (0.70710683): one unit in the last place above 0x3F3504F3,
// the float nearest to sqrt(1/2).  This is the value the 8-point pass
// multiplies by, so results carry it bit for bit.
const float kEighthRoot = std::bit_cast<float>(0x3F3504F4u);

// Points of the blocks that run the stages of small span depth-first: 16 KiB
// of data.
constexpr int64_t kDepthFirstPoints = 4096;

// x * W, W one complex value per lane given as its two rows.
//   forward: Re = x.re*W.re - x.im*W.im, Im = W.re*x.im + W.im*x.re
//   inverse (x * conj W): Re = x.re*W.re + x.im*W.im, Im = W.re*x.im - W.im*x.re
template <bool Inverse, class V>
inline CVecOf<V> twiddle(CVecOf<V> x, V wre, V wim) {
    if constexpr (!Inverse) {
        return {sub(mul(x.re, wre), mul(x.im, wim)), add(mul(wre, x.im), mul(wim, x.re))};
    } else {
        return {add(mul(x.re, wre), mul(x.im, wim)), sub(mul(wre, x.im), mul(wim, x.re))};
    }
}

// d - j*u (forward x1) and d + j*u (forward x3); the inverse swaps them.
template <class V>
inline CVecOf<V> minusJ(CVecOf<V> d, CVecOf<V> u) {
    return {add(d.re, u.im), sub(d.im, u.re)};
}
template <class V>
inline CVecOf<V> plusJ(CVecOf<V> d, CVecOf<V> u) {
    return {sub(d.re, u.im), add(d.im, u.re)};
}

// 4-point transform of z0..z3, one transform per lane:
//   a0 = z0 + z1, d0 = z0 - z1, a2 = z2 + z3, d2 = z2 - z3,
//   e0 = a0 + a2, e1 = d0 - j d2, e2 = a0 - a2, e3 = d0 + j d2 (j swapped inverse).
template <bool Inverse, class V>
inline void fourPoint(CVecOf<V> z0, CVecOf<V> z1, CVecOf<V> z2, CVecOf<V> z3, CVecOf<V>& e0, CVecOf<V>& e1,
                      CVecOf<V>& e2, CVecOf<V>& e3) {
    const CVecOf<V> a0 = z0 + z1, d0 = z0 - z1, a2 = z2 + z3, d2 = z2 - z3;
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

// Radix-4 butterfly, one k per lane.  tw points at the group of six rows of
// the first four k: Re W^k, Im W^k, Re W^2k, Im W^2k, Re W^3k, Im W^3k; the
// second group of lanes of a v8f takes its rows `next` floats on (the next
// group of four k, or the same k when next is 0).  x1 takes W^2k and x2
// takes W^k: the quarters hold the sub-transforms of the samples 0, 2, 1, 3
// modulo 4.
template <bool Inverse, class V>
inline void butterfly(CVecOf<V>& x0, CVecOf<V>& x1, CVecOf<V>& x2, CVecOf<V>& x3, const float* tw,
                      int64_t next = 24) {
    auto row = [tw, next](int r) { return rows<V>(tw + 4 * r, next); };
    const CVecOf<V> P = twiddle<Inverse>(x1, row(2), row(3));
    const CVecOf<V> Q = twiddle<Inverse>(x2, row(0), row(1));
    const CVecOf<V> R = twiddle<Inverse>(x3, row(4), row(5));
    const CVecOf<V> s = x0 + P, d = x0 - P, t = Q + R, u = Q - R;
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

// A split block of V at p (the position of its first element, in floats).
template <class V>
constexpr int64_t kBlockPoints = 4 * kGroupsOf<V>;

template <class V>
inline CVecOf<V> loadBlock(const float* p) {
    return {load<V>(p), load<V>(p + kBlockPoints<V>)};
}
template <class V>
inline void storeBlock(float* p, CVecOf<V> v) {
    store(p, v.re);
    store(p + kBlockPoints<V>, v.im);
}

// Each value multiplied by s (the inverse's 1/n), the same product per
// element as a separate scaling pass.
template <class V>
inline CVecOf<V> scaled(CVecOf<V> v, V s) {
    return {mul(v.re, s), mul(v.im, s)};
}

// The first pass in bit-reversed order works on units of 16 elements: two
// 8-point groups (odd log2 N) or one 16-point group (even log2 N).  It runs
// on U, v4f or the target's Floats, whose second group of lanes (in a v8f)
// then works on the next unit (32 floats on) exactly as the first group works
// on its own; the results are stored as blocks of the stages' type V.

// The j-th 4-element block of a unit (unit: its position, in floats), in the
// layout of V.
template <class V>
inline void storeUnitBlock(float* unit, int j, CVec v) {
    if constexpr (kGroupsOf<V> == 1) {
        store(unit + 8 * j, v.re);
        store(unit + 8 * j + 4, v.im);
    } else {
        float* r = unit + 16 * (j / 2) + 4 * (j % 2);
        store(r, v.re);
        store(r + 8, v.im);
    }
}
// Block j of each unit whose values are a group of lanes of v.
template <class V, class U>
inline void storeUnitBlocks(float* unit, int j, CVecOf<U> v) {
    forEachGroup<U>([&]<int G>() { storeUnitBlock<V>(unit + 32 * G, j, {group<G>(v.re), group<G>(v.im)}); });
}

// Blocks j and j+1 (j even) of a unit, a and b as storeUnitBlocks takes them.
// In the layout of a v8f the two fill the halves of the same registers, which
// are then stored whole: the stage that reads them right after loads 32 bytes
// at a time, and a load spanning two 16-byte stores still in flight has to
// wait until they reach the cache, while one 32-byte store is forwarded to
// it.  Where the blocks were just written (the small sizes) that wait was the
// largest single cost of the kernel.  Only the moves differ; no value does.
template <class V, class U>
inline void storeUnitBlockPair(float* unit, int j, CVecOf<U> a, CVecOf<U> b) {
    if constexpr (kGroupsOf<V> == 2) {
        float* r = unit + 16 * (j / 2);
        forEachGroup<U>([&]<int G>() {
            const v4f re[2] = {group<G>(a.re), group<G>(b.re)};
            store(r + 32 * G, fromGroups<V>(re));
            const v4f im[2] = {group<G>(a.im), group<G>(b.im)};
            store(r + 32 * G + 8, fromGroups<V>(im));
        });
    } else {
        storeUnitBlocks<V>(unit, j, a);
        storeUnitBlocks<V>(unit, j + 1, b);
    }
}

// Four floats of the unit at `in` (and of the next unit, in the second group
// of lanes of a v8f), and the same four values in every group.
template <class U>
inline U loadUnits(const float* in) {
    return loadGroups<U>(in, 32);
}
template <class U>
inline U everyGroup(v4f a) {
    v4f g[kGroupsOf<U>];
    forEachGroup<U>([&]<int G>() { g[G] = a; });
    return fromGroups<U>(g);
}

// Elements 0 and 1 of the four quarters of the unit as (re, im, re, im) rows
// transposed to one quarter per lane, then elements 2 and 3 alike.
template <class U>
inline void loadQuarters(const float* in, CVecOf<U>& z0, CVecOf<U>& z1, CVecOf<U>& z2, CVecOf<U>& z3) {
    U r0 = loadUnits<U>(in), r1 = loadUnits<U>(in + 8), r2 = loadUnits<U>(in + 16), r3 = loadUnits<U>(in + 24);
    U q0 = loadUnits<U>(in + 4), q1 = loadUnits<U>(in + 12), q2 = loadUnits<U>(in + 20), q3 = loadUnits<U>(in + 28);
    transpose(r0, r1, r2, r3);
    transpose(q0, q1, q2, q3);
    z0 = {r0, r1};
    z1 = {r2, r3};
    z2 = {q0, q1};
    z3 = {q2, q3};
}

// Two 8-point first-pass groups per unit, four split blocks at `out` (the
// unit is read whole before anything is written, so `out` may be the unit
// itself).  The lanes of the 4-point step are the four half-groups (z0..z3
// and z4..z7 of each group); the lanes of the twiddle step are k = 0..3.
template <bool Inverse, class V, class U>
inline void firstPass8x2(const float* unit, float* out) {
    CVecOf<U> z0, z1, z2, z3, e0, e1, e2, e3;
    loadQuarters(unit, z0, z1, z2, z3);
    fourPoint<Inverse>(z0, z1, z2, z3, e0, e1, e2, e3);
    // Back to one half-group per vector, k = 0..3 in the lanes.
    transpose(e0.re, e1.re, e2.re, e3.re);
    transpose(e0.im, e1.im, e2.im, e3.im);
    const CVecOf<U> evenA{e0.re, e0.im}, oddA{e1.re, e1.im}, evenB{e2.re, e2.im}, oddB{e3.re, e3.im};
    // W8^k, k = 0..3: (1, c, 0, -c) + j (0, -c, -1, -c).
    const U wre = everyGroup<U>(set(1.0f, kEighthRoot, 0.0f, -kEighthRoot));
    const U wim = everyGroup<U>(set(0.0f, -kEighthRoot, -1.0f, -kEighthRoot));
    const CVecOf<U> tA = twiddle<Inverse>(oddA, wre, wim);
    const CVecOf<U> tB = twiddle<Inverse>(oddB, wre, wim);
    storeUnitBlockPair<V>(out, 0, evenA + tA, evenA - tA);
    storeUnitBlockPair<V>(out, 2, evenB + tB, evenB - tB);
}

// One 16-point first-pass group per unit: the 4-point step with the four
// quarters in the lanes, then the stage-16 butterfly with k = 0..3 in the
// lanes.
template <bool Inverse, class V, class U>
inline void firstPass16(const float* unit, float* out, const float* tw16) {
    CVecOf<U> z0, z1, z2, z3, u0, u1, u2, u3;
    loadQuarters(unit, z0, z1, z2, z3);
    fourPoint<Inverse>(z0, z1, z2, z3, u0, u1, u2, u3);
    transpose(u0.re, u1.re, u2.re, u3.re);
    transpose(u0.im, u1.im, u2.im, u3.im);
    CVecOf<U> x0{u0.re, u0.im}, x1{u1.re, u1.im}, x2{u2.re, u2.im}, x3{u3.re, u3.im};
    butterfly<Inverse>(x0, x1, x2, x3, tw16, 0);
    storeUnitBlockPair<V>(out, 0, x0, x1);
    storeUnitBlockPair<V>(out, 2, x2, x3);
}

// One radix-4 stage of span S over the N split elements at p.  Last: the
// results go to `to` as interleaved pairs at the same positions, multiplied
// by `scale` when it is not 0; else back to p as blocks.
template <bool Inverse, class V, bool Last>
void radix4Stage(float* p, int64_t N, int64_t S, const float* tw, float* to, float scale) {
    constexpr int64_t kStep = 2 * kBlockPoints<V>;  // floats per block
    const int64_t quarter = 2 * (S / 4);           // floats
    const V s = splat<V>(scale);
    for (int64_t g = 0; g < 2 * N; g += 2 * S) {
        float* base = p + g;
        const float* w = tw;
        for (int64_t k = 0; k < quarter; k += kStep, w += 24 * kGroupsOf<V>) {
            float* b0 = base + k;
            CVecOf<V> x0 = loadBlock<V>(b0), x1 = loadBlock<V>(b0 + quarter), x2 = loadBlock<V>(b0 + 2 * quarter),
                      x3 = loadBlock<V>(b0 + 3 * quarter);
            butterfly<Inverse>(x0, x1, x2, x3, w);
            if constexpr (Last) {
                if (scale != 0.0f) {
                    x0 = scaled(x0, s);
                    x1 = scaled(x1, s);
                    x2 = scaled(x2, s);
                    x3 = scaled(x3, s);
                }
                // Interleaved pairs at any 4-byte boundary.
                float* d0 = to + (b0 - p);
                storeInterleaved(d0, x0.re, x0.im);
                storeInterleaved(d0 + quarter, x1.re, x1.im);
                storeInterleaved(d0 + 2 * quarter, x2.re, x2.im);
                storeInterleaved(d0 + 3 * quarter, x3.re, x3.im);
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

// One 8-point group (N = 8) in bit-reversed order: the two-group pass on a
// zero-padded copy (the padding's lanes never meet the group's lanes).
template <bool Inverse>
void kernel8(float* z) {
    alignas(16) float buf[32] = {};
    std::memcpy(buf, z, 16 * sizeof(float));
    firstPass8x2<Inverse, v4f, v4f>(buf, buf);
    const CVec y0 = loadBlock<v4f>(buf), y1 = loadBlock<v4f>(buf + 8);
    storeInterleaved(z, y0.re, y0.im);
    storeInterleaved(z + 8, y1.re, y1.im);
}

// Where the stages of a kernel of log2 N = L start: the span of the first
// radix-4 stage and its section of the stage table (the even sizes' first
// section, stage 16, belongs to the first pass).
struct StageStart {
    int64_t span;
    const float* section;
};
inline StageStart stageStart(int64_t N, const float* tw) {
    const bool odd = std::countr_zero(static_cast<uint64_t>(N)) % 2 == 1;
    return odd ? StageStart{32, tw} : StageStart{64, tw + 24};
}

// The radix-4 stages on the split blocks at p, the last one writing
// interleaved pairs to z (scaled by `scale` unless it is 0).  Blocks of up to
// kDepthFirstPoints points first run `firstPass(from, count)` on their
// elements and then every stage that fits them; the stages of larger span
// follow over the whole array.  N = 16 has no stage and is only converted.
template <bool Inverse, class V, class FirstPass>
void runStages(float* p, float* z, int64_t N, const float* tw, float scale, FirstPass firstPass) {
    StageStart start = stageStart(N, tw);
    if (start.span > N) {
        firstPass(0, N);
        const V s = splat<V>(scale);
        for (int64_t f = 0; f < 2 * N; f += 2 * kBlockPoints<V>) {
            const CVecOf<V> v = loadBlock<V>(p + f);
            const CVecOf<V> out = scale != 0.0f ? scaled(v, s) : v;
            storeInterleaved(z + f, out.re, out.im);
        }
        return;
    }
    const int64_t block = N < kDepthFirstPoints ? N : kDepthFirstPoints;
    // The stages done block by block: all of them but the last when the
    // block is the whole array.
    int64_t S = start.span;
    const float* section = start.section;
    int64_t blockStages = 0;
    for (int64_t s = S; s <= block && s < N; s *= 4) ++blockStages;
    for (int64_t b = 0; b < N; b += block) {
        firstPass(b, block);
        int64_t s = S;
        const float* sec = section;
        for (int64_t i = 0; i < blockStages; ++i, s *= 4) {
            radix4Stage<Inverse, V, false>(p + 2 * b, block, s, sec, nullptr, 0.0f);
            sec += 6 * (s / 4);
        }
    }
    for (int64_t i = 0; i < blockStages; ++i, S *= 4) section += 6 * (S / 4);
    for (; S < N; S *= 4) {
        radix4Stage<Inverse, V, false>(p, N, S, section, nullptr, 0.0f);
        section += 6 * (S / 4);
    }
    radix4Stage<Inverse, V, true>(p, N, S, section, z, scale);
}

// Whether p suits the aligned loads and stores of V's blocks.
template <class V>
inline bool alignedFor(const float* p) {
    return (reinterpret_cast<uintptr_t>(p) & (sizeof(V) - 1)) == 0;
}

template <bool Inverse>
void radix4Kernel(float* z, int64_t N, const float* tw, float* work, float scale) {
    if (N == 4) {
        kernel4<Inverse>(z);
        return;
    }
    if (N == 8) {
        kernel8<Inverse>(z);
        return;
    }
    // In place when the array suits the blocks' aligned accesses, else in
    // the work buffer (the first pass reads z, the last stage writes it).
    float* p = alignedFor<Floats>(z) ? z : work;
    const bool odd = std::countr_zero(static_cast<uint64_t>(N)) % 2 == 1;
    runStages<Inverse, Floats>(p, z, N, tw, scale, [=](int64_t from, int64_t count) {
        // Units in pairs in a v8f (N = 16 has one unit).
        if (count == 16) {
            odd ? firstPass8x2<Inverse, Floats, v4f>(z, p) : firstPass16<Inverse, Floats, v4f>(z, p, tw);
            return;
        }
        constexpr int64_t kFloats = 32 * kGroupsOf<Floats>;
        for (int64_t f = 2 * from; f < 2 * (from + count); f += kFloats) {
            if (odd) {
                firstPass8x2<Inverse, Floats, Floats>(z + f, p + f);
            } else {
                firstPass16<Inverse, Floats, Floats>(z + f, p + f, tw);
            }
        }
    });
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

constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Where the first pass reads the elements m .. m+3 (m .. m+7 in a v8f) as
// lanes: from the interleaved array, or from a planar copy (real parts and
// imaginary parts in two arrays), which needs no lane moves.
struct InterleavedRuns {
    const float* z;
    template <class U>
    CVecOf<U> get(int64_t m) const {
        CVecOf<U> r;
        loadInterleaved(z + 2 * m, r.re, r.im);
        return r;
    }
};
struct PlanarRuns {
    const float* re;
    const float* im;
    template <class U>
    CVecOf<U> get(int64_t m) const {
        return {loadu<U>(re + m), loadu<U>(im + m)};
    }
};

// Results r0..r3 (one lane per group; output k of each in r_k) become block
// j of each group, and s0..s3 block j+1 (j even): lane l of r_k goes to lane
// k of block j of the group at out[l] (out[4 + l] for the second group of
// lanes of a v8f).  The two blocks are stored in pairs as storeUnitBlockPair
// does.
template <class V, class U>
inline void storeTransposedPair(CVecOf<U> r0, CVecOf<U> r1, CVecOf<U> r2, CVecOf<U> r3, CVecOf<U> s0,
                                CVecOf<U> s1, CVecOf<U> s2, CVecOf<U> s3, float* const* out, int j) {
    transpose(r0.re, r1.re, r2.re, r3.re);
    transpose(r0.im, r1.im, r2.im, r3.im);
    transpose(s0.re, s1.re, s2.re, s3.re);
    transpose(s0.im, s1.im, s2.im, s3.im);
    const CVecOf<U> r[4] = {r0, r1, r2, r3}, s[4] = {s0, s1, s2, s3};
    for (int l = 0; l < 4; ++l) {
        forEachGroup<U>([&]<int G>() {
            storeUnitBlockPair<V>(out[4 * G + l], j, CVec{group<G>(r[l].re), group<G>(r[l].im)},
                                  CVec{group<G>(s[l].re), group<G>(s[l].im)});
        });
    }
}

// Four (eight) 8-point groups (odd L): y_k = e_k + W8^k o_k, y_(k+4) = e_k - W8^k o_k.
template <bool Inverse, class V, class U, class Runs>
inline void gatheredPass8(const Runs& run, int64_t rho, int64_t stride, float* const* out) {
    CVecOf<U> x[8];
    for (int j = 0; j < 8; ++j) x[j] = run.template get<U>(rho + stride * kRev3[j]);
    CVecOf<U> e[4], o[4];
    fourPoint<Inverse>(x[0], x[1], x[2], x[3], e[0], e[1], e[2], e[3]);
    fourPoint<Inverse>(x[4], x[5], x[6], x[7], o[0], o[1], o[2], o[3]);
    // W8^k, k = 0..3: (1, c, 0, -c) + j (0, -c, -1, -c).
    const float wre[4] = {1.0f, kEighthRoot, 0.0f, -kEighthRoot};
    const float wim[4] = {0.0f, -kEighthRoot, -1.0f, -kEighthRoot};
    CVecOf<U> lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        const CVecOf<U> t = twiddle<Inverse>(o[k], splat<U>(wre[k]), splat<U>(wim[k]));
        lo[k] = e[k] + t;
        hi[k] = e[k] - t;
    }
    storeTransposedPair<V>(lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3], out, 0);
}

// Four (eight) 16-point groups (even L): four 4-point steps, then the
// stage-16 butterfly of each k with its twiddles splat over the lanes
// (splat[k]: the six rows of k, each four copies of the value).
template <bool Inverse, class V, class U, class Runs>
inline void gatheredPass16(const Runs& run, int64_t rho, int64_t stride, const float (*splat16)[24],
                           float* const* out) {
    CVecOf<U> u[4][4];  // u[q][k]: output k of the 4-point step of quarter q
    for (int q = 0; q < 4; ++q) {
        CVecOf<U> x[4];
        for (int j = 0; j < 4; ++j) x[j] = run.template get<U>(rho + stride * kRev4[4 * q + j]);
        fourPoint<Inverse>(x[0], x[1], x[2], x[3], u[q][0], u[q][1], u[q][2], u[q][3]);
    }
    for (int k = 0; k < 4; ++k) butterfly<Inverse>(u[0][k], u[1][k], u[2][k], u[3][k], splat16[k], 0);
    for (int q = 0; q < 4; q += 2)
        storeTransposedPair<V>(u[q][0], u[q][1], u[q][2], u[q][3], u[q + 1][0], u[q + 1][1], u[q + 1][2],
                               u[q + 1][3], out, q);
}

// The first pass of N = 128 .. 16384 points given in natural order, elements
// read through `run`, into the work buffer.  Groups go four to a v4f, eight
// to a v8f.
template <bool Inverse, class U, class Runs>
void gatheredPasses(const Runs& run, int64_t N, const float* tw, float* work) {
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
    constexpr int kLanes = 4 * kGroupsOf<U>;
    int64_t g = 0;  // reversal of rho, advanced by the reversed increment
    for (int64_t rho = 0; rho < groups; rho += kLanes) {
        float* out[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            out[l] = work + floatsPerGroup * g;
            g = reversedIncrement(g, groups / 2);
        }
        if (odd) {
            gatheredPass8<Inverse, Floats, U>(run, rho, stride, out);
        } else {
            gatheredPass16<Inverse, Floats, U>(run, rho, stride, splat16, out);
        }
    }
}

// The whole transform: the first pass, then the stages, the last of which
// writes the result to z.
template <bool Inverse, class Runs>
void gatheredKernel(const Runs& run, float* z, int64_t N, const float* tw, float* work, float scale) {
    // From 128 points on there are at least eight first-pass groups.
    gatheredPasses<Inverse, Floats>(run, N, tw, work);
    runStages<Inverse, Floats>(work, z, N, tw, scale, [](int64_t, int64_t) {});
}

template <bool Inverse>
void permutedKernel(float* z, int64_t N, const float* tw, float* work, float scale) {
    gatheredKernel<Inverse>(InterleavedRuns{z}, z, N, tw, work, scale);
}

}  // namespace

// The build of this file's target (fft/width_kernels.h); fft_dispatch.cpp
// picks the build.  The kernels are flattened so that no helper is left as an
// out-of-line call.

// The split step of the same target, in fft_split.cpp.
template <>
void realSplitStepAt<kBuildWidth>(float* z, int64_t N, int32_t direction, const float* table, float scale);

template <>
__attribute__((flatten)) void fftKernelForwardAt<kBuildWidth>(float* z, int64_t N, const float* stageTwiddles,
                                                              float* work, float scale) {
    radix4Kernel<false>(z, N, stageTwiddles, work, scale);
}

template <>
__attribute__((flatten)) void fftKernelInverseAt<kBuildWidth>(float* z, int64_t N, const float* stageTwiddles,
                                                              float* work, float scale) {
    radix4Kernel<true>(z, N, stageTwiddles, work, scale);
}

template <>
__attribute__((flatten)) void smallRealForwardAt<kBuildWidth>(float* z, int64_t N, const FftTables& t) {
    bitReversePermute(z, N, t.bitReversal);
    radix4Kernel<false>(z, N, t.stageTwiddles, t.work, 0.0f);
    realSplitStepAt<kBuildWidth>(z, N, 1, t.split, 0.0f);
}

template <>
__attribute__((flatten)) void permutedKernelForwardAt<kBuildWidth>(float* z, int64_t N, const float* stageTwiddles,
                                                                   float* work, float scale) {
    permutedKernel<false>(z, N, stageTwiddles, work, scale);
}

template <>
__attribute__((flatten)) void permutedKernelInverseAt<kBuildWidth>(float* z, int64_t N, const float* stageTwiddles,
                                                                   float* work, float scale) {
    permutedKernel<true>(z, N, stageTwiddles, work, scale);
}

template <>
__attribute__((flatten)) void planarKernelForwardAt<kBuildWidth>(const float* re, const float* im, float* z,
                                                                 int64_t N, const float* stageTwiddles, float* work,
                                                                 float scale) {
    gatheredKernel<false>(PlanarRuns{re, im}, z, N, stageTwiddles, work, scale);
}

template <>
__attribute__((flatten)) void planarKernelInverseAt<kBuildWidth>(const float* re, const float* im, float* z,
                                                                 int64_t N, const float* stageTwiddles, float* work,
                                                                 float scale) {
    gatheredKernel<true>(PlanarRuns{re, im}, z, N, stageTwiddles, work, scale);
}

}  // namespace velkor::fft
