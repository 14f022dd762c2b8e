#include "support/guard_pages.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velkor::test {

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "guard pages: %s failed\n", what);
    std::abort();
}

// Reserves and commits `bytes` (a whole number of pages), readable and writable.
unsigned char* mapPages(size_t bytes) {
#ifdef _WIN32
    void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!p) fail("VirtualAlloc");
#else
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fail("mmap");
#endif
    return static_cast<unsigned char*>(p);
}

void protectPage(unsigned char* page) {
#ifdef _WIN32
    DWORD old = 0;
    if (!VirtualProtect(page, pageSize(), PAGE_NOACCESS, &old)) fail("VirtualProtect");
#else
    if (mprotect(page, pageSize(), PROT_NONE) != 0) fail("mprotect");
#endif
}

void unmapPages(unsigned char* base, size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    VirtualFree(base, 0, MEM_RELEASE);
#else
    munmap(base, bytes);
#endif
}

// Mappings are kept for reuse: a test runs tens of thousands of cases, and
// mapping, protecting and unmapping for each would be most of its time.  A
// kept mapping still has its guard page protected; only the side and size
// must match.  Test programs place these buffers from one thread.
struct KeptMapping {
    unsigned char* base;
    size_t bytes;
    GuardSide side;
};
std::vector<KeptMapping>& keptMappings() {
    static std::vector<KeptMapping> kept;
    return kept;
}
constexpr size_t kMaxKept = 64;

unsigned char* takeMapping(size_t bytes, GuardSide side) {
    auto& kept = keptMappings();
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].bytes == bytes && kept[i].side == side) {
            unsigned char* base = kept[i].base;
            kept[i] = kept.back();
            kept.pop_back();
            return base;
        }
    unsigned char* base = mapPages(bytes);
    protectPage(side == GuardSide::After ? base + bytes - pageSize() : base);
    return base;
}

void giveBackMapping(unsigned char* base, size_t bytes, GuardSide side) {
    auto& kept = keptMappings();
    if (kept.size() < kMaxKept) {
        kept.push_back({base, bytes, side});
        return;
    }
    unmapPages(base, bytes);
}

}  // namespace

size_t pageSize() {
    static const size_t size = [] {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<size_t>(info.dwPageSize);
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }();
    return size;
}

GuardPageBuffer::GuardPageBuffer(size_t bytes, GuardSide side, size_t misalignBytes, size_t granule,
                                 unsigned char fill)
    : bytes_(bytes) {
    const size_t page = pageSize();
    if (granule == 0 || (granule & (granule - 1)) != 0 || granule > page) fail("granule check");
    misalignBytes &= granule - 1;
    // The usable pages: the buffer, its misalignment and at most one granule
    // of gap, rounded up to whole pages; plus the one guard page.
    const size_t usablePages = (bytes + misalignBytes + granule + page - 1) / page;
    mapped_ = (usablePages + 1) * page;
    side_ = side;
    base_ = takeMapping(mapped_, side);
    if (side == GuardSide::After) {
        unsigned char* guard = base_ + usablePages * page;
        // The latest start at the wanted misalignment that keeps the end at or
        // before the guard.
        uintptr_t start = reinterpret_cast<uintptr_t>(guard) - bytes;
        start = ((start - misalignBytes) & ~static_cast<uintptr_t>(granule - 1)) + misalignBytes;
        data_ = reinterpret_cast<unsigned char*>(start);
        flush_ = data_ + bytes == guard;
    } else {
        data_ = base_ + page + misalignBytes;
        flush_ = misalignBytes == 0;
    }
    if (bytes) std::memset(data_, fill, bytes);
}

GuardPageBuffer::~GuardPageBuffer() {
    if (base_) giveBackMapping(base_, mapped_, side_);
}

}  // namespace velkor::test

namespace velkor::test {

std::vector<GuardPlacement> allGuardPlacements(size_t buffers) {
    std::vector<GuardPlacement> out;
    size_t combos = 1;
    for (size_t i = 0; i < buffers; ++i) combos *= 4;
    for (GuardSide side : {GuardSide::After, GuardSide::Before})
        for (size_t c = 0; c < combos; ++c) {
            GuardPlacement p{side, {}};
            for (size_t i = 0, v = c; i < buffers; ++i, v /= 4) p.misalign.push_back(v % 4);
            out.push_back(p);
        }
    return out;
}

}  // namespace velkor::test
