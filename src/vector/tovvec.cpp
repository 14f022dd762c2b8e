// Module "tovvec": absolute value, square root and threshold, in place.
#include "core/context.h"
#include "vector/tovvec_kernels.h"
#include "velkor/velkor.h"

namespace {
// Guards three in-place kernels that test nothing themselves. Length is tested before the pointer,
// so a null vector of length 0 is reported as a bad length, and a rejected call changes no
// element.
constexpr const char* kModule = "tovvec";
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbAbs1(float* vec, int32_t len) {
    using namespace velkor;
    if (len <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbAbs1", "len<=0", kModule, __LINE__); return; }
    if (!vec) { reportError(STATUS_BAD_ARGUMENT, "tovsbAbs1", "vec==0", kModule, __LINE__); return; }
    absKernel(vec, len);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbSqrt1(float* vec, int32_t len) {
    using namespace velkor;
    if (len <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbSqrt1", "len<=0", kModule, __LINE__); return; }
    if (!vec) { reportError(STATUS_BAD_ARGUMENT, "tovsbSqrt1", "vec==0", kModule, __LINE__); return; }
    // The whole vector is written before a negative element is reported.
    if (sqrtKernel(vec, len) != 0) {
        // The kernel's mask holds sign bits, so -0.0 is reported too, though its stored root is
        // -0.0; elements below zero are +0.0 by now.
        reportError(STATUS_BAD_ARGUMENT, "tovsbSqrt1", "Element of input vector is negative", kModule, __LINE__);
        return;
    }
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbThresh1(float* vec, int32_t len, float level, int32_t relation) {
    using namespace velkor;
    if (len <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbThresh1", "len<=0", kModule, __LINE__); return; }
    if (!vec) { reportError(STATUS_BAD_ARGUMENT, "tovsbThresh1", "vec==0", kModule, __LINE__); return; }
    // Every relation but CLIP_BELOW caps from above: with level 2, {1, 3} becomes {2, 3} for
    // CLIP_BELOW and {1, 2} otherwise.
    threshKernel(vec, len, level, relation == CLIP_BELOW);
}
