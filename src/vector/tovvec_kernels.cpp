// Absolute value, square root and threshold, built once per target (see
// width_kernels.h).  The walk over the elements is the same at every target;
// each aligned block of eight is kBlock vectors of Target::Floats (two v4f
// at sse2 and in the scalar twin, one v8f at avx), with each lane's
// operations unchanged and the square root's path still decided by the
// block as a whole, so every build gives the same bits.
#include "vector/tovvec_kernels.h"

#include <utility>

#include "core/simd.h"

namespace velkor {

using namespace simd;

namespace {

using F = Target::Floats;
constexpr int kLanes = Target::kLanes;
constexpr int kBlock = 8 / kLanes;  // vectors in a block of eight

inline uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The groups of four lanes of a V (v4f or F).
template <class V>
constexpr int kGroupsOf = static_cast<int>(sizeof(V) / sizeof(v4f));

// join(fn(group<0>(x)), fn(group<1>(x)), ...) over the groups of four lanes
// of x, in order: for what exists on v4f only, the integer tests and the
// estimates.
template <class V, class Fn, class Join>
inline auto onGroups(V x, Fn fn, Join join) {
    return [&]<int... G>(std::integer_sequence<int, G...>) {
        return join(fn(group<G>(x))...);
    }(std::make_integer_sequence<int, kGroupsOf<V>>{});
}
// The groups of four lanes fn gives, joined into a V.
template <class V, class Fn>
inline V mapGroups(V x, Fn fn) {
    return onGroups(x, fn, [](auto... g) {
        const v4f groups[] = {g...};
        return fromGroups<V>(groups);
    });
}
// a in every group of four lanes of an F.
inline F inEveryGroup(v4f a) {
    v4f groups[Target::kGroups];
    for (v4f& g : groups) g = a;
    return fromGroups<F>(groups);
}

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
// Op: v4f four(v4f) for singles, pairs and groups of 4;
//     void block(F (&)[kBlock]) for the aligned vectors of a block of 8.
template <class Op>
void walkGroups(float* v, int32_t n, Op& op) {
    const v4f singleFill = splat(3.0f);
    const v4f pairFill = splat(0.5f);
    auto single = [&](float* p) { store1Bits(p, op.four(replaceLane0(singleFill, load1Bits(p)))); };
    auto pair = [&](float* p) { store2(p, op.four(lowHalves(load2(p), pairFill))); };

    float* p = v;
    int32_t left = n;
    if ((addressOf(p) & 3) != 0) {
        for (; left >= 4; left -= 4, p += 4) storeu(p, op.four(loadu(p)));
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
    if (left >= 4 && (addressOf(p) & 31) == 16) { store(p, op.four(load(p))); left -= 4; p += 4; }
    if ((addressOf(p) & 31) == 0) {
        for (; left >= 8; left -= 8, p += 8) {
            prefetch(reinterpret_cast<const void*>(addressOf(p) + 96));  // may lie past the end: only a hint
            F x[kBlock];
            for (int i = 0; i < kBlock; ++i) x[i] = load<F>(p + kLanes * i);
            op.block(x);
            for (int i = 0; i < kBlock; ++i) store(p + kLanes * i, x[i]);
        }
    }
    // The tail (also where a vector too short to reach 32 bytes ends up).
    if (left >= 4) { store(p, op.four(load(p))); left -= 4; p += 4; }
    if (left >= 2) { pair(p); left -= 2; p += 2; }
    if (left == 1) single(p);
}

// Square root of one group, by the path its lanes choose.
struct SqrtOp {
    int negativeMask = 0;

    // Lanes that may take the estimate path: positive, normal and finite.
    // The estimate path is written for those; +inf (whose estimate is 0) and
    // subnormals (whose estimate is +inf) would come out as NaN there, so a
    // group holding one goes the exact path, which gives the IEEE root.
    // Adding 0x7F800000 maps the patterns 0x00800000 to 0x7F7FFFFF, and only
    // them, onto the signed integers below 0xFF000000.
    // The test runs on each integer piece of the vector (groups of four at
    // avx, which has no 256-bit integers; the whole vector at avx2), and the
    // groups of four of a vector decide together: the lane masks of all
    // groups are joined.
    template <class V>
    static int notForEstimate(V x) {
        using I = IntsOf<V>;
        constexpr int kAll = (1 << kIntPieceLanesOf<V>) - 1;
        int m = 0;
        forEachIntPiece(x, [&](I bits) {
            const I shifted = addInt(bits, splatInt<I>(0x7F800000));
            m |= signMask(cmpgtInt(splatInt<I>(static_cast<int32_t>(0xFF000000u)), shifted)) ^ kAll;
        });
        for (int lanes = kIntPieceLanesOf<V>; lanes > 4; lanes -= 4) m |= m >> 4;
        return m & 0xF;
    }
    // One Newton step on x*y from the reciprocal-square-root estimate y, in
    // this order: p = x*y, q = y*p, r = (3 - q)*0.5, result = r*p.  The
    // estimate is taken on each group of four with the v4f instruction, so
    // its bits are the same at every target on any processor.
    template <class V>
    static V estimate(V x) {
        const V y = mapGroups(x, [](v4f g) { return rsqrtEstimate(g); });
        const V p = mul(x, y);
        const V q = mul(y, p);
        const V r = mul(sub(splat<V>(3.0f), q), splat<V>(0.5f));
        return mul(r, p);
    }
    // Negative and NaN lanes become +0.0 (compare false), -0.0 stays and
    // gives -0.0; the root is correctly rounded.  The sign mask counts per
    // group of four, as the groups of a block take the path together.
    template <class V>
    V exact(V x) {
        int m = signMask(x);
        if constexpr (kGroupsOf<V> == 2) m = (m | (m >> 4)) & 0xF;
        negativeMask |= m;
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
        const V m = intBitsToFloat(kept);
        const V root = sqrt(max(bitAnd(subnormal, add(m, m)), kept));
        return mul(root, bitXor(one, bitAnd(subnormal, bitXor(one, splat<V>(0x1p-75f)))));
    }
    v4f four(v4f x) { return notForEstimate(x) ? exact(x) : estimate(x); }
    // The block of eight: one decision over all its lanes, the same steps in
    // every lane.  The estimate path is the one laid out straight in the
    // main loop.
    void block(F (&x)[kBlock]) {
        int notFor = 0;
        for (int i = 0; i < kBlock; ++i) notFor |= notForEstimate(x[i]);
        if (notFor) [[unlikely]] {
            for (int i = 0; i < kBlock; ++i) x[i] = exact(x[i]);
        } else {
            for (int i = 0; i < kBlock; ++i) x[i] = estimate(x[i]);
        }
    }
};

// max / min return their second operand (the level) when the lanes are
// equal or unordered, which is what makes equal elements, NaN elements and
// a NaN level all come out as the level's own bits.
struct ClipBelowOp {
    v4f level;
    F levels = inEveryGroup(level);
    v4f four(v4f x) const { return max(x, level); }
    void block(F (&x)[kBlock]) const {
        for (int i = 0; i < kBlock; ++i) x[i] = max(x[i], levels);
    }
};
struct ClipAboveOp {
    v4f level;
    F levels = inEveryGroup(level);
    v4f four(v4f x) const { return min(x, level); }
    void block(F (&x)[kBlock]) const {
        for (int i = 0; i < kBlock; ++i) x[i] = min(x[i], levels);
    }
};

}  // namespace

template <>
void absKernelAt<kBuildWidth>(float* v, int32_t n) {
    // A bit operation: the order and grouping of the elements changes nothing.
    const v4f magnitude = asFloat(splatInt(0x7FFFFFFF));
    float* p = v;
    int32_t left = n;
    if ((addressOf(p) & 3) == 0) {
        for (; left > 0 && (addressOf(p) & 15) != 0; --left, ++p) store1Bits(p, bitAnd(load1Bits(p), magnitude));
        // Blocks of eight from an address aligned for F.  p is 16-byte
        // aligned here (or nothing is left); where F is wider, one group of
        // four more takes it to F's boundary, so that no access straddles
        // two cache lines, and a p that cannot get there leaves the blocks
        // to the groups of four below.
        constexpr uintptr_t kAlign = sizeof(F);
        bool onGrid = true;
        if constexpr (kAlign > 16) {
            if (left >= 12 && (addressOf(p) & (kAlign - 1)) != 0) {
                store(p, bitAnd(load(p), magnitude));
                left -= 4;
                p += 4;
            }
            onGrid = (addressOf(p) & (kAlign - 1)) == 0;
        }
        const F magnitudes = inEveryGroup(magnitude);
        if (onGrid) {
            for (; left >= 8; left -= 8, p += 8)
                for (int i = 0; i < kBlock; ++i) store(p + kLanes * i, bitAnd(load<F>(p + kLanes * i), magnitudes));
        }
    }
    for (; left >= 4; left -= 4, p += 4) storeu(p, bitAnd(loadu(p), magnitude));
    for (; left > 0; --left, ++p) store1Bits(p, bitAnd(load1Bits(p), magnitude));
}

template <>
int sqrtKernelAt<kBuildWidth>(float* v, int32_t n) {
    SqrtOp op;
    walkGroups(v, n, op);
    return op.negativeMask;
}

template <>
void threshKernelAt<kBuildWidth>(float* v, int32_t n, float level, bool clipBelow) {
    if (clipBelow) {
        ClipBelowOp op{splat(level)};
        walkGroups(v, n, op);
    } else {
        ClipAboveOp op{splat(level)};
        walkGroups(v, n, op);
    }
}

}  // namespace velkor
