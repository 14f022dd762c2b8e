// The allocator's test observer: failure injection and counts.  It lives in
// the tests' support library, so the shared library's allocation path touches
// no counter; a test program that links this file gets the observer installed
// before main runs, so the counts cover every allocation of the program.
//
// The words are relaxed atomics: the tests drive the countdowns from one
// thread, but a program with this observer may still allocate on several
// threads at once (a filter test that spawns workers), and the counts must
// not be a data race there.
#include <atomic>
#include <cstdint>
#include <limits>

#include "core/memory.h"

namespace velkor {
namespace {

// What the allocator can hold at all: the largest size_t less its own 36
// extra bytes (it refuses anything larger before asking the observer).
constexpr uint64_t kLargestAsk = std::numeric_limits<size_t>::max() - 36;

std::atomic<int64_t> g_failAt{0};    // countdown to the one failing malloc
std::atomic<int64_t> g_failFrom{0};  // countdown to the first of all failing mallocs
std::atomic<bool> g_failingFromNow{false};
std::atomic<uint64_t> g_maxBytes{kLargestAsk};
std::atomic<uint64_t> g_mallocCalls{0};
std::atomic<int64_t> g_liveBlocks{0};

constexpr auto kRelaxed = std::memory_order_relaxed;

// Counts down to zero and reports the step that reached it; a countdown at 0
// is disabled and stays there.
bool countdownReachesZero(std::atomic<int64_t>& counter) {
    int64_t v = counter.load(kRelaxed);
    while (v > 0) {
        if (counter.compare_exchange_weak(v, v - 1, kRelaxed)) return v == 1;
    }
    return false;
}

bool beforeMalloc(uint64_t bytes) {
    if (bytes > g_maxBytes.load(kRelaxed)) return false;  // outside the range: no malloc attempted
    g_mallocCalls.fetch_add(1, kRelaxed);
    if (countdownReachesZero(g_failAt)) return false;
    if (countdownReachesZero(g_failFrom)) g_failingFromNow.store(true, kRelaxed);
    return !g_failingFromNow.load(kRelaxed);
}
void allocated() { g_liveBlocks.fetch_add(1, kRelaxed); }
void freed() { g_liveBlocks.fetch_sub(1, kRelaxed); }

constexpr AllocObserver kObserver{&beforeMalloc, &allocated, &freed};

// Installed during static initialisation, before any test allocates.
const bool g_installed = (setAllocObserver(&kObserver), true);

}  // namespace

namespace alloc_testing {
void failNthMalloc(int64_t n) { g_failAt.store(n > 0 ? n : 0, kRelaxed); }
void failFromNthMalloc(int64_t n) {
    g_failFrom.store(n > 0 ? n : 0, kRelaxed);
    g_failingFromNow.store(false, kRelaxed);
}
void setMaxBytes(uint64_t maxBytes) { g_maxBytes.store(maxBytes < kLargestAsk ? maxBytes : kLargestAsk, kRelaxed); }
uint64_t mallocCalls() { return g_mallocCalls.load(kRelaxed); }
int64_t liveBlocks() { return g_liveBlocks.load(kRelaxed); }
void reset() {
    (void)g_installed;
    g_failAt.store(0, kRelaxed);
    g_failFrom.store(0, kRelaxed);
    g_failingFromNow.store(false, kRelaxed);
    setMaxBytes(std::numeric_limits<uint64_t>::max());
}
}  // namespace alloc_testing

}  // namespace velkor
