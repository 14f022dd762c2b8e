// Small, stable IIR coefficient sets for tests that call every operation and
// only need filters that run (the ABI and register-preservation checks), not
// filters with particular responses.
#pragma once

#include <cstdint>
#include <vector>

namespace velkor::test {

// Low-pass sections b = (0.2, 0.4, 0.2), a = (1, -0.5, 0.25), scaled per
// section so that the sections differ: 6 floats per section.
inline std::vector<float> sampleBiquads(int32_t sections) {
    std::vector<float> t;
    for (int32_t q = 0; q < sections; ++q) {
        const float s = 1.0f + 0.125f * static_cast<float>(q);
        t.insert(t.end(), {0.2f * s, 0.4f * s, 0.2f * s, 1.0f, -0.5f / s, 0.25f / s});
    }
    return t;
}

// An order-4 filter: b0..b4, then a0..a4.
inline const std::vector<float> kSampleOrder4Taps = {0.05f, 0.1f, 0.15f, 0.1f, 0.05f, 1.0f, -0.6f, 0.3f, -0.1f, 0.02f};

}  // namespace velkor::test
