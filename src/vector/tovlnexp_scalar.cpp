// The logarithm's scalar path, shared by every target's build of the kernel.
#include <cmath>
#include <cstring>

#include "vector/tovlnexp_kernels.h"

namespace velkor {

namespace {
constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;
}  // namespace

uint32_t lnScalar(uint32_t bits) {
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) return bits | 0x00400000u;  // a NaN, made quiet
    if (magnitude == 0) return kMinusInf;                     // either zero
    if (bits & 0x80000000u) return kDefaultNaN;              // negative, -inf included
    if (bits == 0x7F800000u) return 0x7F800000u;
    // Positive and finite, subnormals included: the logarithm in double,
    // whose error is far below a float's half unit, rounded once to float.
    float x;
    std::memcpy(&x, &bits, 4);
    float y = static_cast<float>(std::log(static_cast<double>(x)));
    uint32_t out;
    std::memcpy(&out, &y, 4);
    return out;
}

}  // namespace velkor
