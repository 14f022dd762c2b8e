// Eight 32-bit lanes as the tests of the 256-bit layer pass them between the
// wide forms and the twin's four-lane forms, and the tables they are cut from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velkor::test {

using Lanes8 = std::array<uint32_t, 8>;
using Quad = std::array<uint32_t, 4>;

// The chosen patterns, then 30 pseudo-random words from seed.
inline std::vector<uint32_t> withRandomWords(std::vector<uint32_t> v, uint64_t seed) {
    for (int i = 0; i < 30; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v.push_back(static_cast<uint32_t>(seed >> 32));
    }
    return v;
}

// Lane l is t[i + 3l], wrapping, so that neighbouring lanes hold unrelated
// patterns and every pattern reaches every lane as i runs over t.
inline Lanes8 lanesAt(const std::vector<uint32_t>& t, size_t i) {
    Lanes8 r;
    for (size_t l = 0; l < 8; ++l) r[l] = t[(i + 3 * l) % t.size()];
    return r;
}
// Half h (lanes 4h .. 4h+3).
inline Quad halfOf(const Lanes8& a, int h) { return Quad{a[4 * h], a[4 * h + 1], a[4 * h + 2], a[4 * h + 3]}; }

}  // namespace velkor::test
