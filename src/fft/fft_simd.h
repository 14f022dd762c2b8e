// What the FFT kernels add to the vector layer: complex values held as a pair
// of vectors (the real parts, the imaginary parts), the width facts the
// width-generic kernels need, and the lane moves of the packed-spectrum
// steps.  Everything else comes from core/simd.h.
//
// Nothing here fuses or reassociates: each helper is the listed operations in
// the listed order, each rounded as its instruction rounds.
#pragma once

#include <cstdint>

#include "core/simd.h"

// The 8-lane type exists in the translation units built for 256-bit
// registers (and not under the scalar twin, which is 4 lanes only).
#if !defined(VELKOR_SIMD_SCALAR) && (defined(__AVX__) || defined(VELKOR_SIMD_V8F))
#define VELKOR_FFT_HAS_V8F 1
#else
#define VELKOR_FFT_HAS_V8F 0
#endif

// Templates over the vector types: the compiler notes that the types' vector
// attributes play no part in the template arguments, which is what is meant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace velkor::fft {
inline namespace VELKOR_WIDTH_NAMESPACE {

using simd::v4f;
#if VELKOR_FFT_HAS_V8F
using simd::v8f;
#endif

// The widest float vector of the translation unit: what its kernels run on.
#if VELKOR_FFT_HAS_V8F
using Wide = v8f;
#else
using Wide = v4f;
#endif

// Complex values, one per lane: four in a v4f pair, eight in a v8f pair.
template <class V>
struct CVecOf {
    V re;
    V im;
};
using CVec = CVecOf<v4f>;

template <class V>
inline CVecOf<V> operator+(CVecOf<V> a, CVecOf<V> b) {
    return {simd::add(a.re, b.re), simd::add(a.im, b.im)};
}
template <class V>
inline CVecOf<V> operator-(CVecOf<V> a, CVecOf<V> b) {
    return {simd::sub(a.re, b.re), simd::sub(a.im, b.im)};
}

// The number of 128-bit halves of V, and rows(p, next): four aligned floats
// at p in each half, those of the second half taken `next` floats further on
// (the twiddle and split tables hold groups of four lanes).
template <class V>
struct Lanes;
template <>
struct Lanes<v4f> {
    static constexpr int kHalves = 1;
    static v4f rows(const float* p, int64_t) { return simd::load(p); }
};
#if VELKOR_FFT_HAS_V8F
template <>
struct Lanes<v8f> {
    static constexpr int kHalves = 2;
    static v8f rows(const float* p, int64_t next) { return simd::combine(simd::load(p), simd::load(p + next)); }
};
#endif

// Lanes (a2, a0, b2, b0) and (a3, a1, b3, b1): the real and imaginary parts of
// four interleaved complex values b = (e3, e2), a = (e1, e0) taken in reverse
// order, as the split steps read z[N-k] for rising k.  (Per 128-bit half for
// the wide type.)
template <class V>
inline V evenLanesReversed(V a, V b) {
    return simd::pick<2, 0, 2, 0>(a, b);
}
template <class V>
inline V oddLanesReversed(V a, V b) {
    return simd::pick<3, 1, 3, 1>(a, b);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::fft

#pragma GCC diagnostic pop
