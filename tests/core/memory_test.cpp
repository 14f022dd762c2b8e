/*
 * Tests the aligned allocator, the start-up of a context block, and the byte fill and copy
 * routines. The allocator tests hold an AllocGuard and use the counters and failure switches in
 * alloc_testing, ending with a check that no block is still live. The fill and copy tests place
 * their target inside a larger area of known bytes, then check the target, the bytes around it and
 * the returned pointer. Overlap, null pointers and counts of zero or less are tried separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "support/buffers.h"

namespace velkor {
namespace {

using test::AllocGuard;

// The allocator keeps the address it got from malloc in the pointer-sized bytes right before the
// block. It is read with memcpy, so no pointer object has to exist at that place.
uintptr_t rawOf(void* block) {
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof(void*));
    return reinterpret_cast<uintptr_t>(raw);
}

// The blocks stay live together until the end, so the alignment is checked on different raw
// addresses rather than on one reused block. A request of 0 bytes must also give a block.
TEST(AlignedAlloc, BlocksAre32ByteAlignedAndHoldTheirRawAddress) {
    AllocGuard guard;
    std::vector<void*> blocks;
    for (int64_t bytes : {0, 1, 3, 4, 31, 32, 33, 100, 4096, 100000}) {
        void* b = alignedAlloc(bytes);
        ASSERT_NE(b, nullptr) << bytes;
        uintptr_t a = reinterpret_cast<uintptr_t>(b);
        EXPECT_EQ(a % 32, 0u) << bytes;
        uintptr_t raw = rawOf(b);
        // The distances 4 to 35 are 32 consecutive values, so exactly one of them reaches a
        // 32-byte boundary from a given raw address. A raw address already on a boundary must move
        // by 32, and one that is 16 past it moves by 16.
        EXPECT_GE(a - raw, 4u);
        EXPECT_LE(a - raw, 35u);
        std::memset(b, 0xAB, static_cast<size_t>(bytes));  // the asked size is usable
        blocks.push_back(b);
    }
    for (void* b : blocks) alignedFree(b);
    EXPECT_EQ(alloc_testing::liveBlocks(), 0);
}

TEST(AlignedAlloc, TypedVariantsScaleTheCount) {
    AllocGuard guard;
    float* f = alignedAllocFloats(10);
    float* c = alignedAllocComplex(10);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 10; ++i) f[i] = 1.0f;
    // A complex element is two floats, so a count of 10 must give 20 usable floats.
    for (int i = 0; i < 20; ++i) c[i] = 1.0f;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 32, 0u);
    alignedFree(f);
    alignedFree(c);
    // Freeing null must be accepted and must not disturb the count of live blocks.
    alignedFree(nullptr);
    EXPECT_EQ(alloc_testing::liveBlocks(), 0);
}

TEST(AlignedAlloc, SizesThatCannotBeHeldFailInsteadOfWrapping) {
    AllocGuard guard;
    // Taken before the requests, so the test can tell a size refused up front from one that malloc
    // turned down.
    uint64_t before = alloc_testing::mallocCalls();
    EXPECT_EQ(alignedAlloc(-1), nullptr);
    EXPECT_EQ(alignedAllocFloats(-1), nullptr);
    EXPECT_EQ(alignedAllocComplex(std::numeric_limits<int64_t>::min()), nullptr);
    // Half the maximum times 4 bytes no longer fits in 64 bits, and neither does a quarter of it
    // times 8 in the next check.
    EXPECT_EQ(alignedAllocFloats(std::numeric_limits<int64_t>::max() / 2), nullptr);
    EXPECT_EQ(alignedAllocComplex(std::numeric_limits<int64_t>::max() / 4), nullptr);
    // These values wrap only where a size has 32 bits: 0xFFFFFFF0 + 36 would become 20, while
    // 0x40000000 floats and 0x20000000 complex values come to exactly 2^32 bytes, or 0. With a
    // 64-bit size they would be ordinary large requests.
    if (sizeof(size_t) == 4) {
        // A count whose bytes plus the 36 extra would wrap a 32-bit size.
        EXPECT_EQ(alignedAlloc(0xFFFFFFF0ll), nullptr);
        EXPECT_EQ(alignedAllocFloats(0x40000000ll), nullptr);
        EXPECT_EQ(alignedAllocComplex(0x20000000ll), nullptr);
    }
    // None of these even reached malloc.
    EXPECT_EQ(alloc_testing::mallocCalls(), before);
    EXPECT_EQ(alloc_testing::liveBlocks(), 0);
}

TEST(AllocTesting, FailsExactlyTheChosenMalloc) {
    AllocGuard guard;
    // The number counts from this call, so a succeeds, b fails and c succeeds again.
    alloc_testing::failNthMalloc(2);
    void* a = alignedAlloc(8);
    void* b = alignedAlloc(8);
    void* c = alignedAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    alignedFree(a);
    alignedFree(c);
    // Unlike the single failure above, this one lasts until the reset.
    alloc_testing::failFromNthMalloc(1);
    EXPECT_EQ(alignedAlloc(8), nullptr);
    EXPECT_EQ(alignedAlloc(8), nullptr);
    alloc_testing::reset();
    void* d = alignedAlloc(8);
    EXPECT_NE(d, nullptr);
    alignedFree(d);
    // The limit is inclusive and applies to the bytes asked for: 100 passes although the allocator
    // needs more than that for alignment and the raw address.
    alloc_testing::setMaxBytes(100);
    EXPECT_EQ(alignedAlloc(101), nullptr);
    void* e = alignedAlloc(100);
    EXPECT_NE(e, nullptr);
    alignedFree(e);
    EXPECT_EQ(alloc_testing::liveBlocks(), 0);
}

TEST(InitContext, WritesTheStartValuesAndLeavesTheCacheFields) {
    LibContext block;
    // Fills the block with a pattern that is not zero, so a field that initContext must write can
    // be told from one it must leave alone.
    std::memset(&block, 0x5A, sizeof block);
    // Just a recognizable value; the pointer is never followed.
    block.bitReversalTables[3] = reinterpret_cast<int32_t*>(0x1234);
    initContext(&block);
    EXPECT_EQ(block.status, 0);
    EXPECT_EQ(block.errorMode, 0);
    EXPECT_EQ(block.errorHandler, &defaultErrorHandler);
    EXPECT_EQ(block.reservedWord, 32);
    for (uint32_t w : block.reservedWords) EXPECT_EQ(w, 0u);
    EXPECT_EQ(block.reservedReals[0], 0.0);
    EXPECT_EQ(block.reservedReals[1], 0.0);
    EXPECT_EQ(block.bitReversalTables[3], reinterpret_cast<int32_t*>(0x1234));
    // Four untouched 0x5A bytes read as one 32-bit integer.
    EXPECT_EQ(block.workBufferSizes[0], 0x5A5A5A5A);
    initContext(nullptr);  // ignored
}

// ---- byte fill and copy ----------------------------------------------------

struct ByteCase {
    int32_t count;
    size_t offset;  // destination bytes past a multiple of 8 (within a 64-aligned area)
};

// The counts lie on and next to multiples of 32 up to 128, where a block loop hands over to its
// tail, and the offsets vary the length of an unaligned head.
const ByteCase kByteCases[] = {
    {1, 0}, {7, 3}, {31, 5}, {32, 0}, {32, 1}, {33, 0}, {33, 7}, {40, 3}, {63, 1}, {64, 0}, {65, 4},
    {95, 2}, {96, 0}, {100, 3}, {127, 6}, {128, 0}, {129, 1}, {1000, 5}, {4097, 7},
};

TEST(ByteFill, FillsExactlyTheCountAtEveryDivision) {
    for (const ByteCase& c : kByteCases) {
        // The 128 spare bytes cover up to 63 for alignment and up to 7 for the offset, which
        // leaves at least 58 guard bytes behind the target.
        std::vector<unsigned char> area(static_cast<size_t>(c.count) + 128, 0x11);
        // Rounds up to the next 64-byte boundary: an address 16 past one moves by 48. The outer
        // remainder turns a move of 64 into 0 when the address is already aligned.
        unsigned char* base = area.data() + (64 - reinterpret_cast<uintptr_t>(area.data()) % 64) % 64;
        unsigned char* dst = base + c.offset;
        if (dst + c.count + 16 > area.data() + area.size()) FAIL();
        EXPECT_EQ(byteFill(dst, 0x1C7, c.count), dst);
        for (int32_t i = 0; i < c.count; ++i) ASSERT_EQ(dst[i], 0xC7) << c.count << "/" << c.offset << " @" << i;
        // The untouched 0x11 bytes before and after the target show that nothing was written
        // outside it.
        for (unsigned char* p = area.data(); p < dst; ++p) ASSERT_EQ(*p, 0x11);
        for (unsigned char* p = dst + c.count; p < area.data() + area.size(); ++p) ASSERT_EQ(*p, 0x11);
    }
}

TEST(ByteFill, UsesOnlyTheLowByteAndIgnoresNullAndNonPositiveCounts) {
    unsigned char buf[40];
    std::memset(buf, 0, sizeof buf);
    byteFill(buf, 0x1FF, 40);
    for (unsigned char b : buf) EXPECT_EQ(b, 0xFF);
    // The buffer is set to 7 because the ignored calls pass the value 0; one stray write would be
    // visible.
    std::memset(buf, 7, sizeof buf);
    EXPECT_EQ(byteFill(buf, 0, 0), buf);
    EXPECT_EQ(byteFill(buf, 0, -5), buf);
    for (unsigned char b : buf) EXPECT_EQ(b, 7);
    EXPECT_EQ(byteFill(nullptr, 0, 10), nullptr);
}

TEST(ByteCopy, CopiesExactlyTheCountAtEveryDivision) {
    for (const ByteCase& c : kByteCases) {
        // The source offset varies on its own, so source and destination are often misaligned by
        // different amounts.
        for (size_t srcOffset : {0u, 1u, 3u, 4u}) {
            std::vector<unsigned char> src(static_cast<size_t>(c.count) + 16);
            // The values start at the low byte of the count and wrap at 256, so neighbouring bytes
            // differ and a shifted copy is noticed.
            std::iota(src.begin(), src.end(), static_cast<unsigned char>(c.count));
            std::vector<unsigned char> area(static_cast<size_t>(c.count) + 128, 0x11);
            unsigned char* base = area.data() + (64 - reinterpret_cast<uintptr_t>(area.data()) % 64) % 64;
            unsigned char* dst = base + c.offset;
            EXPECT_EQ(byteCopy(dst, src.data() + srcOffset, c.count), dst);
            ASSERT_EQ(std::memcmp(dst, src.data() + srcOffset, static_cast<size_t>(c.count)), 0)
                << c.count << "/" << c.offset << "/" << srcOffset;
            for (unsigned char* p = area.data(); p < dst; ++p) ASSERT_EQ(*p, 0x11);
            for (unsigned char* p = dst + c.count; p < area.data() + area.size(); ++p) ASSERT_EQ(*p, 0x11);
        }
    }
}

// The destination lies below the source, so a forward copy is right as long as bytes are read
// before they are overwritten. Shifts of 1 and 3 are narrower than a machine word, which catches a
// routine that reads a block again after storing over it.
TEST(ByteCopy, ForwardOverlapToTheLeftIsCorrect) {
    for (int32_t count : {20, 33, 64, 100, 1000}) {
        for (int32_t shift : {1, 3, 8, 13}) {
            std::vector<unsigned char> buf(static_cast<size_t>(count + shift));
            std::iota(buf.begin(), buf.end(), 0);
            // Saved before the copy, because the copy overwrites part of its own source.
            std::vector<unsigned char> want(buf.begin() + shift, buf.end());
            byteCopy(buf.data(), buf.data() + shift, count);
            ASSERT_EQ(std::memcmp(buf.data(), want.data(), static_cast<size_t>(count)), 0) << count << "/" << shift;
        }
    }
}

TEST(ByteCopy, DoesNothingForNullSameOrNonPositive) {
    unsigned char a[40], b[40];
    std::memset(a, 1, sizeof a);
    std::memset(b, 2, sizeof b);
    EXPECT_EQ(byteCopy(a, a, 40), a);
    EXPECT_EQ(byteCopy(a, nullptr, 40), a);
    EXPECT_EQ(byteCopy(nullptr, b, 40), nullptr);
    EXPECT_EQ(byteCopy(a, b, 0), a);
    EXPECT_EQ(byteCopy(a, b, -1), a);
    // One check at the end is enough: b holds 2, so a copy made by one of the ignored calls would
    // have left a 2 in a.
    for (unsigned char x : a) EXPECT_EQ(x, 1);
}

}  // namespace
}  // namespace velkor
