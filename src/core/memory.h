// Aligned blocks and byte fill / copy / move.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

// Blocks aligned to 32 bytes, carved from one malloc block that is 36 bytes
// longer than asked; the word just before the block holds the raw address.
// Counts are taken as 64-bit so that no caller's size computation can wrap:
// a negative count or a byte count outside the allocator's range gives null.
void* alignedAlloc(int64_t bytes);
float* alignedAllocFloats(int64_t count);   // count * 4 bytes
float* alignedAllocComplex(int64_t count);  // count * 8 bytes (complex floats)
void alignedFree(void* block);

// The 8-byte words the byte routines move, at any byte address (memcpy keeps
// that defined and compiles to one move).
inline uint64_t load8(const unsigned char* p) {
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}
inline void store8(unsigned char* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }

// Fill `count` bytes with the low byte of `value`; returns dst.
void* byteFill(void* dst, int32_t value, int32_t count);
// Forward copy of `count` bytes; regions may overlap only with dst before src.
void* byteCopy(void* dst, const void* src, int32_t count);
// Moves nbytes bytes from src to dst whether or not the ranges overlap (the
// FIR kernels shift their delay lines with it).  Does nothing when either
// pointer is null, nbytes <= 0 or dst == src.  When dst lies above src and
// inside the source range the bytes are moved from the end downwards,
// otherwise from the start upwards.
void byteMove(void* dst, const void* src, int32_t nbytes);

// An observer of the allocator, for tests.  The library itself keeps no
// counters or failure countdowns: the allocation path reads one pointer, null
// unless a test program installs an observer, so that two threads allocating
// at once (say, each initialising its own IIR object) share no written state.
// Not exported.
struct AllocObserver {
    // Called before each malloc the allocator would make, with the byte count
    // asked for (before the allocator's own extra bytes); false makes that
    // allocation fail as if malloc had returned null.
    bool (*beforeMalloc)(uint64_t bytes);
    void (*allocated)();  // a block was handed out
    void (*freed)();      // a block went back through alignedFree
};
// Install (or, with null, remove) the observer.  Install it before other
// threads allocate; the observer's functions must themselves be thread safe if
// a program allocates on several threads.
void setAllocObserver(const AllocObserver* observer);

// Allocation-failure injection and counts for the tests, built on the
// observer.  Defined in the tests' support library (tests/support/
// alloc_testing.cpp), which installs its observer when the program starts;
// the shared library has none of it.
namespace alloc_testing {
// Make the n-th malloc from now on fail (1 = the next one); 0 disables.
void failNthMalloc(int64_t n);
// Make every malloc from the n-th on fail; 0 disables.
void failFromNthMalloc(int64_t n);
// Largest byte count the allocator accepts (default: what size_t can hold).
void setMaxBytes(uint64_t maxBytes);
uint64_t mallocCalls();   // mallocs attempted since start
int64_t liveBlocks();     // blocks handed out and not yet freed
void reset();             // no injected failures, default range
}  // namespace alloc_testing

}  // namespace velkor
