// The complex core on its own: the permutation, the small sizes, the 8-point
// constant, the size boundaries of the kernel and the joins.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/memory.h"
#include "fft/fft_core.h"
#include "fft/fft_reference.h"
#include "fft/fft_tables.h"
#include "support/buffers.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::cd;
using test::GuardedFloats;

int64_t reverseBits(int64_t x, int bits) {
    int64_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((x >> b) & 1) << (bits - 1 - b);
    return r;
}

// Tables and work buffer for log2 N = L, as the transforms acquire them.
struct CoreTables {
    fft::FftSession session;
    const fft::FftTables& t = session.tables;
    const int32_t* list;
    explicit CoreTables(int L) {
        EXPECT_EQ(fft::acquireFftTables(L + 1, fft::SplitKind::Real, &session), fft::Acquired::Ok);
        list = t.bitReversal;
    }
};

TEST(BitReversal, EveryElementLandsOnItsReversedIndex) {
    for (int L = 0; L <= 20; ++L) {
        const int64_t N = int64_t{1} << L;
        const int32_t* list = fft::getBitReversalList(L);
        ASSERT_NE(list, nullptr);
        // Each element carries its own index in both halves, and the pattern
        // is checked as a whole 8-byte element.
        for (size_t offset : {0u, 1u}) {
            GuardedFloats z(static_cast<size_t>(2 * N), offset);
            for (int64_t i = 0; i < N; ++i) {
                z[static_cast<size_t>(2 * i)] = static_cast<float>(i);
                z[static_cast<size_t>(2 * i + 1)] = static_cast<float>(-i);
            }
            fft::bitReversePermute(z.data(), N, list);
            for (int64_t x = 0; x < N; ++x) {
                // N = 2 is already in order; N = 1 has one element.
                const int64_t want = reverseBits(x, L);
                ASSERT_EQ(z[static_cast<size_t>(2 * x)], static_cast<float>(want)) << "L " << L << " @" << x;
                ASSERT_EQ(z[static_cast<size_t>(2 * x + 1)], static_cast<float>(-want)) << "L " << L << " @" << x;
            }
            ASSERT_TRUE(z.guardsIntact()) << L;
        }
    }
}

TEST(ComplexFft, SmallestSizes) {
    // N = 1: nothing changes; N = 2: sum and difference in both directions.
    for (int32_t dir : {1, -1}) {
        float one[2] = {3.5f, -1.25f};
        fft::complexFft(one, 1, dir, fft::FftTables{});
        EXPECT_EQ(one[0], 3.5f);
        EXPECT_EQ(one[1], -1.25f);
        float two[4] = {1.0f, 2.0f, 0.5f, -4.0f};
        fft::complexFft(two, 2, dir, fft::FftTables{});
        EXPECT_EQ(two[0], 1.5f);
        EXPECT_EQ(two[1], -2.0f);
        EXPECT_EQ(two[2], 0.5f);
        EXPECT_EQ(two[3], 6.0f);
    }
}

TEST(ComplexFft, FourPointsBothDirections) {
    const CoreTables t(2);
    // 1, 0, 0, 0 after the permutation: every output is 1.
    for (int32_t dir : {1, -1}) {
        float z[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        fft::complexFft(z, 4, dir, t.t);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(z[2 * k], 1.0f) << dir << " k " << k;
            EXPECT_EQ(z[2 * k + 1], 0.0f) << dir << " k " << k;
        }
    }
    // The sample 1 at m = 1 (position 2 after the permutation) gives
    // exp(-+ j 2 pi k / 4): 1, -+j, -1, +-j.
    for (int32_t dir : {1, -1}) {
        float z[8] = {0, 0, 0, 0, 1, 0, 0, 0};
        fft::complexFft(z, 4, dir, t.t);
        const float s = dir > 0 ? -1.0f : 1.0f;
        const float want[8] = {1, 0, 0, s, -1, 0, 0, -s};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(z[i], want[i]) << dir << " @" << i;
    }
}

TEST(ComplexFft, EightPointImpulseUsesTheConstantOfThePass) {
    const CoreTables t(3);
    const float c = std::bit_cast<float>(0x3F3504F4u);
    ASSERT_EQ(bitsOf(c), 0x3F3504F4u);
    // exp(-j 2 pi k / 8) with c for sqrt(1/2); conjugated for the inverse.
    const float wantRe[8] = {1, c, 0, -c, -1, -c, 0, c};
    const float wantIm[8] = {0, -c, -1, -c, 0, c, 1, c};
    for (int32_t dir : {1, -1}) {
        for (size_t offset : {0u, 2u}) {
            GuardedFloats z(16, offset);
            for (size_t i = 0; i < 16; ++i) z[i] = 0.0f;
            z[2] = 1.0f;  // element 1 in natural order
            fft::bitReversePermute(z.data(), 8, t.list);
            fft::complexFft(z.data(), 8, dir, t.t);
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(z[static_cast<size_t>(2 * k)], wantRe[k]) << dir << " k " << k;
                EXPECT_EQ(z[static_cast<size_t>(2 * k + 1)], dir > 0 ? wantIm[k] : -wantIm[k]) << dir << " k " << k;
            }
            EXPECT_TRUE(z.guardsIntact());
        }
    }
}

// The kernel alone up to 16384 points, then two, four and eight kernel calls
// joined by one, two and three radix-2 levels; against the double reference,
// forward and inverse, and a forward transform, the permutation again and an
// inverse give N times the input.
TEST(ComplexFft, SizeBoundariesOfKernelAndJoins) {
    for (int L : {13, 14, 15, 16, 17}) {
        const int64_t N = int64_t{1} << L;
        const CoreTables t(L);
        const std::vector<float> x = test::randomSignal(static_cast<size_t>(2 * N), 77u + static_cast<uint32_t>(L));
        std::vector<cd> xc(static_cast<size_t>(N));
        for (int64_t i = 0; i < N; ++i) xc[static_cast<size_t>(i)] = cd(x[2 * i], x[2 * i + 1]);
        for (int32_t dir : {1, -1}) {
            const std::vector<cd> ref = test::plainFft(xc, dir > 0 ? -1 : 1);
            for (size_t offset : {0u, 1u}) {
                GuardedFloats z(static_cast<size_t>(2 * N), offset);
                z.fill(x);
                fft::bitReversePermute(z.data(), N, t.list);
                fft::complexFft(z.data(), N, dir, t.t);
                std::vector<cd> got(static_cast<size_t>(N));
                for (int64_t i = 0; i < N; ++i) got[static_cast<size_t>(i)] = cd(z[2 * i], z[2 * i + 1]);
                EXPECT_LE(test::relativeRms(got, ref), FLT_EPSILON * L) << "L " << L << " dir " << dir;
                if (dir > 0) {
                    fft::bitReversePermute(z.data(), N, t.list);
                    fft::complexFft(z.data(), N, -1, t.t);
                    std::vector<cd> back(static_cast<size_t>(N));
                    for (int64_t i = 0; i < N; ++i)
                        back[static_cast<size_t>(i)] = cd(z[2 * i], z[2 * i + 1]) / static_cast<double>(N);
                    EXPECT_LE(test::relativeRms(back, xc), 2 * FLT_EPSILON * L) << "round trip L " << L;
                }
                EXPECT_TRUE(z.guardsIntact()) << L;
            }
        }
    }
}

}  // namespace
}  // namespace velkor
