// byteMove: both directions, every overlap distance, unaligned ends, and the
// cases that move nothing.  The reference is memmove on a copy of the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"

namespace velkor {
namespace {

std::vector<unsigned char> pattern(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + 3);
    return v;
}

TEST(ByteMove, MatchesMemmoveForEveryOverlapAndAlignment) {
    // Lengths on both sides of the 32-byte switch and of the block sizes.
    const int32_t lengths[] = {1, 2, 7, 8, 9, 31, 32, 33, 39, 40, 63, 64, 65, 95, 96, 97, 200, 1031};
    const int32_t distances[] = {-40, -33, -32, -9, -8, -5, -4, -1, 1, 3, 4, 5, 8, 9, 31, 32, 33, 64, 100, 2000};
    for (int32_t n : lengths) {
        for (int32_t dist : distances) {
            for (int32_t srcOff : {0, 1, 3, 4, 7}) {
                const size_t size = static_cast<size_t>(n) + 2 * 2100;
                std::vector<unsigned char> got = pattern(size), want = got;
                const size_t s = 2050 + static_cast<size_t>(srcOff);
                const size_t d = static_cast<size_t>(static_cast<int64_t>(s) + dist);
                byteMove(got.data() + d, got.data() + s, n);
                std::memmove(want.data() + d, want.data() + s, static_cast<size_t>(n));
                ASSERT_EQ(got, want) << "n=" << n << " dst-src=" << dist << " src+" << srcOff;
            }
        }
    }
}

TEST(ByteMove, MovesNothingForNullPointersEmptyCountsOrTheSameAddress) {
    std::vector<unsigned char> buf = pattern(64);
    const std::vector<unsigned char> before = buf;
    struct Case {
        bool nullDst, nullSrc;
        int32_t dstAt, srcAt, n;
    } cases[] = {
        {true, false, 0, 8, 16}, {false, true, 8, 0, 16}, {false, false, 8, 0, 0},
        {false, false, 8, 0, -4}, {false, false, 0, 8, INT32_MIN}, {false, false, 5, 5, 40},
    };
    for (const Case& c : cases) {
        byteMove(c.nullDst ? nullptr : buf.data() + c.dstAt, c.nullSrc ? nullptr : buf.data() + c.srcAt, c.n);
        EXPECT_EQ(buf, before) << c.dstAt << "<-" << c.srcAt << " n=" << c.n;
    }
}

TEST(ByteMove, ShiftsADelayLineUpByOneFloat) {
    // The kernels' use: d[0 .. L-2] up by one element, the last one dropped.
    for (int32_t L : {2, 3, 8, 9, 10, 17, 100}) {
        std::vector<float> d(static_cast<size_t>(L) + 1, -1.0f);
        for (int32_t k = 0; k < L; ++k) d[static_cast<size_t>(k)] = static_cast<float>(k);
        byteMove(d.data() + 1, d.data(), (L - 1) * 4);
        EXPECT_EQ(d[0], 0.0f);
        for (int32_t k = 1; k < L; ++k) EXPECT_EQ(d[static_cast<size_t>(k)], static_cast<float>(k - 1)) << L << " @" << k;
        EXPECT_EQ(d[static_cast<size_t>(L)], -1.0f) << L;
    }
}

}  // namespace
}  // namespace velkor
