// The plain names of the per-target FIR kernels: each call goes to the build
// of the target chosen at load (see core/dispatch.h).
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DISPATCHER
#include "fir/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor::fir
