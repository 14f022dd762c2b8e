// Module "tovlnexp": natural logarithm of a float vector.
#include "core/context.h"
#include "vector/tovlnexp_kernels.h"
#include "velkor/velkor.h"

namespace {
// Checks the arguments of the exported logarithm before the kernel, which tests nothing, sees
// them; a rejected call leaves dst unwritten.
constexpr const char* kModule = "tovlnexp";
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsbLn2(const float* src, float* dst, int32_t len) {
    using namespace velkor;
    if (len <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovsbLn2", "len<=0", kModule, __LINE__); return; }
    if (!src) { reportError(STATUS_BAD_ARGUMENT, "tovsbLn2", "src==0", kModule, __LINE__); return; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, "tovsbLn2", "dst==0", kModule, __LINE__); return; }
    // dst may be src: each group is read before its own place is written.
    lnKernel(src, dst, len);
}
