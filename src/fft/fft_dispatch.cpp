// The plain names of the per-target FFT kernels (the list fft/width_kernels.h):
// each call goes to the build of the target chosen at load (see
// core/dispatch.h).
#include "core/width_kernels.h"
#include "fft/fft_core.h"

namespace velkor::fft {

#define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DISPATCHER
#include "fft/width_kernels.h"
#undef VELKOR_WIDTH_KERNEL

}  // namespace velkor::fft
