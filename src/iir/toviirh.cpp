// Module "toviirh": filtering through the IIR filter object and releasing
// it.  The object's two records are handed to the low-level filters, whose
// own checks cover the block arguments; a failure there is traced back here.
#include "core/context.h"
#include "core/memory.h"
#include "iir/vekiirl.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "toviirh";
constexpr const char* kNotInitialised = "IIR filter wasn't initialized";
}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters) {
    using namespace velkor;
    if (!statePtr) { reportError(STATUS_BAD_ARGUMENT, "tovsbIir", "statePtr==0", kModule, __LINE__); return; }
    if (statePtr->mark != IIR_INIT_MARK) { reportError(STATUS_BAD_ARGUMENT, "tovsbIir", kNotInitialised, kModule, __LINE__); return; }
    tovsbIirl(&statePtr->tapState, &statePtr->dlyState, inSamps, outSamps, numIters);
    if (getStatus() != 0) reportError(STATUS_BACKTRACE, "tovsbIir", nullptr, kModule, __LINE__);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovcsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters) {
    using namespace velkor;
    if (!statePtr) { reportError(STATUS_BAD_ARGUMENT, "tovcsbIir", "statePtr==0", kModule, __LINE__); return; }
    if (statePtr->mark != IIR_INIT_MARK) { reportError(STATUS_BAD_ARGUMENT, "tovcsbIir", kNotInitialised, kModule, __LINE__); return; }
    iir::tovcsbIirl(&statePtr->tapState, &statePtr->dlyState, inSamps, outSamps, numIters);
    if (getStatus() != 0) reportError(STATUS_BACKTRACE, "tovcsbIir", nullptr, kModule, __LINE__);
}

// Real and complex objects alike: both blocks go back, the mark is cleared,
// and the other fields keep their (now stale) values; nothing reads them
// while the mark is not set.
extern "C" VELKOR_FRONT void VELKOR_CALL tovIirFree(IirState* statePtr) {
    using namespace velkor;
    if (!statePtr) { reportError(STATUS_BAD_ARGUMENT, "tovIirFree", "statePtr==0", kModule, __LINE__); return; }
    if (statePtr->mark != IIR_INIT_MARK) { reportError(STATUS_BAD_ARGUMENT, "tovIirFree", kNotInitialised, kModule, __LINE__); return; }
    alignedFree(statePtr->tapState.taps);
    alignedFree(statePtr->dlyState.dlyl);
    statePtr->mark = 0;
}
