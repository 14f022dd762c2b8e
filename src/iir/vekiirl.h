// Internal operations of the module "vekiirl": the complex-data block filter
// (real coefficients).  The tap state is the real-data one (set up by
// tovsIirlInit / tovsIirlInitBq); only the samples and the delay line are
// complex.
//
// A complex value is two floats, real part first.  The complex delay line of
// a tap state of order N holds N complex values (2N floats): entry k keeps its
// real part at float 2k and its imaginary part at float 2k+1.  For biquads,
// section k's d1 is entry 2k and its d2 entry 2k+1.  (toviirl.h attaches it.)
#pragma once

#include <cstdint>

#include "velkor/velkor.h"

namespace velkor::iir {

// Filters numIters complex samples (2*numIters floats) and leaves the delay
// line ready for the next block.  outSamps may equal inSamps (in place) on
// every path; other overlaps are not supported.  Reports under "tovcsbIirl" /
// "vekiirl"; numIters 0 reads and writes nothing.
void tovcsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr, const float* inSamps, float* outSamps,
                int32_t numIters);

}  // namespace velkor::iir
