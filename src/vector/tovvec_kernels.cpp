// Absolute value, square root and threshold, built once per register width
// (see sources.cmake).  The walk over the elements is the same at every
// width; the AVX build only does each aligned block of eight in one 256-bit
// vector instead of two 128-bit ones, with each lane's operations unchanged
// and the square root's path still decided by the block as a whole, so the
// two builds give the same bits.
#include "vector/tovvec_kernels.h"

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {


#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
#define VELKOR_VECTOR_WIDE_BLOCKS 1
#endif

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The walk shared by the square root and the threshold.  It decides which
// elements are computed together, which for the square root decides the
// path and so the result bits:
//   - a vector off the 4-byte grid: groups of 4 (unaligned), then a pair if
//     2 or 3 are left, then a single;
//   - otherwise, on the running address: a single if it is 4 past a multiple
//     of 8; a pair if 8 past a multiple of 16 (a single, and done, when only
//     one is left); a group of 4 if 16 past a multiple of 32 and 4 are left;
//     blocks of 8 from the 32-byte boundary on; then a group of 4, a pair and
//     a single as what is left allows.
// A single is computed in lane 0 with 3.0 in lanes 1-3, a pair in lanes 0-1
// with 0.5 in lanes 2-3: positive spare lanes that never change a group's
// path or its sign mask, and are never stored.
// Op: v4f group(v4f) for singles, pairs and groups of 4;
//     void block(v4f&, v4f&) for the two aligned halves of a block of 8,
//     or, in the AVX build, void block(v8f&) for the whole block.
template <class Op>
void walkGroups(float* v, int32_t n, Op& op) {
    const v4f singleFill = splat(3.0f);
    const v4f pairFill = splat(0.5f);
    auto single = [&](float* p) { store1Bits(p, op.group(replaceLane0(singleFill, load1Bits(p)))); };
    auto pair = [&](float* p) { store2(p, op.group(lowHalves(load2(p), pairFill))); };

    float* p = v;
    int32_t left = n;
    if ((addressOf(p) & 3) != 0) {
        for (; left >= 4; left -= 4, p += 4) storeu(p, op.group(loadu(p)));
        if (left >= 2) { pair(p); left -= 2; p += 2; }
        if (left == 1) single(p);
        return;
    }
    if ((addressOf(p) & 7) == 4) { single(p); --left; ++p; }
    if (left == 0) return;
    if ((addressOf(p) & 15) == 8) {
        if (left == 1) { single(p); return; }
        pair(p); left -= 2; p += 2;
    }
    if (left >= 4 && (addressOf(p) & 31) == 16) { store(p, op.group(load(p))); left -= 4; p += 4; }
    if ((addressOf(p) & 31) == 0) {
        for (; left >= 8; left -= 8, p += 8) {
            prefetch(reinterpret_cast<const void*>(addressOf(p) + 96));  // may lie past the end: only a hint
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
            v8f x = load<v8f>(p);
            op.block(x);
            store(p, x);
#else
            v4f a = load(p), b = load(p + 4);
            op.block(a, b);
            store(p, a);
            store(p + 4, b);
#endif
        }
    }
    // The tail (also where a vector too short to reach 32 bytes ends up).
    if (left >= 4) { store(p, op.group(load(p))); left -= 4; p += 4; }
    if (left >= 2) { pair(p); left -= 2; p += 2; }
    if (left == 1) single(p);
}

// Square root of one group, by the path its lanes choose.
struct SqrtOp {
    const v4f three = splat(3.0f);
    const v4f half = splat(0.5f);
    int negativeMask = 0;

    // Lanes that may take the estimate path: positive, normal and finite.
    // The estimate path is written for those; +inf (whose estimate is 0) and
    // subnormals (whose estimate is +inf) would come out as NaN there, so a
    // group holding one goes the exact path, which gives the IEEE root.
    // Adding 0x7F800000 maps the patterns 0x00800000 to 0x7F7FFFFF, and only
    // them, onto the signed integers below 0xFF000000.
    int notForEstimate(v4f x) const {
        v4i shifted = addInt(asInt(x), splatInt(0x7F800000));
        return signMask(cmpgtInt(splatInt(static_cast<int32_t>(0xFF000000u)), shifted)) ^ 0xF;
    }
    // One Newton step on x*y from the reciprocal-square-root estimate y, in
    // this order: p = x*y, q = y*p, r = (3 - q)*0.5, result = r*p.
    v4f estimate(v4f x) const {
        v4f y = rsqrtEstimate(x);
        v4f p = mul(x, y);
        v4f q = mul(y, p);
        v4f r = mul(sub(three, q), half);
        return mul(r, p);
    }
    // Negative and NaN lanes become +0.0 (compare false), -0.0 stays and
    // gives -0.0; the root is correctly rounded.
    v4f exact(v4f x) {
        negativeMask |= signMask(x);
        return exactRoot(x);
    }
    // The square root unit takes longer over a subnormal operand (1.8 times
    // as long per instruction, measured on the processor this was tuned on;
    // longer still where a bit operation produced the operand), so a
    // subnormal lane x = m * 2^-149 is taken through the normal number 2m:
    // its pattern m converts exactly to float, and sqrt(x) = sqrt(2m) *
    // 2^-75, where the doubling and the scaling are exact and the root of
    // 2m rounds as the root of x, so every lane keeps the bits of the direct
    // root.  The other lanes are scaled by 1.  The compares read the lane as
    // the processor does: one set to read subnormal operands as zero sees no
    // subnormal here and roots the lane as the direct root does, to +0.0.
    // No lane that reaches them is a NaN, so the path adds no invalid-
    // operation flag (converting the patterns of the other lanes may set the
    // inexact one).  The selects are a maximum (2m > x in a subnormal lane,
    // and +0.0 never wins over a lane of the other kind: a zero lane keeps
    // its own sign, as max gives its second operand on equal lanes) and a
    // factor of 1.0 with exponent bits flipped under the mask (1.0 ^ 2^-75
    // is one pattern).
    template <class V>
    static V exactRoot(V x) {
        const V one = splat<V>(1.0f);
        const V kept = bitAnd(cmpge(x, zero<V>()), x);
        const V subnormal = bitAnd(cmpgt(kept, zero<V>()), cmplt(kept, splat<V>(0x1p-126f)));
        const V m = patternAsFloat(kept);
        const V root = sqrt(max(bitAnd(subnormal, add(m, m)), kept));
        return mul(root, bitXor(one, bitAnd(subnormal, bitXor(one, splat<V>(0x1p-75f)))));
    }
    static v4f patternAsFloat(v4f x) { return toFloat(asInt(x)); }
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
    static v8f patternAsFloat(v8f x) { return intBitsToFloat(x); }
#endif
    v4f group(v4f x) { return notForEstimate(x) ? exact(x) : estimate(x); }
    // The estimate path is the one laid out straight in the main loop.
    void block(v4f& a, v4f& b) {
        if (notForEstimate(a) | notForEstimate(b)) [[unlikely]] {
            a = exact(a);
            b = exact(b);
        } else {
            a = estimate(a);
            b = estimate(b);
        }
    }
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
    // The block of eight in one vector: the same decision over both halves,
    // the same steps in every lane.  The estimate is taken on each half with
    // the instruction of the 128-bit build, so its bits are that build's on
    // any processor; the integer test has no 256-bit form without AVX2.
    void block(v8f& x) {
        if (notForEstimate(lowHalf(x)) | notForEstimate(highHalf(x))) [[unlikely]] {
            const int m = signMask(x);
            negativeMask |= (m | (m >> 4)) & 0xF;
            x = exactRoot(x);
        } else {
            const v8f y = combine(rsqrtEstimate(lowHalf(x)), rsqrtEstimate(highHalf(x)));
            const v8f p = mul(x, y);
            const v8f q = mul(y, p);
            const v8f r = mul(sub(splat<v8f>(3.0f), q), splat<v8f>(0.5f));
            x = mul(r, p);
        }
    }
#endif
};

// max / min return their second operand (the level) when the lanes are
// equal or unordered, which is what makes equal elements, NaN elements and
// a NaN level all come out as the level's own bits.
struct ClipBelowOp {
    v4f level;
    v4f group(v4f x) const { return max(x, level); }
    void block(v4f& a, v4f& b) const { a = max(a, level); b = max(b, level); }
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
    void block(v8f& x) const { x = max(x, combine(level, level)); }
#endif
};
struct ClipAboveOp {
    v4f level;
    v4f group(v4f x) const { return min(x, level); }
    void block(v4f& a, v4f& b) const { a = min(a, level); b = min(b, level); }
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
    void block(v8f& x) const { x = min(x, combine(level, level)); }
#endif
};

}  // namespace

template <KernelWidth W>
void absKernelAt(float* v, int32_t n) {
    // A bit operation: the order and grouping of the elements changes nothing.
    const v4f magnitude = asFloat(splatInt(0x7FFFFFFF));
    float* p = v;
    int32_t left = n;
    if ((addressOf(p) & 3) == 0) {
        for (; left > 0 && (addressOf(p) & 15) != 0; --left, ++p) store1Bits(p, bitAnd(load1Bits(p), magnitude));
#if defined(VELKOR_VECTOR_WIDE_BLOCKS)
        // One group of four more to the 32-byte boundary, so that no wide
        // access straddles two cache lines.
        if (left >= 12 && (addressOf(p) & 31) != 0) {
            store(p, bitAnd(load(p), magnitude));
            left -= 4;
            p += 4;
        }
        const v8f magnitude8 = combine(magnitude, magnitude);
        if ((addressOf(p) & 31) == 0)
            for (; left >= 8; left -= 8, p += 8) store(p, bitAnd(load<v8f>(p), magnitude8));
#else
        for (; left >= 8; left -= 8, p += 8) {
            store(p, bitAnd(load(p), magnitude));
            store(p + 4, bitAnd(load(p + 4), magnitude));
        }
#endif
    }
    for (; left >= 4; left -= 4, p += 4) storeu(p, bitAnd(loadu(p), magnitude));
    for (; left > 0; --left, ++p) store1Bits(p, bitAnd(load1Bits(p), magnitude));
}

template <KernelWidth W>
int sqrtKernelAt(float* v, int32_t n) {
    SqrtOp op;
    walkGroups(v, n, op);
    return op.negativeMask;
}

template <KernelWidth W>
void threshKernelAt(float* v, int32_t n, float level, bool clipBelow) {
    if (clipBelow) {
        ClipBelowOp op{splat(level)};
        walkGroups(v, n, op);
    } else {
        ClipAboveOp op{splat(level)};
        walkGroups(v, n, op);
    }
}

template void absKernelAt<kBuildWidth>(float*, int32_t);
template int sqrtKernelAt<kBuildWidth>(float*, int32_t);
template void threshKernelAt<kBuildWidth>(float*, int32_t, float, bool);

}  // namespace velkor
