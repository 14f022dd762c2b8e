/*
 * Lays out a float block as front guard, offset gap, data and back guard, all pre-filled with one
 * marker bit pattern. Checks compare bits, because the marker is a NaN and would never equal
 * itself as a float.
 */
#include "support/buffers.h"

#include <new>

#include <cstdlib>

namespace velkor::test {

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

float floatOf(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

GuardedFloats::GuardedFloats(size_t count, size_t offsetFloats, size_t guard)
    : count_(count), guard_(guard) {
    // The guard in front is rounded up to whole 32-byte lines so that the
    // offset is measured from a 32-byte boundary.
    size_t front = (guard + 7) / 8 * 8;
    // With count 5, offset 1 and guard 16, front is 16 and total is 38, so data_ starts at float
    // 17.
    size_t total = front + offsetFloats + count + guard;
    block_ = static_cast<float*>(::operator new(total * 4, std::align_val_t{32}));
    for (size_t i = 0; i < total; ++i) block_[i] = floatOf(kMarkerBits);
    data_ = block_ + front + offsetFloats;
    guard_ = guard;
}

GuardedFloats::~GuardedFloats() { ::operator delete(block_, std::align_val_t{32}); }

void GuardedFloats::fill(const std::vector<float>& values) {
    size_t n = values.size() < count_ ? values.size() : count_;
    std::memcpy(data_, values.data(), n * 4);
}

void GuardedFloats::fillMarker() {
    for (size_t i = 0; i < count_; ++i) data_[i] = floatOf(kMarkerBits);
}

bool GuardedFloats::guardsIntact() const {
    // Starts at 1 because data_[-1] is the last float in front; with offset 1 this range takes in
    // the gap.
    for (size_t i = 1; i <= guard_; ++i)
        if (bitsOf(data_[-static_cast<ptrdiff_t>(i)]) != kMarkerBits) return false;
    for (size_t i = 0; i < guard_; ++i)
        if (bitsOf(data_[count_ + i]) != kMarkerBits) return false;
    return true;
}

}  // namespace velkor::test
