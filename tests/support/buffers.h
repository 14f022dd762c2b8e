// Float buffers at a chosen misalignment, pre-filled with a marker and
// guarded on both sides, so that untouched and overrun elements show.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/memory.h"

namespace velkor::test {

// Bit views of floats.  On 32-bit builds a float return value travels through
// the x87 stack, which quietens signalling NaNs: move sNaN patterns with
// memcpy instead of floatOf.
uint32_t bitsOf(float x);
float floatOf(uint32_t bits);

// n floats drawn uniformly from [lo, hi) by a generator seeded with `seed`.
inline std::vector<float> uniformFloats(size_t n, uint32_t seed, float lo, float hi) {
    std::vector<float> v(n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& x : v) x = d(gen);
    return v;
}

// A quiet NaN with a payload no kernel produces; fills untouched space.
constexpr uint32_t kMarkerBits = 0x7FC0BEEFu;

class GuardedFloats {
  public:
    // `count` floats starting `offsetFloats` floats past a 32-byte boundary,
    // with `guard` marker floats before and after.
    explicit GuardedFloats(size_t count, size_t offsetFloats = 0, size_t guard = 16);
    ~GuardedFloats();
    GuardedFloats(const GuardedFloats&) = delete;
    GuardedFloats& operator=(const GuardedFloats&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return count_; }
    float& operator[](size_t i) { return data_[i]; }
    float operator[](size_t i) const { return data_[i]; }

    void fill(const std::vector<float>& values);  // copies min(size, values.size())
    void fillMarker();
    std::vector<float> values() const { return std::vector<float>(data_, data_ + count_); }
    // True when every guard float still holds the marker.
    bool guardsIntact() const;
    // True when element i holds the marker (was not written).
    bool untouched(size_t i) const { return bitsOf(data_[i]) == kMarkerBits; }

  private:
    float* block_;
    float* data_;
    size_t count_;
    size_t guard_;
};

// RAII: allocator instrumentation reset on both ends.
class AllocGuard {
  public:
    AllocGuard() { alloc_testing::reset(); }
    ~AllocGuard() { alloc_testing::reset(); }
};

}  // namespace velkor::test
