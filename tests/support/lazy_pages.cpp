#include "support/lazy_pages.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#else
#include <sys/mman.h>
#endif

namespace velkor::test {

#ifdef _WIN32
// Windows has no mapping that takes memory only on first touch: memory it
// commits is charged against the system's commit limit at once, and a block
// of many GiB would fail on most machines.  So the block is only reserved,
// and a vectored exception handler commits each piece of it the moment it
// is touched, before any frame's own handlers see the fault (the touching
// code may be the library's, which has none).
namespace {

constexpr uintptr_t kPiece = 64 * 1024;  // the system's allocation granularity
constexpr int kMaxBlocks = 4;

struct Range {
    std::atomic<uintptr_t> begin{0}, end{0};
};
Range g_ranges[kMaxBlocks];

LONG CALLBACK commitOnTouch(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = r->ExceptionInformation[1];
    for (Range& range : g_ranges) {
        const uintptr_t begin = range.begin.load(), end = range.end.load();
        if (at < begin || at >= end) continue;
        const uintptr_t piece = begin + (at - begin) / kPiece * kPiece;
        const uintptr_t size = end - piece < kPiece ? end - piece : kPiece;
        if (VirtualAlloc(reinterpret_cast<void*>(piece), size, MEM_COMMIT, PAGE_READWRITE))
            return EXCEPTION_CONTINUE_EXECUTION;
        return EXCEPTION_CONTINUE_SEARCH;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void installHandlerOnce() {
    static const PVOID handler = AddVectoredExceptionHandler(1, &commitOnTouch);
    (void)handler;
}

}  // namespace

LazyPages::LazyPages(uint64_t bytes) : bytes_(bytes) {
    installHandlerOnce();
    void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS);
    if (!p) return;
    for (Range& range : g_ranges) {
        if (range.end.load() != 0) continue;
        range.begin.store(reinterpret_cast<uintptr_t>(p));
        range.end.store(reinterpret_cast<uintptr_t>(p) + bytes);
        data_ = p;
        return;
    }
    VirtualFree(p, 0, MEM_RELEASE);  // more blocks at once than the table holds
}

LazyPages::~LazyPages() {
    if (!data_) return;
    for (Range& range : g_ranges)
        if (range.begin.load() == reinterpret_cast<uintptr_t>(data_)) {
            range.end.store(0);
            range.begin.store(0);
        }
    VirtualFree(data_, 0, MEM_RELEASE);
}
#else
// An anonymous private mapping without a swap reservation: the kernel gives
// a page memory when it is first written, and maps the shared zero page
// for reads before that.
LazyPages::LazyPages(uint64_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : p;
}

LazyPages::~LazyPages() {
    if (data_) munmap(data_, bytes_);
}
#endif

}  // namespace velkor::test
