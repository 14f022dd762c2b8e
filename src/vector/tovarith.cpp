// Module "tovarith": in-place scale (exported) and the checked float copy
// (internal, used by the IIR set-up).
#include "vector/tovarith.h"

#include "core/context.h"
#include "vector/tovarith_kernels.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "tovarith";
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbMpy1(float val, float* dst, int32_t n) {
    using namespace velkor;
    // The count is tested before the pointer, so n = 0 with a null dst reports "n<=0".
    if (n <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbMpy1", "n<=0", kModule, __LINE__); return; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, "tovsbMpy1", "dst==0", kModule, __LINE__); return; }
    // No alignment check is needed: the kernel scales single elements off the top until aligned
    // vector steps fit.
    scaleKernel(val, dst, n);
}

namespace velkor {

void tovsbCopy(const float* src, float* dst, int32_t n) {
    // A negative n must stop here, since copyKernel casts it to size_t and would ask memcpy for a
    // huge block.
    if (n <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbCopy", "n<=0", kModule, __LINE__); return; }
    if (!src) { reportError(STATUS_BAD_ARGUMENT, "tovsbCopy", "src==0", kModule, __LINE__); return; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, "tovsbCopy", "dst==0", kModule, __LINE__); return; }
    copyKernel(src, dst, n);
}

}  // namespace velkor
