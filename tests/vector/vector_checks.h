// Helpers shared by the vector-function tests: errors in units in the last
// place against double references, and vectors off the 4-byte grid.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/buffers.h"

namespace velkor::test {

// |got - ref| in units of the float spacing of ref's binade (2^-149 below
// the normal range).  A NaN got, or one of the wrong sign, counts as huge.
inline double ulpError(float got, double ref) {
    if (std::isnan(got) || std::isnan(ref)) return (std::isnan(got) && std::isnan(ref)) ? 0.0 : 1e30;
    if (std::isinf(ref)) return static_cast<double>(got) == ref ? 0.0 : 1e30;
    // An infinite result stands for 2^128, the first value past the largest
    // float on the float grid; so a reference beyond the float range must
    // give infinity, one just below it may.
    const double g = std::isinf(got) ? std::copysign(0x1p128, static_cast<double>(got)) : static_cast<double>(got);
    if ((g < 0) != (ref < 0) && g != 0 && ref != 0) return 1e30;
    if (std::isinf(got) && std::fabs(ref) >= 0x1p128 - 0x1p103) return 0.0;  // rounds to infinity
    double a = std::fabs(ref);
    double spacing = 0x1p-149;
    if (a >= 0x1p-126) {
        int e;
        std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
        spacing = std::ldexp(1.0, e - 24);
    }
    return std::fabs(g - ref) / spacing;
}

// Floats starting a few bytes past a 16-byte boundary, not on the 4-byte
// grid; elements go in and out with memcpy.
class ShiftedFloats {
  public:
    ShiftedFloats(size_t count, size_t byteShift) : raw_(count * 4 + 64, 0xA5), count_(count) {
        uintptr_t base = reinterpret_cast<uintptr_t>(raw_.data());
        offset_ = ((16 - (base & 15)) & 15) + 16 + byteShift;
    }
    float* data() { return reinterpret_cast<float*>(raw_.data() + offset_); }
    void set(size_t i, float x) { std::memcpy(raw_.data() + offset_ + 4 * i, &x, 4); }
    void setBits(size_t i, uint32_t b) { std::memcpy(raw_.data() + offset_ + 4 * i, &b, 4); }
    uint32_t bits(size_t i) const {
        uint32_t b;
        std::memcpy(&b, raw_.data() + offset_ + 4 * i, 4);
        return b;
    }
    float get(size_t i) const { return floatOf(bits(i)); }
    // The 16 bytes on either side still hold the fill.
    bool guardsIntact() const {
        for (size_t i = 1; i <= 16; ++i)
            if (raw_[offset_ - i] != 0xA5 || raw_[offset_ + 4 * count_ + i - 1] != 0xA5) return false;
        return true;
    }

  private:
    std::vector<unsigned char> raw_;
    size_t count_;
    size_t offset_;
};

}  // namespace velkor::test
