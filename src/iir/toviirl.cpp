// Module "toviirl": attaching and clearing the delay line of a low-level IIR
// filter.
#include "core/context.h"
#include "iir/iirl_setup.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "toviirl";
constexpr const char* kTapsNotSetUp = "structure *tapStPtr wasn't initialized";
}  // namespace

extern "C" void tovsIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", "tapStPtr==0", kModule, __LINE__);
    if (!dlyStPtr) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", "dlyStPtr==0", kModule, __LINE__);
    if (getStatus() < 0) return;

    if (!tapStPtr->taps) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->layout < IIR_ARB_PLAIN || tapStPtr->layout > IIR_BQ_TABLES)
        reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->order > 0 && !dlyl) reportError(STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", "dlyl==0", kModule, __LINE__);
    if (getStatus() < 0) return;

    dlyStPtr->dlyl = dlyl;
    // Counted in floats, not bytes: any order up to INT32_MAX is cleared whole.
    const int32_t order = tapStPtr->order;
    for (int32_t i = 0; i < order; ++i) dlyl[i] = 0.0f;
}
