// What the FFT kernels add to the vector layer: complex values held as a pair
// of vectors (the real parts, the imaginary parts), and the groups of four
// lanes that the tables of the kernels are laid out in.  Everything else
// comes from core/simd.h, the target's vectors from its Target.
//
// Nothing here fuses or reassociates: each helper is the listed operations in
// the listed order, each rounded as its instruction rounds.
#pragma once

#include <cstdint>
#include <utility>

#include "core/simd.h"

// Templates over the vector types: the compiler notes that the types' vector
// attributes play no part in the template arguments, which is what is meant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace velkor::fft {
inline namespace VELKOR_WIDTH_NAMESPACE {

using simd::v4f;
// The target the translation unit is built for: the per-target files define
// the builds of fft/width_kernels.h as nameAt<kBuildWidth>.
using simd::kBuildWidth;

// The float vector the kernels run on: v4f at sse2 (and in the scalar twin),
// v8f at avx and avx512.
using Floats = simd::Target::Floats;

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

// The groups of four lanes of V (one in a v4f, two in a v8f: its 128-bit
// halves), and fn.template operator()<G>() for each group G in turn.
template <class V>
constexpr int kGroupsOf = static_cast<int>(sizeof(V) / sizeof(v4f));
template <class V, class Fn>
inline void forEachGroup(Fn&& fn) {
    [&]<int... G>(std::integer_sequence<int, G...>) {
        (fn.template operator()<G>(), ...);
    }(std::make_integer_sequence<int, kGroupsOf<V>>{});
}

// rows(p, next): four aligned floats at p in each group of V, those of group
// g taken g * next floats further on (the twiddle and split tables hold
// groups of four lanes).
template <class V>
inline V rows(const float* p, int64_t next) {
    v4f g[kGroupsOf<V>];
    forEachGroup<V>([&]<int G>() { g[G] = simd::load(p + G * next); });
    return simd::fromGroups<V>(g);
}

}  // namespace VELKOR_WIDTH_NAMESPACE
}  // namespace velkor::fft

#pragma GCC diagnostic pop
