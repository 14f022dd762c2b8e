/*
 * Exercises in-place scaling through tovsbMpy1 and copying through tovsbCopy, comparing mostly by
 * bit pattern so that signed zeros and NaNs count. The length sweeps place the data in
 * GuardedFloats at chosen offsets, make one call, compare the elements and then ask whether the
 * guards survived. The failure tests build an ErrorRecorder before the bad call, match the
 * expected report and confirm that the data kept its values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "vector/tovarith.h"
#include "vector/tovarith_kernels.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;

// With inputs inside +-1000, the products with the factors -0.3 and 3 used below stay finite, so
// no overflow or NaN blurs a comparison.
std::vector<float> randomFloats(size_t n, uint32_t seed) { return test::uniformFloats(n, seed, -1000.0f, 1000.0f); }

TEST(Mpy1, ScalesEveryLengthAtEveryOffsetExactly) {
    // Lengths across the peeling, the 8-blocks and the unaligned-block switch.
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int32_t n : {4103, 4104, 4105, 4111, 4112, 10007}) lengths.push_back(n);
    for (int32_t n : lengths) {
        for (size_t offset = 0; offset < 8; ++offset) {
            GuardedFloats buf(static_cast<size_t>(n), offset);
            // Offsets stay below 8, so n * 8 + offset gives each pair a seed of its own: n 5 at
            // offset 3 uses 43, and no other pair does.
            std::vector<float> in = randomFloats(static_cast<size_t>(n), static_cast<uint32_t>(n * 8 + offset));
            buf.fill(in);
            tovsbMpy1(-0.3f, buf.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                // The volatile store rounds the expected product to a 32-bit float. Without it a
                // build that keeps extra precision in registers could compare an unrounded
                // product.
                volatile float want = in[static_cast<size_t>(i)] * -0.3f;
                ASSERT_EQ(bitsOf(buf[static_cast<size_t>(i)]), bitsOf(want)) << n << "/" << offset << " @" << i;
            }
            ASSERT_TRUE(buf.guardsIntact()) << n << "/" << offset;
        }
    }
}

TEST(Mpy1, VectorsOffTheFloatGridAreScaledToo) {
    // A vector that is not 4-byte aligned is done element by element.
    alignas(16) unsigned char raw[4 * 21 + 2];
    // raw is 16-byte aligned, so raw + 2 lies two bytes off the float grid. The 20 floats take
    // bytes 2 to 81 of the 86.
    float* v = reinterpret_cast<float*>(raw + 2);
    std::vector<float> in = randomFloats(20, 5);
    std::memcpy(v, in.data(), 80);
    tovsbMpy1(3.0f, v, 20);
    for (int i = 0; i < 20; ++i) {
        float got;
        std::memcpy(&got, raw + 2 + 4 * i, 4);
        volatile float want = in[static_cast<size_t>(i)] * 3.0f;
        EXPECT_EQ(got, want);
    }
}

// Zero results are compared as bits because 0.0f == -0.0f is true: -3 times 0 must give
// 0x80000000, not plain zero. Infinity times zero is a NaN whose sign and payload are left open,
// hence isnan there.
TEST(Mpy1, FollowsIeeeForZeroFactorInfinitiesAndNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    float v[6] = {2.0f, -3.0f, inf, -inf, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    tovsbMpy1(0.0f, v, 6);
    EXPECT_EQ(bitsOf(v[0]), 0x00000000u);
    EXPECT_EQ(bitsOf(v[1]), 0x80000000u);
    EXPECT_TRUE(std::isnan(v[2]));
    EXPECT_TRUE(std::isnan(v[3]));
    EXPECT_EQ(bitsOf(v[4]), 0u);
    EXPECT_TRUE(std::isnan(v[5]));
}

// The first and third rows break both rules at once and still expect "n<=0", which pins the length
// check ahead of the pointer check.
TEST(Mpy1, ChecksLengthFirstThenPointer) {
    struct Case {
        int32_t n;
        bool nullDst;
        const char* context;
    } cases[] = {{0, true, "n<=0"}, {-1, false, "n<=0"}, {INT32_MIN, true, "n<=0"}, {5, true, "dst==0"}};
    for (const Case& c : cases) {
        ErrorRecorder rec;
        GuardedFloats buf(5);
        buf.fill({1, 2, 3, 4, 5});
        tovsbMpy1(2.0f, c.nullDst ? nullptr : buf.data(), c.n);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbMpy1", c.context, "tovarith"));
        EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT);
        // The row with n = -1 passes the real buffer, so scaling by 2 would show here as 2 and 10
        // instead of 1 and 5.
        EXPECT_EQ(buf[0], 1.0f);
        EXPECT_EQ(buf[4], 5.0f);
    }
}

TEST(Copy, CopiesBitsForEveryLengthAndAlignmentPair) {
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int32_t n : {2063, 2064, 2065, 5000}) lengths.push_back(n);
    // Either side of the switch to non-temporal stores.
    for (int32_t n : {kStreamingThreshold - 1, kStreamingThreshold + 1, kStreamingThreshold + 19}) lengths.push_back(n);
    for (int32_t n : lengths) {
        for (size_t dOff : {0u, 1u, 2u, 3u}) {
            for (size_t sOff : {0u, 1u, 2u, 3u}) {
                GuardedFloats src(static_cast<size_t>(n), sOff);
                GuardedFloats dst(static_cast<size_t>(n), dOff);
                // Seeding by n alone gives all sixteen offset pairs of a length the same values,
                // so a failure at just one pair points to alignment and not to the data.
                std::mt19937 gen(static_cast<uint32_t>(n));
                for (int32_t i = 0; i < n; ++i) src[static_cast<size_t>(i)] = floatOf(gen());
                tovsbCopy(src.data(), dst.data(), n);
                // Raw generator words include NaN patterns, which never compare equal as floats,
                // so the bytes are compared. The reference is src as it was stored, not the
                // generator's words, so a pattern altered on its way into src does no harm.
                ASSERT_EQ(std::memcmp(src.data(), dst.data(), static_cast<size_t>(n) * 4), 0)
                    << n << " d+" << dOff << " s+" << sOff;
                ASSERT_TRUE(dst.guardsIntact()) << n << " d+" << dOff << " s+" << sOff;
            }
        }
    }
}

TEST(Copy, KeepsSignallingNaNsAndOtherSpecialPatterns) {
    // The first three have the quiet bit 0x00400000 clear, so a copy that passed them through
    // arithmetic could turn 0x7F800001 into 0x7FC00001. The others are negative zero, the smallest
    // subnormal, which a flush to zero would lose, and infinity.
    const uint32_t patterns[] = {0x7F800001u, 0xFF800001u, 0x7FA00000u, 0x80000000u, 0x00000001u, 0x7F800000u};
    for (int32_t n : {1, 6, 17, 40}) {
        // Bits go in and come out through memcpy: a float return value would
        // pass through the x87 stack on 32-bit builds and quieten the NaN.
        std::vector<uint32_t> srcBits(static_cast<size_t>(n)), dstBits(static_cast<size_t>(n), 0);
        for (int32_t i = 0; i < n; ++i) srcBits[static_cast<size_t>(i)] = patterns[i % 6];
        std::vector<float> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
        std::memcpy(src.data(), srcBits.data(), srcBits.size() * 4);
        tovsbCopy(src.data(), dst.data(), n);
        std::memcpy(dstBits.data(), dst.data(), dstBits.size() * 4);
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(dstBits[static_cast<size_t>(i)], patterns[i % 6]) << i;
    }
}

TEST(Copy, CopiesEveryBitOnBothSidesOfTheStreamingThreshold) {
    // Around the threshold the copy switches between the cached and the
    // non-temporal path; both must move exactly the source's bits, at every
    // source and destination offset, and stop at the end.
    constexpr int32_t kT = kStreamingThreshold;
    const size_t total = static_cast<size_t>(kT) + 8;
    std::vector<float> values(total);
    // The remainder fills the 23 fraction bits, so each value lies in [1, 2) and none is a NaN.
    // The multiplier is odd, so indices less than 8388608 apart get different values and an
    // element copied to the wrong place shows: index 0 gives 0x3F800000, index 1 gives 0x3FB779B1.
    for (size_t i = 0; i < total; ++i) values[i] = floatOf(0x3F800000u + static_cast<uint32_t>(i * 2654435761u % 8388608u));
    for (int32_t n : {kT, kT + 1, kT + 5}) {
        for (size_t srcOff : {0, 1}) {
            for (size_t dstOff : {0, 3}) {
                GuardedFloats src(static_cast<size_t>(n), srcOff), dst(static_cast<size_t>(n), dstOff);
                src.fill(values);
                dst.fillMarker();
                ErrorRecorder rec;
                tovsbCopy(src.data(), dst.data(), n);
                EXPECT_TRUE(rec.empty());
                EXPECT_EQ(std::memcmp(src.data(), dst.data(), static_cast<size_t>(n) * 4), 0)
                    << "n " << n << " offsets " << srcOff << "/" << dstOff;
                EXPECT_TRUE(dst.guardsIntact()) << "n " << n;
            }
        }
    }
}

// The third row has both pointers null and expects "src==0", which fixes the order as length,
// source, destination.
TEST(Copy, ChecksInOrderAndCopiesNothingOnFailure) {
    struct Case {
        int32_t n;
        bool nullSrc, nullDst;
        const char* context;
    } cases[] = {
        {0, true, true, "n<=0"},
        {-3, false, false, "n<=0"},
        {5, true, true, "src==0"},
        {5, false, true, "dst==0"},
    };
    for (const Case& c : cases) {
        ErrorRecorder rec;
        float src[5] = {1, 2, 3, 4, 5};
        // 9 does not occur in src, so even one copied element would be noticed. This matters in
        // the row with n = -3, where both arrays are really passed.
        float dst[5] = {9, 9, 9, 9, 9};
        tovsbCopy(c.nullSrc ? nullptr : src, c.nullDst ? nullptr : dst, c.n);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbCopy", c.context, "tovarith"));
        for (float x : dst) EXPECT_EQ(x, 9.0f);
    }
}

}  // namespace
}  // namespace velkor
