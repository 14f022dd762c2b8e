// The plain names of the per-target IIR kernels (the list iir/width_kernels.h):
// each call goes to the build of the target chosen at load (see
// core/dispatch.h).
#include "core/width_kernels.h"
#include "iir/vekiirl_kernels.h"

namespace velkor::iir {

#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DISPATCHER
#include "iir/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor::iir
