// Internal operations of the module "toviirl": attaching the delay line of a
// complex-data filter (its layout is described in vekiirl.h).
#pragma once

#include "velkor/velkor.h"

namespace velkor::iir {

// Attaches `dlyl` (tapStPtr->order complex values; may be null for order 0)
// to the delay state and clears it to +0.0.  Reports under "tovcIirlInitDlyl"
// / "toviirl"; on failure nothing is written.
void tovcIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr);

}  // namespace velkor::iir
