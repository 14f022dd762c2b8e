// Module "tovfirl": the low-level FIR records, their set-up and block
// filtering.  The records and the arrays they point to belong to the caller;
// nothing is allocated and nothing is kept between calls.
#include "core/context.h"
#include "core/memory.h"
#include "core/pieces.h"
#include "fir/tovfirl_kernels.h"
#include "velkor/velkor.h"

namespace {

constexpr const char* kModule = "tovfirl";

using namespace velkor;

// Fills and copies of a whole float array go through the byte routines in
// pieces, so that a long array's byte count never has to fit in 32 bits.
void zeroFloats(float* dst, int64_t count) {
    forEachPiece(count, kFloatsPerBytePiece,
                 [&](int64_t at, int64_t n) { byteFill(dst + at, 0, static_cast<int32_t>(n * 4)); });
}

void copyFloats(float* dst, const float* src, int64_t count) {
    forEachPiece(count, kFloatsPerBytePiece,
                 [&](int64_t at, int64_t n) { byteCopy(dst + at, src + at, static_cast<int32_t>(n * 4)); });
}

// The rate fields of a multi-rate record are only meaningful within their
// ranges: a factor below 1 would divide by zero, a phase outside 0..factor-1
// would index outside the arrays.  Such a record is refused under `name`.
bool rateFieldsValid(const FirTapState* ts, const char* name) {
    if (ts->multiRate == 0) return true;
    if (ts->upFactor < 1) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid factor value", kModule, __LINE__); return false; }
    if (ts->downFactor < 1) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid factor value", kModule, __LINE__); return false; }
    if (ts->upPhase < 0 || ts->upPhase >= ts->upFactor) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid phase value", kModule, __LINE__); return false; }
    if (ts->downPhase < 0 || ts->downPhase >= ts->downFactor) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid phase value", kModule, __LINE__); return false; }
    return true;
}

// The steps of tovsFirlSetTaps after its check.
void setTaps(const float* taps, FirTapState* ts) {
    if (!taps)
        zeroFloats(ts->taps, ts->tapsLen);
    else if (taps != ts->taps)
        copyFloats(ts->taps, taps, ts->tapsLen);
    ts->filterMode = 1;
}

}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsFirlInit(float* taps, int32_t tapsLen, FirTapState* tapStPtr) {
    if (!taps) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInit", "Null buffer pointer", kModule, __LINE__); return; }
    if (!tapStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInit", "Null buffer pointer", kModule, __LINE__); return; }
    if (tapsLen <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInit", "Invalid array length", kModule, __LINE__); return; }
    tapStPtr->filterMode = 0;
    tapStPtr->downPhase = 0;
    tapStPtr->upPhase = 0;
    tapStPtr->multiRate = 0;
    tapStPtr->tapsLen = tapsLen;
    tapStPtr->downFactor = 1;
    tapStPtr->upFactor = 1;
    tapStPtr->taps = taps;
    setTaps(taps, tapStPtr);  // the record's own array: nothing is copied
    tapStPtr->reserved = 0;
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsFirlSetTaps(const float* taps, FirTapState* tapStPtr) {
    if (!tapStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlSetTaps", "Null buffer pointer", kModule, __LINE__); return; }
    setTaps(taps, tapStPtr);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsFirlInitDlyl(FirTapState* tapStPtr, float* dlyl, FirDlyState* dlyStPtr) {
    if (!dlyl) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!dlyStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!tapStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!rateFieldsValid(tapStPtr, "tovsFirlInitDlyl")) return;
    dlyStPtr->dlyl = dlyl;
    if (tapStPtr->multiRate == 0) {
        dlyStPtr->dlylLen = tapStPtr->tapsLen;
    } else {
        // The history a polyphase branch needs: tapsLen / upFactor, rounded up.
        const int32_t n = tapStPtr->tapsLen;
        const int32_t u = tapStPtr->upFactor;
        dlyStPtr->dlylLen = n / u + (n % u != 0 ? 1 : 0);
    }
    dlyStPtr->filterMode = 0;
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsFirlSetDlyl(FirTapState* tapStPtr, const float* dlyl, FirDlyState* dlyStPtr) {
    if (!dlyStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlSetDlyl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!tapStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsFirlSetDlyl", "Null buffer pointer", kModule, __LINE__); return; }
    float* own = dlyStPtr->dlyl;
    if (!dlyl) {
        zeroFloats(own, dlyStPtr->dlylLen);  // the single-rate scratch element too
        dlyStPtr->filterMode = 1;
        return;
    }
    // A single-rate line's last element is scratch and carries no history.
    const int64_t n = tapStPtr->multiRate == 0 ? static_cast<int64_t>(dlyStPtr->dlylLen) - 1 : dlyStPtr->dlylLen;
    if (dlyl == own) {
        // The own array is chronological only until the record is in filter
        // mode; after that it already holds the internal order.
        if (dlyStPtr->filterMode != 0) return;
        for (int64_t k = 0; k < n / 2; ++k) {
            const float t = own[k];
            own[k] = own[n - 1 - k];
            own[n - 1 - k] = t;
        }
    } else {
        for (int64_t k = 0; k < n; ++k) own[k] = dlyl[n - 1 - k];
    }
    dlyStPtr->filterMode = 1;
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbFirl(FirTapState* tapStPtr, FirDlyState* dlyStPtr, const float* src, float* dst,
                          int32_t numIters) {
    if (!dlyStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!tapStPtr) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!src) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Null buffer pointer", kModule, __LINE__); return; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Null buffer pointer", kModule, __LINE__); return; }
    if (numIters <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Invalid array length", kModule, __LINE__); return; }
    if (dlyStPtr->filterMode != 1) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Not filter mode", kModule, __LINE__); return; }
    if (tapStPtr->filterMode != 1) { reportError(STATUS_BAD_ARGUMENT, "tovsbFirl", "Not filter mode", kModule, __LINE__); return; }
    if (!rateFieldsValid(tapStPtr, "tovsbFirl")) return;

    const FirTapState& ts = *tapStPtr;
    FirDlyState& ds = *dlyStPtr;
    if (ts.multiRate == 0) {
        fir::singleRateBlock(ts.taps, ts.tapsLen, ds.dlyl, ds.dlylLen, src, dst, numIters);
    } else {
        // A decimating record (upFactor 1) has up phase 0: its fine grid is
        // the input grid.
        fir::multiRateBlock(ts.taps, ts.tapsLen, ds.dlyl, ds.dlylLen, ts.upFactor, ts.upPhase, ts.downFactor,
                            ts.downPhase, src, dst, numIters);
    }
}
