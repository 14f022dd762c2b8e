// Module "vekiirl": the low-level IIR set-up operations and the block
// filters for real and for complex data.
//
// Each front makes its checks group by group: every check of a group is made
// (and reported) where its subject can be read, then the stored status
// decides whether to go on.  Only after that does any work start, so a failed
// check writes nothing.
#include "core/context.h"
#include "iir/iir_texts.h"
#include "iir/vekiirl.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_setup.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "vekiirl";
constexpr const char* kNoMemory = velkor::iir::kNoMemoryText;
constexpr const char* kZeroLeading = "taps[?] equals zero";
constexpr const char* kTapsNotSetUp = velkor::iir::kTapsNotSetUpText;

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

enum class TapForm { Arbitrary, Biquad };

// The checks and the set-up of both initialisers (arbitrary order: `size`
// is the order; biquads: the number of sections), reported under `name`.
void initTaps(TapForm form, const char* name, int32_t iirType, void* taps, int32_t size, IirTapState* tapStPtr) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, name, "tapStPtr==0", kModule, __LINE__);
    if (!taps) reportError(STATUS_BAD_ARGUMENT, name, "taps==0", kModule, __LINE__);
    if (form == TapForm::Arbitrary && size < 0) reportError(STATUS_BAD_ARGUMENT, name, "Order < 0", kModule, __LINE__);
    if (form == TapForm::Biquad && size <= 0) reportError(STATUS_BAD_ARGUMENT, name, "NumQuads <= 0", kModule, __LINE__);
    // 2 * numQuads must fit the record's 32-bit order: a wrapped order would
    // be a set-up that filters nothing.
    if (form == TapForm::Biquad && size > iir::kMaxSections)
        reportError(STATUS_BAD_ARGUMENT, name, "NumQuads > 1073741823", kModule, __LINE__);
    if (iirType == IIR_TYPE_LIBRARY_COPY) {
        if (taps && !*static_cast<float**>(taps))
            reportError(STATUS_BAD_ARGUMENT, name, "*((float**)taps)==0", kModule, __LINE__);
    } else if (iirType != IIR_TYPE_IN_PLACE && iirType != IIR_TYPE_IN_PLACE_ALT) {
        reportError(STATUS_BAD_ARGUMENT, name, "iirType out of range", kModule, __LINE__);
    }
    if (getStatus() < 0) return;

    const iir::TapSetupResult result = form == TapForm::Arbitrary ? iir::setupArbitraryTaps(iirType, taps, size, tapStPtr)
                                                            : iir::setupBiquadTaps(iirType, taps, size, tapStPtr);
    switch (result) {
        case iir::TAPSETUP_OK: break;
        case iir::TAPSETUP_NO_MEMORY: reportError(STATUS_OUT_OF_MEMORY, name, kNoMemory, kModule, __LINE__); break;
        case iir::TAPSETUP_ZERO_LEADING: reportError(STATUS_BAD_ARGUMENT, name, kZeroLeading, kModule, __LINE__); break;
    }
}

}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirlInit(int32_t iirType, void* taps, int32_t order, IirTapState* tapStPtr) {
    initTaps(TapForm::Arbitrary, "tovsIirlInit", iirType, taps, order, tapStPtr);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirlInitBq(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapStPtr) {
    initTaps(TapForm::Biquad, "tovsIirlInitBq", iirType, taps, numQuads, tapStPtr);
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
