// Where the SIMD tables sit in the library's IIR coefficient buffer.
//
// Arbitrary order N (layout IIR_ARB_TABLES), in floats:
//   [0, R)             normalised taps b0'..bN', a1'..aN' (R = 2N+2 rounded up to 4)
//   [R, R+4N)          bBroadcast: b1'..bN', each four times
//   [R+4N, R+8N)       aBroadcast: a1'..aN', each four times
//   [R+8N, R+8N+P)     bPadded: b1'..bN', then unset (P = N rounded up to 4)
//   [R+8N+P, R+8N+2P)  aPadded: a1'..aN', then unset
// Biquads, Q sections (layout IIR_BQ_TABLES):
//   [0, 4Q+4)          packed taps: G, then a1' a2' b1' b2' per section
//   [4Q+4, 8Q+4)       bqRows: a1', a2'-b2', a2', a1'-b1' per section
//   [8Q+4, 16Q+4)      bqRowPairs: a1' a1' (a2'-b2') (a2'-b2') a2' a2' (a1'-b1') (a1'-b1')
// Every region is a whole number of 4-float groups, so in a 32-byte aligned
// buffer every table starts on a 16-byte boundary.  Sizes are 64-bit so that
// no order up to INT32_MAX wraps.
#pragma once

#include <cstdint>

namespace velkor::iir {

struct ArbLayout {
    int64_t taps;        // offset of the normalised taps (0)
    int64_t bBroadcast;
    int64_t aBroadcast;
    int64_t bPadded;
    int64_t aPadded;
    int64_t total;       // floats in the buffer: R + 8N + 2P
};

constexpr ArbLayout arbLayout(int64_t order) {
    const int64_t r = (2 * order + 2 + 3) / 4 * 4;
    const int64_t p = (order + 3) / 4 * 4;
    return ArbLayout{0, r, r + 4 * order, r + 8 * order, r + 8 * order + p, r + 8 * order + 2 * p};
}

struct BqLayout {
    int64_t taps;        // 0
    int64_t bqRows;      // 4Q + 4
    int64_t bqRowPairs;  // 8Q + 4
    int64_t total;       // 16Q + 4
};

constexpr BqLayout bqLayout(int64_t numQuads) {
    return BqLayout{0, 4 * numQuads + 4, 8 * numQuads + 4, 16 * numQuads + 4};
}

static_assert(arbLayout(3).total == 8 + 24 + 8);
static_assert(bqLayout(1).bqRowPairs == 12);

}  // namespace velkor::iir
