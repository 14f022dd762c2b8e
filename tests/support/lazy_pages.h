// A block of address space far larger than the machine's memory, of which
// only the pages a test touches ever get memory: operations are called on
// arrays of billions of floats while the test writes and reads a few of them.
// Pages never written read as zero.  64-bit builds only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor::test {

class LazyPages {
  public:
    explicit LazyPages(uint64_t bytes);
    ~LazyPages();
    LazyPages(const LazyPages&) = delete;
    LazyPages& operator=(const LazyPages&) = delete;

    // Null when the address space has no room for the block.
    void* data() const { return data_; }
    float* floats() const { return static_cast<float*>(data_); }

  private:
    uint64_t bytes_;
    void* data_ = nullptr;
};

}  // namespace velkor::test
