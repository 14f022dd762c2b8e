// The FFT tables: values and layouts against their definitions evaluated in
// double, and the exactness that makes every twiddle a copy or negation of
// one quarter-wave sine value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "fft/fft_tables.h"
#include "support/buffers.h"

namespace velkor {
namespace {

using test::bitsOf;

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The tables of these tests are private to them: start and end with an empty
// cache so that sizes built elsewhere do not hide a build.
class FftTables : public ::testing::Test {
  protected:
    void SetUp() override { fft::flushFftTables(); }
    void TearDown() override { fft::flushFftTables(); }
};

// Float within one rounding of the double value.
::testing::AssertionResult nearFloat(float got, double want) {
    if (std::fabs(got - want) <= 6e-8 * (std::fabs(want) > 1 ? std::fabs(want) : 1.0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " vs " << want;
}

TEST_F(FftTables, SineTableIsAQuarterWave) {
    for (int k : {0, 1, 2, 3, 4, 10, 13}) {
        float* s = fft::buildSineTable(k);
        ASSERT_NE(s, nullptr);
        const int64_t M = int64_t{1} << k;
        const int64_t Q = M / 4;
        EXPECT_EQ(bitsOf(s[0]), 0u) << k;
        if (k >= 2) {
            EXPECT_EQ(s[Q], 1.0f) << k;
        }
        for (int64_t i = 0; i <= Q; ++i) EXPECT_TRUE(nearFloat(s[i], std::sin(kTwoPi * i / M))) << k << " @" << i;
        alignedFree(s);
    }
    float* s3 = fft::buildSineTable(3);
    EXPECT_EQ(s3[1], static_cast<float>(std::sin(kTwoPi / 8)));
    EXPECT_EQ(s3[2], 1.0f);
    alignedFree(s3);
}

TEST_F(FftTables, BitReversalListsOfTheExamples) {
    struct Case {
        int L;
        std::vector<int32_t> words;
    } cases[] = {
        {2, {0, 0}},
        {3, {0, 4, 0}},
        {4, {4, 8, 0, 12, 0}},
        // B = 8: pairs (1,4), (3,6); self-reversed 2, 5, 7 in decreasing order.
        {5, {4, 16, 12, 24, 0, 28, 20, 8, 0}},
    };
    for (const Case& c : cases) {
        const int32_t* list = fft::getBitReversalList(c.L);
        ASSERT_NE(list, nullptr);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(list[i], c.words[i]) << "L " << c.L << " word " << i;
    }
    ASSERT_NE(fft::getBitReversalList(0), nullptr);
    ASSERT_NE(fft::getBitReversalList(1), nullptr);
}

// Section by section, group by group, row by row: Re/Im of W^(mk), m = 1..3,
// W = exp(-2 pi j / S), for the stages the kernel of log2 N = L runs.
TEST_F(FftTables, StageTwiddlesAreSectionsOfSixRowGroups) {
    for (int L : {4, 5, 6, 7, 10, 14}) {
        const float* t = fft::getStageTwiddles(L);
        ASSERT_NE(t, nullptr);
        const int64_t N = int64_t{1} << L;
        const float* section = t;
        for (int r = L % 2 == 0 ? 4 : 5; r <= L; r += 2) {
            const int64_t S = int64_t{1} << r;
            for (int64_t k = 0; k < S / 4; ++k) {
                const float* group = section + 24 * (k / 4);
                for (int m = 1; m <= 3; ++m) {
                    const double angle = -kTwoPi * static_cast<double>(m * k) / static_cast<double>(S);
                    const float re = group[8 * (m - 1) + k % 4];
                    const float im = group[8 * (m - 1) + 4 + k % 4];
                    ASSERT_TRUE(nearFloat(re, std::cos(angle))) << "L " << L << " S " << S << " k " << k << " m " << m;
                    ASSERT_TRUE(nearFloat(im, std::sin(angle))) << "L " << L << " S " << S << " k " << k << " m " << m;
                }
            }
            section += 6 * (S / 4);
        }
        // The sections fill N - 4 (even L) or N - 8 (odd L) complex values.
        EXPECT_EQ(section - t, 2 * (N - (L % 2 == 0 ? 4 : 8))) << L;
        EXPECT_EQ(bitsOf(t[4]), 0x80000000u) << "Im W^0 is -0, L " << L;
    }
}

TEST_F(FftTables, EveryTwiddleIsASineEntryOrItsNegation) {
    const int L = 10;
    const int64_t Q = (int64_t{1} << L) / 4;
    float* s = fft::buildSineTable(L);
    const float* t = fft::getStageTwiddles(L);
    std::vector<uint32_t> allowed;
    for (int64_t i = 0; i <= Q; ++i) {
        allowed.push_back(bitsOf(s[i]));
        allowed.push_back(bitsOf(-s[i]));
    }
    const int64_t floats = 2 * ((int64_t{1} << L) - 4);  // even L: N - 4 complex values
    for (int64_t i = 0; i < floats; ++i)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), bitsOf(t[i])), allowed.end()) << "float " << i;
    alignedFree(s);
}

TEST_F(FftTables, LongTwiddlesOfTheJoins) {
    for (int L : {15, 16, 17}) {
        // A transform of these sizes runs on the stage table of 16384 points
        // and the long table of its own size; the getters return one each.
        fft::FftSession session;
        ASSERT_EQ(fft::acquireFftTables(L + 1, fft::SplitKind::Real, &session), fft::Acquired::Ok);
        const fft::FftTables& tables = session.tables;
        const float* t = tables.longTwiddles;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(tables.stageTwiddles, getContext()->stageTwiddleTables[14]);
        EXPECT_NE(tables.stageTwiddles, nullptr);
        EXPECT_EQ(getContext()->longTwiddleTables[L], t);
        EXPECT_EQ(fft::getLongTwiddles(L), t);
        EXPECT_EQ(fft::getStageTwiddles(L), nullptr) << "stage twiddles stop at 16384 points";
        EXPECT_EQ(fft::getLongTwiddles(L - 15 + 10), nullptr) << "long twiddles start above 16384 points";
        const int64_t N = int64_t{1} << L;
        for (int64_t i = 0; i < N / 4; i += 7) {
            const double angle = -kTwoPi * static_cast<double>(i) / static_cast<double>(N);
            ASSERT_TRUE(nearFloat(t[2 * i], std::cos(angle))) << L << " @" << i;
            ASSERT_TRUE(nearFloat(t[2 * i + 1], std::sin(angle))) << L << " @" << i;
        }
        if (L >= 16) {
            const float* second = t + 2 * (N / 4);
            for (int64_t i = 0; i < 8192; i += 3) {
                const double angle = -kTwoPi * static_cast<double>(i) / 32768.0;
                ASSERT_TRUE(nearFloat(second[2 * i], std::cos(angle))) << L << " @" << i;
                ASSERT_TRUE(nearFloat(second[2 * i + 1], std::sin(angle))) << L << " @" << i;
            }
            // The factors of size 32768 are those of size N at a stride.
            EXPECT_EQ(bitsOf(second[2 * 100]), bitsOf(t[2 * 100 * (N / 32768)]));
        }
    }
}

// Real split: beta_k = 0.5 cos(2 pi k/n), alpha_k = 0.5 - 0.5 sin(2 pi k/n);
// CCS split: exp(-2 pi j k / n).  n <= 8 as interleaved pairs from k = 0,
// n >= 16 as groups of four k from k = 1: four first values, four second.
TEST_F(FftTables, SplitTablesInBothLayouts) {
    for (int order : {2, 3, 4, 5, 8, 12}) {
        const int64_t n = int64_t{1} << order;
        const float* real = fft::getRealSplitTable(order);
        const float* ccs = fft::getCcsSplitTable(order);
        ASSERT_NE(real, nullptr);
        ASSERT_NE(ccs, nullptr);
        auto at = [&](const float* t, int64_t k, int which) {
            if (n <= 8) return t[2 * k + which];
            return t[8 * ((k - 1) / 4) + 4 * which + (k - 1) % 4];
        };
        const int64_t first = n <= 8 ? 0 : 1, last = n <= 8 ? n / 4 - 1 : n / 4;
        for (int64_t k = first; k <= last; ++k) {
            const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
            EXPECT_TRUE(nearFloat(at(real, k, 0), 0.5 * std::cos(angle))) << order << " beta " << k;
            EXPECT_TRUE(nearFloat(at(real, k, 1), 0.5 - 0.5 * std::sin(angle))) << order << " alpha " << k;
            EXPECT_TRUE(nearFloat(at(ccs, k, 0), std::cos(angle))) << order << " c " << k;
            EXPECT_TRUE(nearFloat(at(ccs, k, 1), -std::sin(angle))) << order << " s " << k;
        }
        if (n >= 16) {
            // k = n/4: beta and alpha are exactly 0.
            EXPECT_EQ(bitsOf(at(real, n / 4, 0)), 0u) << order;
            EXPECT_EQ(bitsOf(at(real, n / 4, 1)), 0u) << order;
        }
    }
}

TEST_F(FftTables, TableSizesOfTheLargestOrdersDoNotWrap) {
    // In floats (words for the list); 64-bit counts well past 2^32 bytes.
    EXPECT_EQ(fft::sineTableFloats(31), (int64_t{1} << 29) + 1);
    EXPECT_EQ(fft::bitReversalWords(30), (int64_t{1} << 28) + 1);
    EXPECT_EQ(fft::longTwiddleFloats(30), 2 * ((int64_t{1} << 28) + 8192));
    EXPECT_EQ(fft::splitTableFloats(31), int64_t{1} << 30);
    EXPECT_EQ(fft::stageTwiddleFloats(14), 2 * (16384 + 4));
    EXPECT_EQ(fft::splitTableFloats(1), 4);
}

TEST_F(FftTables, GettersRefuseIndicesOutsideTheCache) {
    for (int i : {-1, 32, 1000}) {
        EXPECT_EQ(fft::getBitReversalList(i), nullptr);
        EXPECT_EQ(fft::getStageTwiddles(i), nullptr);
        EXPECT_EQ(fft::getLongTwiddles(i), nullptr);
        EXPECT_EQ(fft::getRealSplitTable(i), nullptr);
        EXPECT_EQ(fft::getCcsSplitTable(i), nullptr);
        EXPECT_EQ(fft::buildSineTable(i), nullptr);
        fft::releaseTwiddles(i);  // nothing happens
        fft::releaseBitReversalList(i);
    }
}

TEST_F(FftTables, WorkBufferGrowsAndNeverShrinks) {
    test::AllocGuard guard;
    fft::releaseWorkBuffer(2);
    LibContext* ctx = getContext();
    EXPECT_EQ(fft::getWorkBuffer(0, 2), nullptr);
    EXPECT_EQ(fft::getWorkBuffer(16, 5), nullptr);
    EXPECT_EQ(fft::getWorkBuffer(16, -1), nullptr);
    float* a = fft::getWorkBuffer(100, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ctx->workBufferSizes[2], 100);
    const uint64_t calls = alloc_testing::mallocCalls();
    EXPECT_EQ(fft::getWorkBuffer(50, 2), a);  // large enough: unchanged
    EXPECT_EQ(ctx->workBufferSizes[2], 100);
    EXPECT_EQ(alloc_testing::mallocCalls(), calls);
    float* b = fft::getWorkBuffer(300, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ctx->workBufferSizes[2], 300);
    // A failed growth leaves the kind without a buffer.
    alloc_testing::failNthMalloc(1);
    const int64_t live = alloc_testing::liveBlocks();
    EXPECT_EQ(fft::getWorkBuffer(1000, 2), nullptr);
    EXPECT_EQ(ctx->workBuffers[2], nullptr);
    EXPECT_EQ(ctx->workBufferSizes[2], 0);
    EXPECT_EQ(alloc_testing::liveBlocks(), live - 1);
    fft::releaseWorkBuffer(2);
    fft::releaseWorkBuffer(7);  // unknown kind: nothing
}

}  // namespace
}  // namespace velkor
