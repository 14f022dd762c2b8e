// Internal operations of the arithmetic module.
#pragma once

#include <cstdint>

namespace velkor {

// Checked float copy: n elements from src to dst, bit for bit, no overlap.
// Reports under "tovsbCopy" / "tovarith".
void tovsbCopy(const float* src, float* dst, int32_t n);

}  // namespace velkor
