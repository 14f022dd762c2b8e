// The overlap-safe byte move the FIR kernels shift their delay lines with.
#pragma once

#include <cstdint>

namespace velkor {

// Moves nbytes bytes from src to dst whether or not the ranges overlap.
// Does nothing when either pointer is null, nbytes <= 0 or dst == src.
// When dst lies above src and inside the source range the bytes are moved
// from the end downwards, otherwise from the start upwards.
void byteMove(void* dst, const void* src, int32_t nbytes);

}  // namespace velkor
