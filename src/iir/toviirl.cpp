// Module "toviirl": attaching and clearing the delay line of a low-level IIR
// filter, for real data and for complex data.
#include <cstdint>

#include "core/context.h"
#include "iir/iir_texts.h"
#include "iir/toviirl.h"
#include "iir/vekiirl_setup.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "toviirl";
constexpr const char* kTapsNotSetUp = velkor::iir::kTapsNotSetUpText;

// The checks both forms make, group by group: each check of a group reports
// on its own, then the stored status decides.  True when the line may be
// attached.
bool delayLineArgumentsHold(const char* name, const IirTapState* tapStPtr, const float* dlyl,
                            const IirDlyState* dlyStPtr) {
    using namespace velkor;
    if (!tapStPtr) reportError(STATUS_BAD_ARGUMENT, name, "tapStPtr==0", kModule, __LINE__);
    if (!dlyStPtr) reportError(STATUS_BAD_ARGUMENT, name, "dlyStPtr==0", kModule, __LINE__);
    if (getStatus() < 0) return false;

    if (!tapStPtr->taps) reportError(STATUS_BAD_ARGUMENT, name, kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->layout < IIR_ARB_PLAIN || tapStPtr->layout > IIR_BQ_TABLES)
        reportError(STATUS_BAD_ARGUMENT, name, kTapsNotSetUp, kModule, __LINE__);
    if (tapStPtr->order > 0 && !dlyl) reportError(STATUS_BAD_ARGUMENT, name, "dlyl==0", kModule, __LINE__);
    return getStatus() >= 0;
}

// Counted in floats, not bytes, and in 64 bits: any order up to INT32_MAX is
// cleared whole.
void clearFloats(float* dlyl, int64_t count) {
    for (int64_t i = 0; i < count; ++i) dlyl[i] = 0.0f;
}
}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr) {
    if (!delayLineArgumentsHold("tovsIirlInitDlyl", tapStPtr, dlyl, dlyStPtr)) return;
    dlyStPtr->dlyl = dlyl;
    clearFloats(dlyl, tapStPtr->order);
}

namespace velkor::iir {

// A complex line holds `order` complex values: 2 * order floats.
void tovcIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr) {
    if (!delayLineArgumentsHold("tovcIirlInitDlyl", tapStPtr, dlyl, dlyStPtr)) return;
    dlyStPtr->dlyl = dlyl;
    clearFloats(dlyl, 2 * static_cast<int64_t>(tapStPtr->order));
}

}  // namespace velkor::iir
