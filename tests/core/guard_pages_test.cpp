// The guard-page placement itself (an access one element past either end of
// a buffer faults; the placement is flush where the alignment allows), and
// byteFill / byteCopy against guard pages at every byte misalignment of both
// buffers, over the byte-by-byte, head, block and tail regimes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "support/death_test_style.h"
#include "support/guard_pages.h"

namespace velkor {
namespace {

using test::GuardPageBuffer;
using test::GuardSide;

// The end of an After buffer can touch the guard only when size plus misalignment is a multiple of
// 16. For 100 bytes at misalignment 0 the end falls 4 past a granule, which leaves a gap of 12; at
// misalignment 12 the gap is 0.
TEST(GuardPageHelper, PlacesBuffersAgainstTheGuard) {
    const size_t page = test::pageSize();
    for (size_t bytes : {size_t{1}, size_t{4}, size_t{12}, size_t{16}, size_t{100}, page, page + 3})
        for (size_t mis = 0; mis < 16; ++mis) {
            GuardPageBuffer after(bytes, GuardSide::After, mis);
            const uintptr_t start = reinterpret_cast<uintptr_t>(after.data());
            EXPECT_EQ(start % 16, mis);
            // The end is at most one granule short of a page boundary.
            const uintptr_t gap = (page - (start + bytes) % page) % page;
            EXPECT_LT(gap, 16u) << bytes << " " << mis;
            EXPECT_EQ(after.flush(), gap == 0);
            EXPECT_EQ(after.flush(), (bytes + mis) % 16 == 0);
            GuardPageBuffer before(bytes, GuardSide::Before, mis);
            // A Before buffer starts exactly `mis` bytes into its page, so only misalignment 0
            // touches the guard.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(before.data()) % page, mis);
            EXPECT_EQ(before.flush(), mis == 0);
            // Every byte is usable.
            std::memset(after.data(), 1, bytes);
            // Also a check in itself: a buffer reaching into a guard page would fault here.
            std::memset(before.data(), 1, bytes);
        }
}

TEST(GuardPageHelperDeathTest, AnAccessPastEitherEndFaults) {
    test::useThreadsafeDeathTestsUnlessTold();
    // The placement must be flush, or p[5] would land in the gap and not fault. The volatile
    // pointer keeps the compiler from dropping a store nobody reads, and the empty pattern accepts
    // any stderr output.
    EXPECT_DEATH(
        {
            test::GuardedPageFloats b(5, GuardSide::After, 3);  // 20 + 12 bytes: flush
            volatile float* p = b.data();
            p[5] = 1.0f;
        },
        "");
    EXPECT_DEATH(
        {
            test::GuardedPageFloats b(5, GuardSide::Before, 0);
            volatile float* p = b.data();
            p[-1] = 1.0f;
        },
        "");
}

// Each count takes 2 sides * 16 misalignments * (1 fill + 16 copies) = 544 calls; the 104 counts
// make 56576 per kernel width.
TEST(GuardPages, ByteFillAndCopyStayInsideTheirBuffers) {
    std::vector<int32_t> counts;
    for (int32_t c = 0; c <= 100; ++c) counts.push_back(c);
    for (int32_t c : {255, 1000, 4097}) counts.push_back(c);
    size_t cases = 0;
    test::forEachKernelWidth([&](KernelWidth) {
        for (int32_t count : counts) {
            const size_t bytes = static_cast<size_t>(count);
            std::vector<unsigned char> src(bytes);
            // A step of 7 repeats only after 256 bytes, so a copy shifted by a few bytes shows up.
            for (size_t i = 0; i < bytes; ++i) src[i] = static_cast<unsigned char>(i * 7 + 3);
            for (GuardSide side : {GuardSide::After, GuardSide::Before})
                for (size_t md = 0; md < 16; ++md) {
                    GuardPageBuffer fill(bytes, side, md, 16, 0);
                    // The fill value is wider than a byte on purpose: only its low byte, 0xC3, may
                    // be stored.
                    EXPECT_EQ(byteFill(fill.data(), 0x1C3, count), fill.data());
                    for (size_t i = 0; i < bytes; ++i)
                        ASSERT_EQ(static_cast<unsigned char*>(fill.data())[i], 0xC3) << count << " " << i;
                    ++cases;
                    for (size_t ms = 0; ms < 16; ++ms) {
                        GuardPageBuffer s(bytes, side, ms, 16, 0), d(bytes, side, md, 16, 0);
                        // An empty vector may have a null data pointer, which memcpy must not be
                        // given even for zero bytes; the comparison below skips that case too.
                        if (bytes) std::memcpy(s.data(), src.data(), bytes);
                        EXPECT_EQ(byteCopy(d.data(), s.data(), count), d.data());
                        ASSERT_TRUE(bytes == 0 || std::memcmp(d.data(), src.data(), bytes) == 0)
                            << count << " " << md << " " << ms;
                        ++cases;
                    }
                }
        }
    });
    std::printf("byteFill / byteCopy against guard pages: %zu calls\n", cases);
}

}  // namespace
}  // namespace velkor
