// Blocks whose input count D * numIters does not fit in 32 bits.  The input
// lives in a lazily committed mapping: only the pages written or read get
// memory, so a 16 GiB block costs a few pages.  64-bit builds only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/lazy_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedFloats;

#if UINTPTR_MAX > 0xFFFFFFFFu
struct Case {
    int32_t U, Pu, D, Pd, numIters;
};

// Output t by the definition: step s = Pd + t D, input q at step Pu + q U,
// y = sum over n of taps[n] * v(s - n).
double definition(const std::vector<float>& taps, const std::vector<float>& hist, const float* x, const Case& c,
                  int64_t t) {
    const int64_t s = c.Pd + t * c.D;
    double acc = 0.0;
    for (int64_t n = 0; n < static_cast<int64_t>(taps.size()); ++n) {
        const int64_t rel = s - n - c.Pu;
        const int64_t mod = ((rel % c.U) + c.U) % c.U;
        if (mod != 0) continue;
        const int64_t q = (rel - mod) / c.U;
        const double v = q >= 0 ? x[q] : hist[static_cast<size_t>(-1 - q)];
        acc += static_cast<double>(taps[static_cast<size_t>(n)]) * v;
    }
    return acc;
}
#endif

TEST(FirlLargeCounts, InputCountsBeyond32BitsDoNotWrap) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    const Case cases[] = {
        {1, 0, 1 << 20, 7, 4096},        // decimating: 2^32 inputs, 4096 outputs
        {2, 1, 1 << 20, 3, 4096},        // general: 2^32 inputs, 8192 outputs
        {3, 2, (1 << 20) + 1, 5, 4095},  // general, gcd 1: just over 2^32 inputs
    };
    for (const Case& c : cases) {
        const uint64_t inputs = static_cast<uint64_t>(c.D) * static_cast<uint64_t>(c.numIters);
        ASSERT_GT(inputs, uint64_t(INT32_MAX));
        test::LazyPages src(inputs * 4);
        ASSERT_NE(src.data(), nullptr) << "no room for a lazily committed block";
        float* x = src.floats();
        const std::vector<float> taps = {1.0f, 2.0f, 4.0f, 8.0f, -16.0f};
        const int32_t L = (5 + c.U - 1) / c.U;
        std::vector<float> hist(static_cast<size_t>(L));
        for (int32_t k = 0; k < L; ++k) hist[static_cast<size_t>(k)] = 0.5f + static_cast<float>(k);
        // Inputs near a few outputs, and the newest inputs of the block.
        const int64_t outputs = static_cast<int64_t>(c.U) * c.numIters;
        for (int64_t t : {int64_t(0), int64_t(1), outputs / 2, outputs - 1}) {
            const int64_t q = (c.Pd + t * c.D - c.Pu) / c.U;
            for (int64_t j = 0; j < 4; ++j)
                if (q - j >= 0) x[q - j] = static_cast<float>(t % 7 + j + 1);
        }
        for (int64_t k = 0; k < L; ++k) x[inputs - 1 - k] = -static_cast<float>(k + 3);

        std::vector<float> tapArr = taps;
        std::vector<float> dly(static_cast<size_t>(L));
        FirTapState ts;
        FirDlyState ds;
        tovsFirlInit(tapArr.data(), 5, &ts);
        test::setMultiRate(ts, c.U, c.Pu, c.D, c.Pd);
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        std::vector<float> chrono(hist.rbegin(), hist.rend());
        tovsFirlSetDlyl(&ts, chrono.data(), &ds);
        GuardedFloats y(static_cast<size_t>(outputs));
        ErrorRecorder rec;
        tovsbFirl(&ts, &ds, x, y.data(), c.numIters);
        ASSERT_TRUE(rec.empty());
        ASSERT_TRUE(y.guardsIntact());
        int64_t nonZero = 0;
        for (int64_t t = 0; t < outputs; ++t) {
            const float want = static_cast<float>(definition(taps, hist, x, c, t));
            nonZero += want != 0.0f;
            ASSERT_EQ(y[static_cast<size_t>(t)], want) << "U=" << c.U << " D=" << c.D << " @" << t;
        }
        EXPECT_GE(nonZero, 4);
        for (int64_t k = 0; k < L; ++k) EXPECT_EQ(dly[static_cast<size_t>(k)], -static_cast<float>(k + 3)) << k;
    }
#else
    GTEST_SKIP() << "a 32-bit address space cannot hold a block of 2^32 floats";
#endif
}

}  // namespace
}  // namespace velkor
