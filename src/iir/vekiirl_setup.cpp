// Coefficient set-up of the low-level IIR interface: normalisation, packing
// and the SIMD tables of the library's buffer.
//
// All divisions of the filter happen here, once: the kernels only multiply
// and add.  Every normalised value is rounded to float when stored, in the
// order written below, so that a set-up is reproducible bit for bit.  Indices
// and sizes are 64-bit: `order` and `numQuads` may be anything up to
// INT32_MAX without a wrapped size or index.
#include <algorithm>

#include "core/memory.h"
#include "iir/vekiirl_setup.h"
#include "iir/vekiirl_tables.h"
#include "vector/tovarith.h"

namespace velkor::iir {

namespace {

// +-0 and NaN cannot lead a polynomial that is divided by.
bool unusableLeading(float x) { return x == 0.0f || x != x; }

// The library buffer of an iirType-2 set-up, and what undoing it needs.
struct LibraryCopy {
    float** callerVar = nullptr;
    float* callerArray = nullptr;
    float* buffer = nullptr;

    // Allocates `total` floats, copies the first `used` floats of the
    // caller's array into them and makes the buffer the array in use, in the
    // tap state and in the caller's variable.  False (tap state not set up,
    // caller's variable unchanged) when the allocation fails.
    bool start(void* taps, int64_t total, int64_t used, IirTapState* tapSt) {
        callerVar = static_cast<float**>(taps);
        callerArray = *callerVar;
        buffer = alignedAllocFloats(total);
        if (!buffer) {
            tapSt->taps = nullptr;
            return false;
        }
        *callerVar = buffer;
        copyFloatsInPieces(callerArray, buffer, used);
        tapSt->taps = buffer;
        return true;
    }

    // After a failed set-up: nothing is left that refers to the released block.
    void abandon(IirTapState* tapSt) {
        alignedFree(buffer);
        *callerVar = callerArray;
        tapSt->taps = nullptr;
    }
};

}  // namespace

void copyFloatsInPieces(const float* src, float* dst, int64_t count, int32_t piece) {
    while (count > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, piece));
        tovsbCopy(src, dst, n);
        src += n;
        dst += n;
        count -= n;
    }
}

TapSetupResult setupArbitraryTaps(int32_t iirType, void* taps, int32_t order, IirTapState* tapSt) {
    const int64_t n = order;
    tapSt->iirType = iirType;
    tapSt->layout = IIR_ARB_PLAIN;
    tapSt->order = order;
    tapSt->taps = static_cast<float*>(taps);

    const bool copy = iirType == IIR_TYPE_LIBRARY_COPY;
    const ArbLayout lay = arbLayout(n);
    LibraryCopy lib;
    if (copy && !lib.start(taps, lay.total, 2 * n + 2, tapSt)) return TAPSETUP_NO_MEMORY;

    float* t = tapSt->taps;
    const float a0 = t[n + 1];
    if (unusableLeading(a0)) {
        if (copy) lib.abandon(tapSt);
        return TAPSETUP_ZERO_LEADING;
    }

    // b_i at i, a_i at N+1+i; the denominator moves down one place as it is
    // normalised, which is safe in increasing i since N+i+1 is read before
    // N+i+1 is written (by the next i).
    const float g = 1.0f / a0;
    t[0] = t[0] * g;
    for (int64_t i = 1; i <= n; ++i) {
        t[i] = t[i] * g;
        t[n + i] = t[n + i + 1] * g;
    }

    if (copy) {
        float* bBroadcast = t + lay.bBroadcast;
        float* aBroadcast = t + lay.aBroadcast;
        float* bPadded = t + lay.bPadded;
        float* aPadded = t + lay.aPadded;
        for (int64_t j = 0; j < n; ++j) {
            const float b = t[j + 1];
            const float a = t[n + 1 + j];
            for (int64_t lane = 0; lane < 4; ++lane) {
                bBroadcast[4 * j + lane] = b;
                aBroadcast[4 * j + lane] = a;
            }
            bPadded[j] = b;
            aPadded[j] = a;
        }
        // The table-driven kernels read whole 4-float groups of the padded tables and
        // of the tap region; their unused places hold 0.0, never garbage.
        std::fill(t + 2 * n + 2, t + lay.bBroadcast, 0.0f);
        std::fill(bPadded + n, t + lay.aPadded, 0.0f);
        std::fill(aPadded + n, t + lay.total, 0.0f);
        tapSt->layout = IIR_ARB_TABLES;
    }
    return TAPSETUP_OK;
}

TapSetupResult setupBiquadTaps(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapSt) {
    const int64_t q = numQuads;
    tapSt->iirType = iirType;
    tapSt->layout = IIR_BQ_PLAIN;
    tapSt->order = static_cast<int32_t>(2 * q);
    tapSt->taps = static_cast<float*>(taps);

    const bool copy = iirType == IIR_TYPE_LIBRARY_COPY;
    const BqLayout lay = bqLayout(q);
    LibraryCopy lib;
    // 6Q floats may reach into the bqRows region; packing is done before the
    // tables are written.
    if (copy && !lib.start(taps, lay.total, 6 * q, tapSt)) return TAPSETUP_NO_MEMORY;

    float* t = tapSt->taps;
    float gain = 1.0f;
    for (int64_t k = 0; k < q; ++k) {
        const float* in = t + 6 * k;
        const float b0 = in[0], b1 = in[1], b2 = in[2], a0 = in[3], a1 = in[4], a2 = in[5];
        if (unusableLeading(b0) || unusableLeading(a0)) {
            if (copy) lib.abandon(tapSt);
            return TAPSETUP_ZERO_LEADING;
        }
        const float gb = 1.0f / b0;
        const float ga = 1.0f / a0;
        // One rounding for the running product (formed in double).
        gain = static_cast<float>(static_cast<double>(gain) * b0 * ga);
        // Section k's inputs lie at or after its outputs; all six were read
        // above, and this order keeps the packing safe on its own as well.
        t[4 * k + 3] = b1 * gb;
        t[4 * k + 1] = a1 * ga;
        t[4 * k + 4] = b2 * gb;
        t[4 * k + 2] = a2 * ga;
    }
    t[0] = gain;

    if (copy) {
        float* rows = t + lay.bqRows;
        float* pairs = t + lay.bqRowPairs;
        for (int64_t k = 0; k < q; ++k) {
            const float a1 = t[4 * k + 1], a2 = t[4 * k + 2], b1 = t[4 * k + 3], b2 = t[4 * k + 4];
            const float c2 = a2 - b2;
            const float c1 = a1 - b1;
            const float row[4] = {a1, c2, a2, c1};
            for (int lane = 0; lane < 4; ++lane) {
                rows[4 * k + lane] = row[lane];
                pairs[8 * k + 2 * lane] = row[lane];
                pairs[8 * k + 2 * lane + 1] = row[lane];
            }
        }
        std::fill(t + 4 * q + 1, t + lay.bqRows, 0.0f);
        tapSt->layout = IIR_BQ_TABLES;
    }
    return TAPSETUP_OK;
}

}  // namespace velkor::iir
