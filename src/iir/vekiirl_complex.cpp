// Module "vekiirl", complex data: the checked low-level filter for complex
// samples and real coefficients.
#include "core/context.h"
#include "iir/iir_complex.h"
#include "iir/vekiirl_complex_kernels.h"

namespace velkor::iir {

namespace {
constexpr const char* kModule = "vekiirl";
}

// Filters numIters complex samples, so inSamps and outSamps each span 2*numIters floats, re and im
// interleaved; the delay line carries the state into the next call.
void tovcsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr, const float* inSamps, float* outSamps,
                int32_t numIters) {
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "tapStPtr==0", kModule, __LINE__);
    if (!dlyStPtr) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "dlyStPtr==0", kModule, __LINE__);
    if (!inSamps) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "inSamps==0", kModule, __LINE__);
    if (!outSamps) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "outSamps==0", kModule, __LINE__);
    // Must come before the checks below, which read through tapStPtr and dlyStPtr.
    if (getStatus() < 0) return;
    if (!tapStPtr->taps) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "structure *tapStPtr wasn't initialized", kModule, __LINE__);
    // A range test on the enum order: a layout added outside these two ends would be rejected
    // here.
    if (tapStPtr->layout < IIR_ARB_PLAIN || tapStPtr->layout > IIR_BQ_TABLES) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "structure *tapStPtr wasn't initialized", kModule, __LINE__);
    // Order 0 is a plain gain with no delay entries, so a null dlyl is accepted there.
    if (tapStPtr->order > 0 && !dlyStPtr->dlyl) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "structure *dlyStPtr wasn't initialized", kModule, __LINE__);
    if (numIters < 0) reportError(STATUS_BAD_ARGUMENT, "tovcsbIirl", "numIters < 0", kModule, __LINE__);
    if (getStatus() < 0) return;

    if (numIters == 0) return;
    // The kernel depends on layout and order only; block length is dealt with inside the kernel.
    complexKernelFunction(chooseComplexKernel(tapStPtr->layout, tapStPtr->order))(tapStPtr, dlyStPtr, inSamps,
                                                                                 outSamps, numIters);
}

}  // namespace velkor::iir
