// Buffers that sit against an inaccessible page, so that a kernel reading or
// writing one element past either end of its buffer faults at once instead
// of touching a neighbour.
//
// A page is the only unit the processor can protect, and a page boundary is
// aligned, so a buffer of a given size can end exactly at a guard page at one
// start alignment only.  The placement therefore works in 16-byte granules
// (the width of one SIMD load): the buffer is put as close to the guard as its
// requested misalignment allows, always less than one granule away.  No access
// that stays inside the granules the buffer occupies can cross a page on any
// machine, so every access that could fault for some caller faults here; and
// at the misalignment where the gap is zero the buffer is flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velkor::test {

// Which end of the buffer the inaccessible page borders.
enum class GuardSide { After, Before };

size_t pageSize();

class GuardPageBuffer {
  public:
    // `bytes` usable bytes whose start lies `misalignBytes` bytes past a
    // multiple of `granule` (a power of two, at most a page).  With
    // GuardSide::After the buffer ends at most granule - 1 bytes before an
    // inaccessible page (exactly at it when bytes + misalignBytes is a
    // multiple of the granule); with GuardSide::Before it starts
    // misalignBytes bytes after the end of one.  The bytes are filled with
    // `fill`.  Aborts the test program if the pages cannot be had.
    GuardPageBuffer(size_t bytes, GuardSide side, size_t misalignBytes = 0, size_t granule = 16,
                    unsigned char fill = 0xA5);
    ~GuardPageBuffer();
    GuardPageBuffer(const GuardPageBuffer&) = delete;
    GuardPageBuffer& operator=(const GuardPageBuffer&) = delete;

    void* data() const { return data_; }
    size_t size() const { return bytes_; }
    // True when the buffer touches the guard page with no gap.
    bool flush() const { return flush_; }

  private:
    unsigned char* base_ = nullptr;  // the whole mapping
    size_t mapped_ = 0;
    GuardSide side_ = GuardSide::After;
    unsigned char* data_ = nullptr;
    size_t bytes_ = 0;
    bool flush_ = false;
};

// `count` floats, the start `misalignFloats` floats (0..3) past a 16-byte
// boundary, against a guard on `side`.
class GuardedPageFloats {
  public:
    GuardedPageFloats(size_t count, GuardSide side, size_t misalignFloats = 0)
        : buf_(count * sizeof(float), side, misalignFloats * sizeof(float)), count_(count) {}
    float* data() const { return static_cast<float*>(buf_.data()); }
    size_t size() const { return count_; }
    bool flush() const { return buf_.flush(); }
    void fill(const float* values, size_t n) { std::memcpy(data(), values, (n < count_ ? n : count_) * sizeof(float)); }

  private:
    GuardPageBuffer buf_;
    size_t count_;
};

// One record of type T in its own pages, flush against the guard on `side`
// (records are naturally aligned, so no gap is needed), its bytes zeroed.
template <class T>
class GuardedRecord {
  public:
    explicit GuardedRecord(GuardSide side) : buf_(sizeof(T), side, 0, alignof(T), 0) {}
    T* get() const { return static_cast<T*>(buf_.data()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

  private:
    GuardPageBuffer buf_;
};

}  // namespace velkor::test

#include <vector>

#include "core/dispatch.h"

namespace velkor::test {

// Runs fn(width) once for each kernel width up to `widest` that the machine
// can run, with that width forced, and puts back the width that was in force
// before (a program may have forced one width for all of its tests).  widest
// is the widest build the kernels under test have (see onActiveWidth): a
// wider width would only run them again.
template <class Fn>
void forEachKernelWidth(Fn fn, KernelWidth widest = KernelWidth::Avx) {
    const KernelWidth before = activeKernelWidth();
    for (KernelWidth w : {KernelWidth::Sse2, KernelWidth::Avx, KernelWidth::Avx2, KernelWidth::Avx512}) {
        if (static_cast<int>(w) > static_cast<int>(widest)) break;
        if (!kernelWidthSupported(w) || !forceKernelWidth(w)) continue;
        fn(w);
    }
    forceKernelWidth(before);
}

// Where the buffers of one call sit: all against a guard on the same side,
// each at its own misalignment in floats (0..3).
struct GuardPlacement {
    GuardSide side;
    std::vector<size_t> misalign;
};

// Every placement of `buffers` buffers: both sides, every combination of
// misalignments.
std::vector<GuardPlacement> allGuardPlacements(size_t buffers);

}  // namespace velkor::test
