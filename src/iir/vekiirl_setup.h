// Internal interface of the low-level IIR set-up (module "vekiirl").
//
// The exported fronts tovsIirlInit / tovsIirlInitBq check their arguments and
// then call the two set-up functions below; the filter object and the
// complex-data forms build on the same functions and on tapStateReady().
//
// What a set-up leaves behind (N = order, Q = numQuads; g = float(1/a0)):
//  - arbitrary order, array in use: b0'..bN' at 0..N, a1'..aN' at N+1..2N
//    (x' = float(x * g)), index 2N+1 keeps the stale aN;
//  - biquads, array in use: G at 0 (the product of b0_k / a0_k), then per
//    section k: a1' a2' b1' b2' at 4k+1..4k+4, the numerator divided by its
//    own b0 and the denominator by its own a0;
//  - with iirType IIR_TYPE_LIBRARY_COPY the array in use is a 32-byte aligned
//    library buffer that also holds the SIMD tables (layouts in vekiirl_tables.h;
//    the unset places of those tables are written 0.0).
#pragma once

#include <cstdint>

#include "velkor/velkor.h"

namespace velkor::iir {

enum TapSetupResult : int32_t {
    TAPSETUP_OK = 0,
    TAPSETUP_NO_MEMORY = 1,     // the library buffer could not be allocated
    TAPSETUP_ZERO_LEADING = 2,  // a leading coefficient is +-0 or NaN
};

// The work behind tovsIirlInit after its checks: `taps` is the coefficient
// array (iirType 0, 1) or the address of the caller's float* variable
// (iirType 2).  On TAPSETUP_NO_MEMORY / TAPSETUP_ZERO_LEADING with iirType 2
// no buffer is left allocated, the caller's variable holds its earlier
// pointer again, and the tap state's `taps` is null (not set up), so that
// nothing refers to a released block.
TapSetupResult setupArbitraryTaps(int32_t iirType, void* taps, int32_t order, IirTapState* tapStPtr);

// Most sections a biquad tap state can describe: its `order` (2 per section,
// also the delay line's length) is a 32-bit field.
constexpr int32_t kMaxSections = INT32_MAX / 2;

// The work behind tovsIirlInitBq after its checks (1 <= numQuads <=
// kMaxSections).  A zero or
// NaN b0 / a0 in section k leaves sections 0..k-1 packed in a caller's array.
TapSetupResult setupBiquadTaps(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapStPtr);

// A tap state counts as set up when it has taps and one of the four layouts.
inline bool tapStateReady(const IirTapState* tapSt) {
    return tapSt->taps != nullptr && tapSt->layout >= IIR_ARB_PLAIN && tapSt->layout <= IIR_BQ_TABLES;
}

// Copies `count` floats with tovsbCopy, in pieces of at most `piece` floats,
// so that a coefficient count beyond the int32 range of tovsbCopy is copied
// whole instead of wrapping.  `piece` must be positive.
void copyFloatsInPieces(const float* src, float* dst, int64_t count, int32_t piece = 1 << 30);

}  // namespace velkor::iir
