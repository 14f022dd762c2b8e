// Internal checked operations for complex data filtered with real
// coefficients.  The tap state is the real-data one (set up by tovsIirlInit /
// tovsIirlInitBq); only the samples and the delay line are complex.
//
// A complex value is two floats, real part first.  The complex delay line of
// a tap state of order N holds N complex values (2N floats): entry k keeps its
// real part at float 2k and its imaginary part at float 2k+1.  For biquads,
// section k's d1 is entry 2k and its d2 entry 2k+1.
#pragma once

#include <cstdint>

#include "velkor/velkor.h"

namespace velkor::iir {

// Attaches `dlyl` (tapStPtr->order complex values; may be null for order 0)
// to the delay state and clears it to +0.0.  Reports under "tovcIirlInitDlyl"
// / "toviirl"; on failure nothing is written.
void tovcIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr);

// Filters numIters complex samples (2*numIters floats) and leaves the delay
// line ready for the next block.  outSamps may equal inSamps (in place) on
// every path; other overlaps are not supported.  Reports under "tovcsbIirl" /
// "vekiirl"; numIters 0 reads and writes nothing.
void tovcsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr, const float* inSamps, float* outSamps,
                int32_t numIters);

}  // namespace velkor::iir
