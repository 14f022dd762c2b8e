// The in-place scale, built once per target (see width_kernels.h): blocks
// of two vectors of Target::Floats, two v4f at sse2 and in the scalar twin,
// two v8f at avx.  Every element becomes the one single-precision product
// dst[i] * val whichever step covers it, so every build gives the same bits.
#include <cstring>

#include "core/simd.h"
#include "vector/tovarith_kernels.h"

namespace velkor {

using namespace simd;

namespace {

inline bool aligned(const void* p, uintptr_t to) { return (reinterpret_cast<uintptr_t>(p) & (to - 1)) == 0; }

inline void scaleOne(float* p, float val) { storeScalar(p, loadScalar(p) * val); }

}  // namespace

template <>
void scaleKernelAt<kBuildWidth>(float val, float* dst, int32_t n) {
    using V = Target::Floats;
    constexpr int32_t kLanes = Target::kLanes;
    const V factor = splat<V>(val);
    float* end = dst + n;  // one past the elements still to do
    int32_t left = n;
    // Single elements off the top until the end is aligned for the widest
    // loads (a vector that is not even 4-byte aligned is done whole here).
    while (left > 0 && !aligned(end, sizeof(V))) {
        --end;
        --left;
        scaleOne(end, val);
    }
    while (left >= 2 * kLanes) {
        end -= 2 * kLanes;
        left -= 2 * kLanes;
        store(end, mul(load<V>(end), factor));
        store(end + kLanes, mul(load<V>(end + kLanes), factor));
    }
    if constexpr (kLanes == 8) {
        // What is left below the blocks of two v8f in one vector of eight
        // and one of four where they fit; end stays 32-byte, then 16-byte
        // aligned.
        if (left >= 8) {
            end -= 8;
            left -= 8;
            store(end, mul(load<V>(end), factor));
        }
        if (left >= 4) {
            end -= 4;
            left -= 4;
            store(end, mul(load(end), splat(val)));
        }
    }
    while (left > 0) {
        --left;
        scaleOne(dst + left, val);
    }
}

}  // namespace velkor
