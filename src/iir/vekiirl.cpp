// Module "vekiirl": the low-level IIR set-up operations and the block
// filters for real and for complex data.
//
// Each front makes its checks group by group: every check of a group is made
// (and reported) where its subject can be read, then the stored status
// decides whether to go on.  Only after that does any work start, so a failed
// check writes nothing.
#include "core/context.h"
#include "iir/iirl_kernels.h"
#include "iir/iirl_setup.h"
#include "iir/iir_complex.h"
#include "iir/vekiirl_complex_kernels.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "vekiirl";
constexpr const char* kNoMemory = "insufficiency of memory for IIR filter state";
constexpr const char* kZeroLeading = "taps[?] equals zero";
constexpr const char* kTapsNotSetUp = "structure *tapStPtr wasn't initialized";

// The checks of the block filters (real and complex data alike), group by
// group; true when the block may be filtered.
bool blockArgumentsHold(const char* name, const IirTapState* tapStPtr, const IirDlyState* dlyStPtr,
                        const float* inSamps, const float* outSamps, int32_t numIters) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, name, "tapStPtr==0", kModule, __LINE__);
    if (!dlyStPtr) reportError(STATUS_BAD_ARGUMENT, name, "dlyStPtr==0", kModule, __LINE__);
    if (!inSamps) reportError(STATUS_BAD_ARGUMENT, name, "inSamps==0", kModule, __LINE__);
    if (!outSamps) reportError(STATUS_BAD_ARGUMENT, name, "outSamps==0", kModule, __LINE__);
    if (getStatus() < 0) return false;

    if (!tapStPtr->taps) reportError(STATUS_BAD_ARGUMENT, name, kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->layout < IIR_ARB_PLAIN || tapStPtr->layout > IIR_BQ_TABLES)
        reportError(STATUS_BAD_ARGUMENT, name, kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->order > 0 && !dlyStPtr->dlyl)
        reportError(STATUS_BAD_ARGUMENT, name, "structure *dlyStPtr wasn't initialized", kModule, __LINE__);
    if (numIters < 0) reportError(STATUS_BAD_ARGUMENT, name, "numIters < 0", kModule, __LINE__);
    return getStatus() >= 0;
}
}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirlInit(int32_t iirType, void* taps, int32_t order, IirTapState* tapStPtr) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", "tapStPtr==0", kModule, __LINE__);
    if (!taps) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", "taps==0", kModule, __LINE__);
    if (order < 0) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", "Order < 0", kModule, __LINE__);
    if (iirType == IIR_TYPE_LIBRARY_COPY) {
        if (taps && !*static_cast<float**>(taps))
            reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", "*((float**)taps)==0", kModule, __LINE__);
    } else if (iirType != IIR_TYPE_IN_PLACE && iirType != IIR_TYPE_IN_PLACE_ALT) {
        reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", "iirType out of range", kModule, __LINE__);
    }
    if (getStatus() < 0) return;

    switch (iir::setupArbitraryTaps(iirType, taps, order, tapStPtr)) {
        case iir::TAPSETUP_OK: break;
        case iir::TAPSETUP_NO_MEMORY:
            reportError(STATUS_OUT_OF_MEMORY, "tovsIirlInit", kNoMemory, kModule, __LINE__);
            break;
        case iir::TAPSETUP_ZERO_LEADING:
            reportError(STATUS_BAD_ARGUMENT, "tovsIirlInit", kZeroLeading, kModule, __LINE__);
            break;
    }
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirlInitBq(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapStPtr) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "tapStPtr==0", kModule, __LINE__);
    if (!taps) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "taps==0", kModule, __LINE__);
    if (numQuads <= 0) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "NumQuads <= 0", kModule, __LINE__);
    if (iirType == IIR_TYPE_LIBRARY_COPY) {
        if (taps && !*static_cast<float**>(taps))
            reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "*((float**)taps)==0", kModule, __LINE__);
    } else if (iirType != IIR_TYPE_IN_PLACE && iirType != IIR_TYPE_IN_PLACE_ALT) {
        reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "iirType out of range", kModule, __LINE__);
    }
    if (getStatus() < 0) return;

    switch (iir::setupBiquadTaps(iirType, taps, numQuads, tapStPtr)) {
        case iir::TAPSETUP_OK: break;
        case iir::TAPSETUP_NO_MEMORY:
            reportError(STATUS_OUT_OF_MEMORY, "tovsIirlInitBq", kNoMemory, kModule, __LINE__);
            break;
        case iir::TAPSETUP_ZERO_LEADING:
            reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitBq", kZeroLeading, kModule, __LINE__);
            break;
    }
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr, const float* inSamps, float* outSamps,
                          int32_t numIters) {
    using namespace velkor;
    if (!blockArgumentsHold("tovsbIirl", tapStPtr, dlyStPtr, inSamps, outSamps, numIters)) return;
    if (numIters == 0) return;
    iir::kernelFunction(iir::chooseKernel(tapStPtr->layout, tapStPtr->order))(tapStPtr, dlyStPtr, inSamps,
                                                                               outSamps, numIters);
}

// Complex samples (interleaved re, im) filtered with the real-data tap state.
namespace velkor::iir {

void tovcsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr, const float* inSamps, float* outSamps,
                int32_t numIters) {
    if (!blockArgumentsHold("tovcsbIirl", tapStPtr, dlyStPtr, inSamps, outSamps, numIters)) return;
    if (numIters == 0) return;
    complexKernelFunction(chooseComplexKernel(tapStPtr->layout, tapStPtr->order))(tapStPtr, dlyStPtr, inSamps,
                                                                                 outSamps, numIters);
}

}  // namespace velkor::iir
