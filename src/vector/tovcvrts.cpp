// Module "tovcvrts": complex vectors to magnitude and phase, and back.
#include "core/context.h"
#include "vector/tovcvrts_kernels.h"
#include "velkor/velkor.h"

namespace {
constexpr const char* kModule = "tovcvrts";
}

// src holds 2 * length floats, real part first; the pair (-3, 0) gives mag 3 and phase pi rounded
// to float.
extern "C" VELKOR_FRONT void VELKOR_CALL tovcbCartToPolar(const float* src, float* mag, float* phase, int32_t length) {
    using namespace velkor;
    // The kernel's loops would silently do nothing for length <= 0; here it becomes a reported
    // error.
    if (length <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovcbCartToPolar", "length<=0", kModule, __LINE__); return; }
    if (!src) { reportError(STATUS_BAD_ARGUMENT, "tovcbCartToPolar", "src==0", kModule, __LINE__); return; }
    if (!mag) { reportError(STATUS_BAD_ARGUMENT, "tovcbCartToPolar", "mag==0", kModule, __LINE__); return; }
    if (!phase) { reportError(STATUS_BAD_ARGUMENT, "tovcbCartToPolar", "phase==0", kModule, __LINE__); return; }
    // If mag == phase, the kernel stores mag[i] before phase[i], so the phases are what remains.
    cartToPolarKernel(src, mag, phase, length);
}

// phase is in radians and dst takes 2 * length floats; a negative mag is accepted, so -2 at phase
// 0 gives real part -2.
extern "C" VELKOR_FRONT void VELKOR_CALL tovcbPolarToCart(const float* mag, const float* phase, float* dst, int32_t length) {
    using namespace velkor;
    if (length <= 0) { reportError(STATUS_BAD_ARGUMENT, "tovcbPolarToCart", "length<=0", kModule, __LINE__); return; }
    if (!mag) { reportError(STATUS_BAD_ARGUMENT, "tovcbPolarToCart", "mag==0", kModule, __LINE__); return; }
    if (!phase) { reportError(STATUS_BAD_ARGUMENT, "tovcbPolarToCart", "phase==0", kModule, __LINE__); return; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, "tovcbPolarToCart", "dst==0", kModule, __LINE__); return; }
    polarToCartKernel(mag, phase, dst, length);
}
