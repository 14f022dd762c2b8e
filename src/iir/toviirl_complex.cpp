// Module "toviirl", complex data: attaching and clearing a complex delay line.
#include <algorithm>

#include "core/context.h"
#include "iir/iir_complex.h"

namespace velkor::iir {

namespace {
constexpr const char* kModule = "toviirl";
}

void tovcIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr) {
    // Each check of a group reports on its own; the stored status decides
    // after the group.
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", "tapStPtr==0", kModule, __LINE__);
    if (!dlyStPtr) reportError(STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", "dlyStPtr==0", kModule, __LINE__);
    if (getStatus() < 0) return;
    if (!tapStPtr->taps) reportError(STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", "structure *tapStPtr wasn't initialized", kModule, __LINE__);
    if (tapStPtr->layout < IIR_ARB_PLAIN || tapStPtr->layout > IIR_BQ_TABLES) reportError(STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", "structure *tapStPtr wasn't initialized", kModule, __LINE__);
    if (tapStPtr->order > 0 && !dlyl) reportError(STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", "dlyl==0", kModule, __LINE__);
    if (getStatus() < 0) return;

    dlyStPtr->dlyl = dlyl;
    // `order` complex values, 2*order floats; 64-bit so that no order wraps.
    if (tapStPtr->order > 0) std::fill_n(dlyl, 2 * static_cast<int64_t>(tapStPtr->order), 0.0f);
}

}  // namespace velkor::iir
