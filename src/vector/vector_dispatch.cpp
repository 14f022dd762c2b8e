// The plain names of the vector subsystem's per-target kernels: each call
// goes to the build of the target chosen at load (see core/dispatch.h).
#include <cstdint>

#include "core/width_kernels.h"

namespace velkor {

#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DISPATCHER
#include "vector/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor
