// Block filtering: the worked cases, the single-rate regimes bit for bit, the
// multi-rate kernels against the zero-stuffed fine grid, accuracy against a
// double convolution, split blocks, alignment, and the delay array after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fir/fir_reference.h"
#include "fir/tovfirl_kernels.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;
using test::Rates;
using test::Regime;


// Integer form of ceil(N / U), the tap count of the longest branch: N = 5, U = 2 gives (5 + 1) / 2
// = 3, and N = 4 gives 5 / 2 = 2. Null rates mean single-rate, where the array has N elements: N -
// 1 history values and one scratch element.
int32_t delayLength(int32_t N, const Rates* rates) { return rates ? (N + rates->U - 1) / rates->U : N; }

// A record pair set up through the operations, over guarded arrays at chosen
// misalignments.  `hist` is the history in internal order (newest first):
// N - 1 values single-rate, ceil(N / U) multi-rate; it is handed to
// tovsFirlSetDlyl in chronological order.  A single-rate scratch element is
// left holding the guard marker, so that a kernel reading it would show.
struct Filter {
    int32_t N;
    // The states work directly on these arrays: run() hands the filter only ts and ds, yet delay()
    // then reads the new history out of dly. Both arrays therefore have to live as long as the
    // states. Neither is resized after the constructor.
    std::unique_ptr<GuardedFloats> tapArr, dly;
    FirTapState ts;
    FirDlyState ds;

    // The calls go in a fixed order: taps, rates, delay array, history. Each later call takes ts,
    // so ts must be complete before it is passed on. Any null rates leave ts as tovsFirlInit set
    // it, which is the single-rate set-up.
    Filter(const std::vector<float>& taps, const Rates* rates, const std::vector<float>& hist, size_t tapOff = 0,
           size_t dlyOff = 0)
        : N(static_cast<int32_t>(taps.size())) {
        tapArr = std::make_unique<GuardedFloats>(taps.size(), tapOff);
        tapArr->fill(taps);
        dly = std::make_unique<GuardedFloats>(static_cast<size_t>(delayLength(N, rates)), dlyOff);
        tovsFirlInit(tapArr->data(), N, &ts);
        // The rates go in before the delay state is set up, because the amount of history depends
        // on them. tovsFirlSetDlyl gets no length argument, so that amount has to come from the
        // states.
        if (rates) {
            test::setMultiRate(ts, rates->U, rates->Pu, rates->D, rates->Pd);
        }
        tovsFirlInitDlyl(&ts, dly->data(), &ds);
        // Five taps single-rate need 4 values, since the fifth element is scratch. Nine taps with
        // U = 2 need all ceil(9 / 2) = 5. A wrong count is only reported here, not stopped, so the
        // calls below would still go ahead.
        const size_t histLen = static_cast<size_t>(delayLength(N, rates) - (rates ? 0 : 1));
        EXPECT_EQ(hist.size(), histLen) << "test set-up: history of the wrong length";
        // Reversing turns the tests' newest-first {5, 7} into {7, 5}, oldest first, as the set
        // operation takes it.
        std::vector<float> chrono(hist.rbegin(), hist.rend());
        chrono.push_back(0.0f);  // never read; keeps the pointer non-null for an empty history
        tovsFirlSetDlyl(&ts, chrono.data(), &ds);
    }

    // Filters x (numIters iterations) and returns outCount outputs; the
    // output buffer's guards and the delay array's guards must hold.
    std::vector<float> run(const std::vector<float>& x, int32_t numIters, size_t outCount, size_t srcOff = 0,
                           size_t dstOff = 0) {
        // Fresh guarded buffers for every call, so only ts, ds and the delay array carry anything
        // from one run to the next. That is what lets the split-block tests call run() repeatedly
        // on one Filter.
        GuardedFloats src(x.size(), srcOff), dst(outCount, dstOff);
        src.fill(x);
        ErrorRecorder rec;
        tovsbFirl(&ts, &ds, src.data(), dst.data(), numIters);
        EXPECT_TRUE(rec.empty());
        EXPECT_TRUE(dst.guardsIntact()) << "output overrun";
        EXPECT_TRUE(dly->guardsIntact()) << "delay array overrun";
        // Compared as bits, so even a zero that changed its sign would count as a changed input.
        for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(bitsOf(src[i]), bitsOf(x[i])) << "input changed @" << i;
        // Guards catch writes beyond the end, while this catches the opposite: an element inside
        // the block that no kernel wrote, such as a gap between two regimes.
        for (size_t i = 0; i < outCount; ++i) EXPECT_FALSE(dst.untouched(i)) << "output not written @" << i;
        return dst.values();
    }

    std::vector<float> delay() const { return dly->values(); }
};

::testing::AssertionResult sameBits(const std::vector<float>& got, const std::vector<float>& want) {
    // The sizes must agree before the loop, which indexes both vectors by the length of got. Bits
    // are then compared instead of values, so +0 and -0 differ and a sum rounded in another order
    // is caught in its last place.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " vs " << want.size() << " values";
    for (size_t i = 0; i < got.size(); ++i)
        if (bitsOf(got[i]) != bitsOf(want[i]))
            return ::testing::AssertionFailure() << "@" << i << ": " << got[i] << " (0x" << std::hex << bitsOf(got[i])
                                                 << ") vs " << want[i] << " (0x" << bitsOf(want[i]) << ")";
    return ::testing::AssertionSuccess();
}

// The model's delay vector: the history and, single-rate, the scratch
// element holding what the Filter left there.
std::vector<float> modelDelay(const std::vector<float>& hist) {
    // The result has N elements, the size of the single-rate delay array: for 5 taps, 4 history
    // values and the marker. If the model ever used that element in a sum, its output would not
    // match the filter's.
    std::vector<float> d = hist;
    d.push_back(floatOf(test::kMarkerBits));
    return d;
}

// Ten samples over five taps pass through all three regimes. The first N - 1 = 4 outputs still
// need history and shift, the 6 that remain give one direct group of 4, and 2 are left for the
// tail.
TEST(FirlSingleRate, WorkedFiveTapsTenSamples) {
    const std::vector<float> taps = {0.3f, -1.7f, 0.55f, 2.25f, -0.9f};
    const std::vector<float> x = {1.1f, -0.37f, 2.9f, 1e-3f, -5.5f, 0.77f, 3.3f, -2.2f, 0.013f, 7.7f};
    // The history starts as ones so that the null call below has something to clear. The model
    // starts from zeros, so any one left behind would show in the first four outputs.
    Filter f(taps, nullptr, std::vector<float>(4, 1.0f));
    tovsFirlSetDlyl(&f.ts, nullptr, &f.ds);  // zeroed delay line
    std::vector<float> y = f.run(x, 10, 10);
    test::SingleRateModel model = test::singleRateModel(taps, std::vector<float>(5, 0.0f), x);
    const std::vector<Regime> wantRegimes = {Regime::Shift,  Regime::Shift,  Regime::Shift,  Regime::Shift,
                                             Regime::Direct, Regime::Direct, Regime::Direct, Regime::Direct,
                                             Regime::Tail,   Regime::Tail};
    EXPECT_EQ(model.regime, wantRegimes);
    EXPECT_TRUE(sameBits(y, model.y));
    // Ten inputs are more than the array holds, so it ends with the five newest, newest first. The
    // scratch element is filled too, here with x[5].
    EXPECT_EQ(f.delay(), (std::vector<float>{x[9], x[8], x[7], x[6], x[5]}));
}

// Three inputs are fewer than N - 1 = 4, so every output still reaches into the history and
// neither the direct path nor the tail gets any work.
TEST(FirlSingleRate, ThreeSampleBlockStaysOnTheShiftPath) {
    const std::vector<float> taps = {0.3f, -1.7f, 0.55f, 2.25f, -0.9f};
    const std::vector<float> hist = {4.25f, -3.5f, 2.75f, 1.5f};  // newest first
    const std::vector<float> x = {1.1f, -0.37f, 2.9f};
    Filter f(taps, nullptr, hist);
    std::vector<float> y = f.run(x, 3, 3);
    test::SingleRateModel model = test::singleRateModel(taps, modelDelay(hist), x);
    EXPECT_EQ(model.regime, std::vector<Regime>(3, Regime::Shift));
    EXPECT_TRUE(sameBits(y, model.y));
    // Inputs 2, 1, 0, then the two newest history values.
    EXPECT_EQ(f.delay(), (std::vector<float>{x[2], x[1], x[0], hist[0], hist[1]}));
}

TEST(FirlSingleRate, ImpulseReproducesTheTaps) {
    std::mt19937 gen(11);
    for (int32_t N : {1, 2, 4, 5, 13, 37, 64}) {
        const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
        // The 21 extra samples let the response die out. N - 1 outputs belong to the shift path
        // and 22 follow it. The last tap, at output N - 1, is therefore the first one produced
        // after the shift path.
        std::vector<float> x(static_cast<size_t>(N + 21), 0.0f);
        x[0] = 1.0f;
        Filter f(taps, nullptr, std::vector<float>(static_cast<size_t>(N - 1), 0.0f));
        std::vector<float> y = f.run(x, static_cast<int32_t>(x.size()), x.size());
        for (int32_t i = 0; i < N; ++i) EXPECT_EQ(bitsOf(y[static_cast<size_t>(i)]), bitsOf(taps[static_cast<size_t>(i)])) << N << " @" << i;
        // Compared by value, since a negative tap times zero is -0, which a bit comparison against
        // 0.0f would reject.
        for (size_t i = static_cast<size_t>(N); i < y.size(); ++i) EXPECT_EQ(y[i], 0.0f) << N << " @" << i;
    }
}

// With one tap there is no history, so no output belongs to the shift path. The counts run through
// less than one group of four, whole groups, and groups with one or three samples left over.
TEST(FirlSingleRate, OneTapScalesEverySampleAndKeepsTheLast) {
    for (int32_t c : {1, 2, 3, 4, 5, 7, 8, 9, 17}) {
        std::mt19937 gen(static_cast<uint32_t>(c));
        const std::vector<float> x = test::randomValues(static_cast<size_t>(c), gen, -100.0f, 100.0f);
        Filter f({-0.7f}, nullptr, {});
        std::vector<float> y = f.run(x, c, static_cast<size_t>(c));
        for (int32_t i = 0; i < c; ++i) {
            // The volatile store forces the product to be rounded to float, so the expected value
            // carries no extra precision into the bit comparison.
            volatile float want = -0.7f * x[static_cast<size_t>(i)];
            EXPECT_EQ(bitsOf(y[static_cast<size_t>(i)]), bitsOf(want)) << c << " @" << i;
        }
        EXPECT_EQ(f.delay(), std::vector<float>{x.back()});
    }
}

// Block lengths around every regime boundary for N taps.
std::vector<int32_t> lengthsAround(int32_t N) {
    // Lengths below 1 and repeats are dropped. Up to N - 1 everything is shifted, N + 2 leaves 3
    // outputs after that, N + 3 leaves the first full group of 4, N + 6 leaves 4 + 3, and N + 7
    // two groups. For N = 1 the list becomes 1, 2, 3, 4, 5, 7, 8, 16, 15, 70.
    std::vector<int32_t> out;
    for (int32_t c : {1, 2, 3, 4, 5, N - 2, N - 1, N, N + 1, N + 2, N + 3, N + 4, N + 6, N + 7, N + 15, 2 * N + 13, 70})
        if (c >= 1 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

TEST(FirlSingleRate, EveryRegimeMatchesItsArithmeticBitForBit) {
    // How often an output's bits would change had it been given to another
    // regime: proves the data can tell a misplaced boundary.
    int64_t shiftVsDirect = 0, directVsTail = 0, tailVsDirect = 0, shiftVsTail = 0;
    std::vector<int32_t> tapCounts;
    for (int32_t N = 1; N <= 40; ++N) tapCounts.push_back(N);
    for (int32_t N : {63, 64, 65, 255, 256, 257}) tapCounts.push_back(N);
    for (int32_t N : tapCounts) {
        for (int32_t c : lengthsAround(N)) {
            // The seed is distinct for each pair, as the longest block here is 2 * 257 + 13 = 527,
            // below 1000. A failing N and c can thus be rerun alone with the same data.
            std::mt19937 gen(static_cast<uint32_t>(N * 1000 + c));
            const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
            const std::vector<float> hist = test::randomValues(static_cast<size_t>(N - 1), gen);
            const std::vector<float> x = test::randomValues(static_cast<size_t>(c), gen);
            // The four offsets follow N and c separately, so taps, delay array, input and output
            // meet in many mixtures of alignment without further loops.
            Filter f(taps, nullptr, hist, static_cast<size_t>(N % 4), static_cast<size_t>(c % 3));
            std::vector<float> y = f.run(x, c, static_cast<size_t>(c), static_cast<size_t>(c % 4), static_cast<size_t>(N % 3));
            test::SingleRateModel model = test::singleRateModel(taps, modelDelay(hist), x);
            ASSERT_TRUE(sameBits(y, model.y)) << "N=" << N << " c=" << c;
            ASSERT_TRUE(sameBits(f.delay(), model.delay)) << "delay, N=" << N << " c=" << c;
            // The outputs are already proven equal to the model. This loop only asks whether the
            // three formulas disagree somewhere, since with data on which they always agreed, a
            // boundary moved by one sample would go unnoticed.
            for (int32_t i = 0; i < c; ++i) {
                const float lane = test::laneSumFormula(taps, hist, x, i);
                const float eo = test::evenOddFormula(taps, hist, x, i);
                const float dbl = test::doubleOnceFormula(taps, hist, x, i);
                // Each comparison adds 0 or 1 to its counter. A single output may well round the
                // same way in two regimes, and with one tap there is nothing to reorder, so only
                // the totals over all cases are required to be above zero.
                switch (model.regime[static_cast<size_t>(i)]) {
                    case Regime::Shift: shiftVsDirect += lane != eo; shiftVsTail += lane != dbl; break;
                    case Regime::Direct: directVsTail += eo != dbl; break;
                    case Regime::Tail: tailVsDirect += dbl != eo; break;
                }
            }
        }
    }
    EXPECT_GT(shiftVsDirect, 0);
    EXPECT_GT(shiftVsTail, 0);
    EXPECT_GT(directVsTail, 0);
    EXPECT_GT(tailVsDirect, 0);
}

TEST(FirlSingleRate, DirectPathGroupsKeepEachOutputsEvenOddOrder) {
    // The direct path on its own: many outputs share vectors, yet each one is
    // E + O with E, O summed in increasing k in float.
    for (int32_t N : {1, 2, 3, 7, 8, 31, 100, 301}) {
        // Counts are multiples of four, because this path works in whole groups and leaves the
        // remainder to the tail.
        for (int64_t count : {4, 8, 12, 16, 20, 36, 64}) {
            std::mt19937 gen(static_cast<uint32_t>(N * 7 + count));
            const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
            // Output j reads x[j] to x[j + N - 1], so count outputs need count + N - 1 samples.
            // The first N - 1 act as history, and no Filter or delay array is involved.
            const std::vector<float> x = test::randomValues(static_cast<size_t>(count + N - 1), gen, -4.0f, 4.0f);
            GuardedFloats y(static_cast<size_t>(count), 1);
            fir::directPathGroups(taps.data(), N, x.data(), y.data(), count);
            ASSERT_TRUE(y.guardsIntact());
            for (int64_t j = 0; j < count; ++j) {
                float e = 0.0f, o = 0.0f;
                for (int32_t k = 0; k < N; ++k) {
                    // Each product is rounded to float before it is added. For N = 3 and j = 0, e
                    // collects taps[0] * x[2] and taps[2] * x[0], while o holds taps[1] * x[1].
                    const float p = taps[static_cast<size_t>(k)] * x[static_cast<size_t>(j + N - 1 - k)];
                    if (k % 2 == 0) e = e + p; else o = o + p;
                }
                const float want = e + o;
                ASSERT_EQ(bitsOf(y[static_cast<size_t>(j)]), bitsOf(want)) << "N=" << N << " count=" << count << " @" << j;
            }
        }
    }
}

TEST(FirlSingleRate, AgreesWithDoubleConvolutionWithHistory) {
    for (int32_t N = 1; N <= 40; ++N) {
        for (int32_t c : {1, N - 1, N + 5, 3 * N + 2, 97}) {
            // N = 1 makes the length N - 1 zero, and an empty block is not tested here.
            if (c < 1) continue;
            std::mt19937 gen(static_cast<uint32_t>(N * 31 + c));
            const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen, -2.0f, 2.0f);
            const std::vector<float> hist = test::randomValues(static_cast<size_t>(N - 1), gen, -100.0f, 100.0f);
            const std::vector<float> x = test::randomValues(static_cast<size_t>(c), gen, -100.0f, 100.0f);
            Filter f(taps, nullptr, hist);
            std::vector<float> y = f.run(x, c, static_cast<size_t>(c));
            test::ConvolutionRef ref = test::convolveWithHistory(taps, hist, x);
            // A float sum of N rounded products: error below (N + 1) u sum|p|.
            const double u = std::ldexp(1.0, -24);
            for (int32_t i = 0; i < c; ++i) {
                // For one tap and a product of magnitude 100 the bound is 2 * 100 / 2^24, about
                // 1.2e-5. The tiny constant keeps it above zero when the products themselves
                // vanish.
                const double bound = (N + 1) * u * ref.absSum[static_cast<size_t>(i)] + 1e-37;
                ASSERT_LE(std::fabs(y[static_cast<size_t>(i)] - ref.value[static_cast<size_t>(i)]), bound)
                    << "N=" << N << " c=" << c << " @" << i;
            }
        }
    }
}

TEST(FirlSingleRate, SplitBlocksMatchOneBlock) {
    // Outputs that stay in the same regime keep their bits; those that change
    // regime stay within float rounding.  The delay arrays end equal.
    int64_t changedRegime = 0;
    for (int32_t N : {1, 2, 3, 4, 5, 8, 17, 33, 64}) {
        std::mt19937 gen(static_cast<uint32_t>(N));
        const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
        const std::vector<float> hist = test::randomValues(static_cast<size_t>(N - 1), gen);
        const std::vector<float> x = test::randomValues(400, gen);
        Filter whole(taps, nullptr, hist);
        std::vector<float> yWhole = whole.run(x, 400, 400);
        std::vector<Regime> rWhole = test::singleRateModel(taps, modelDelay(hist), x).regime;

        Filter split(taps, nullptr, hist);
        std::vector<float> ySplit;
        std::vector<Regime> rSplit;
        // Pieces run from 1 to 2N + 9 samples, for N = 5 from 1 to 19. Some are too short to leave
        // the shift path, so history has to survive several calls, and others reach the direct
        // path and the tail.
        std::uniform_int_distribution<int32_t> len(1, 2 * N + 9);
        for (size_t at = 0; at < x.size();) {
            const size_t n = std::min(x.size() - at, static_cast<size_t>(len(gen)));
            std::vector<float> part(x.begin() + static_cast<ptrdiff_t>(at), x.begin() + static_cast<ptrdiff_t>(at + n));
            std::vector<float> y = split.run(part, static_cast<int32_t>(n), n);
            ySplit.insert(ySplit.end(), y.begin(), y.end());
            // Only the regime list is kept from this model run, so zeros do for the history. Every
            // piece begins again with its own shift outputs, which is why the same sample can fall
            // into another regime than in the whole block.
            std::vector<Regime> r = test::singleRateModel(taps, std::vector<float>(static_cast<size_t>(N), 0.0f), part).regime;
            rSplit.insert(rSplit.end(), r.begin(), r.end());
            at += n;
        }
        test::ConvolutionRef ref = test::convolveWithHistory(taps, hist, x);
        for (size_t i = 0; i < x.size(); ++i) {
            if (rWhole[i] == rSplit[i]) {
                ASSERT_EQ(bitsOf(ySplit[i]), bitsOf(yWhole[i])) << "N=" << N << " @" << i;
            } else {
                ++changedRegime;
                // Both results may lie up to (N + 1) u sum|p| from the exact value, on opposite
                // sides, hence the factor 2. The ldexp call is the multiplication by u = 2^-24.
                ASSERT_LE(std::fabs(static_cast<double>(ySplit[i]) - yWhole[i]), 2 * (N + 1) * std::ldexp(ref.absSum[i], -24))
                    << "N=" << N << " @" << i;
            }
        }
        EXPECT_TRUE(sameBits(split.delay(), whole.delay())) << "N=" << N;
    }
    // Without this, the cuts could happen to leave every regime as it was, and the tolerance
    // branch above would never have run.
    EXPECT_GT(changedRegime, 0);
}

TEST(FirlSingleRate, AlignmentChangesNoBit) {
    for (int32_t N : {3, 9, 16, 29}) {
        std::mt19937 gen(static_cast<uint32_t>(N));
        const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
        const std::vector<float> hist = test::randomValues(static_cast<size_t>(N - 1), gen);
        const std::vector<float> x = test::randomValues(150, gen);
        Filter base(taps, nullptr, hist);
        const std::vector<float> want = base.run(x, 150, 150);
        for (size_t off = 1; off < 4; ++off) {
            // Each buffer gets its own offset: off = 1 puts taps at 1, delay at 2, input at 3 and
            // output at 1. Kernels thus cannot rely on the buffers sharing an alignment.
            Filter f(taps, nullptr, hist, off, (off + 1) % 4);
            EXPECT_TRUE(sameBits(f.run(x, 150, 150, (off + 2) % 4, off), want)) << N << " +" << off;
            EXPECT_TRUE(sameBits(f.delay(), base.delay()));
        }
    }
}

TEST(FirlSingleRate, TapsAndHistoryMayChangeBetweenBlocks) {
    const std::vector<float> taps = {0.5f, -0.25f, 2.0f, 1.0f, -3.0f, 0.125f};
    std::mt19937 gen(5);
    const std::vector<float> x1 = test::randomValues(40, gen), x2 = test::randomValues(40, gen);
    Filter f(taps, nullptr, std::vector<float>(5, 0.0f));
    // The output is of no interest here. The block fills the delay line with values that the reset
    // below must remove.
    f.run(x1, 40, 40);
    // Zero history again: the next block is filtered as by a fresh filter.
    tovsFirlSetDlyl(&f.ts, nullptr, &f.ds);
    Filter fresh(taps, nullptr, std::vector<float>(5, 0.0f));
    EXPECT_TRUE(sameBits(f.run(x2, 40, 40), fresh.run(x2, 40, 40)));
    // Null taps: every later output is zero.
    tovsFirlSetTaps(nullptr, &f.ts);
    for (float y : f.run(x1, 40, 40)) EXPECT_EQ(y, 0.0f);
    // New taps from another array take effect at once.
    const std::vector<float> other = {1, 0, 0, 0, 0, 0};
    tovsFirlSetTaps(other.data(), &f.ts);
    // Whatever the delay line holds from the earlier blocks is multiplied by a zero tap, so the
    // unit tap returns x2 exactly.
    EXPECT_TRUE(sameBits(f.run(x2, 40, 40), x2));
}

// ---- multi-rate -----------------------------------------------------------

const Rates kRates[] = {
    {1, 0, 1, 0}, {1, 0, 2, 0}, {1, 0, 2, 1}, {1, 0, 3, 2}, {1, 0, 4, 0}, {1, 0, 4, 3}, {1, 0, 7, 5},
    {2, 0, 1, 0}, {2, 1, 1, 0}, {3, 2, 1, 0}, {4, 0, 1, 0}, {4, 3, 1, 0}, {3, 2, 2, 1}, {3, 1, 3, 2},
    {2, 1, 4, 3}, {5, 2, 3, 0}, {4, 1, 6, 5}, {6, 5, 4, 2}, {3, 0, 5, 4}, {8, 7, 3, 1},
};

std::string describe(const Rates& r, int32_t N, int32_t numIters) {
    return "U=" + std::to_string(r.U) + " Pu=" + std::to_string(r.Pu) + " D=" + std::to_string(r.D) +
           " Pd=" + std::to_string(r.Pd) + " N=" + std::to_string(N) + " iters=" + std::to_string(numIters);
}

TEST(FirlMultiRate, MatchesTheZeroStuffedFineGridBitForBit) {
    for (const Rates& r : kRates) {
        for (int32_t N = 1; N <= 40; ++N) {
            for (int32_t iters : {1, 2, 3, 7, 33}) {
                // The phases stay out of the seed, so two rates that differ only in Pu or Pd
                // filter the same data and must still give their own results.
                std::mt19937 gen(static_cast<uint32_t>(N * 101 + iters * 7 + r.U * 13 + r.D));
                const int32_t L = delayLength(N, &r);
                const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
                const std::vector<float> hist = test::randomValues(static_cast<size_t>(L), gen);
                const std::vector<float> x = test::randomValues(static_cast<size_t>(iters * r.D), gen);
                Filter f(taps, &r, hist, static_cast<size_t>(N % 4), static_cast<size_t>(iters % 4));
                // One iteration takes D inputs and gives U outputs: U = 3, D = 2 and 7 iterations
                // read 14 and write 21.
                const std::vector<float> y = f.run(x, iters, static_cast<size_t>(iters * r.U), static_cast<size_t>(N % 3), 1);
                const std::vector<float> want = test::fineGridModel(taps, hist, x, r, iters);
                ASSERT_TRUE(sameBits(y, want)) << describe(r, N, iters);
                // With multi-rate set, all ceil(N / U) elements are history and none is scratch,
                // so the whole array is compared.
                ASSERT_EQ(f.delay(), test::multiRateDelayAfter(hist, x)) << describe(r, N, iters);
            }
        }
    }
}

// Unlike the single-rate split test, no rounding allowance is made: an output's bits must not
// depend on where the block was cut.
TEST(FirlMultiRate, SplitBlocksMatchOneBlockBitForBit) {
    for (const Rates& r : kRates) {
        for (int32_t N : {1, 3, 8, 21, 64}) {
            std::mt19937 gen(static_cast<uint32_t>(N + r.U * 17 + r.D * 5));
            const int32_t L = delayLength(N, &r);
            const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
            const std::vector<float> hist = test::randomValues(static_cast<size_t>(L), gen);
            const int32_t iters = 90;
            const std::vector<float> x = test::randomValues(static_cast<size_t>(iters * r.D), gen);
            Filter whole(taps, &r, hist);
            const std::vector<float> yWhole = whole.run(x, iters, static_cast<size_t>(iters * r.U));
            Filter split(taps, &r, hist);
            std::vector<float> ySplit;
            std::uniform_int_distribution<int32_t> len(1, 12);
            for (int32_t done = 0; done < iters;) {
                const int32_t n = std::min(iters - done, len(gen));
                // Cuts fall between whole iterations only. With D = 3, done = 4 and n = 2 the
                // piece is x[12] to x[17].
                std::vector<float> part(x.begin() + done * r.D, x.begin() + (done + n) * r.D);
                std::vector<float> y = split.run(part, n, static_cast<size_t>(n * r.U));
                ySplit.insert(ySplit.end(), y.begin(), y.end());
                done += n;
            }
            EXPECT_TRUE(sameBits(ySplit, yWhole)) << describe(r, N, iters);
            EXPECT_TRUE(sameBits(split.delay(), whole.delay())) << describe(r, N, iters);
        }
    }
}

// Long blocks and long branches against the model.  The kernels work
// through the outputs in pieces sized by the stack buffer they widen the
// inputs into, lay a short history out in front of the block, and take
// other ways for branches longer than that buffer takes, for histories
// longer than the one in front, and for rates whose rows leave no room for
// a piece; each of those ways must sum as the model does.
TEST(FirlMultiRate, LongBlocksAndLongBranchesMatchTheModelBitForBit) {
    struct Case {
        Rates r;
        int32_t N, iters;
    };
    // Several rows come in pairs on both sides of a limit. Branches have 256 or 257 taps, once
    // directly with U = 1 and once as 1024 / 4 and 1028 / 4, and the down rates 62 and 63 are
    // neighbours as well.
    const Case cases[] = {
        {{1, 0, 4, 0}, 64, 1001}, {{1, 0, 4, 3}, 64, 979},  {{1, 0, 4, 1}, 256, 990},  {{1, 0, 4, 1}, 257, 513},
        {{4, 1, 1, 0}, 1024, 1900}, {{4, 1, 1, 0}, 1028, 300}, {{1, 0, 62, 7}, 3, 70}, {{1, 0, 63, 7}, 3, 70},
        {{2, 1, 3, 2}, 40, 1100}, {{3, 2, 1, 0}, 700, 900},
    };
    for (const Case& c : cases) {
        std::mt19937 gen(static_cast<uint32_t>(c.N * 31 + c.iters + c.r.U * 7 + c.r.D));
        const int32_t L = delayLength(c.N, &c.r);
        const std::vector<float> taps = test::randomValues(static_cast<size_t>(c.N), gen);
        const std::vector<float> hist = test::randomValues(static_cast<size_t>(L), gen);
        const std::vector<float> x = test::randomValues(static_cast<size_t>(c.iters * c.r.D), gen);
        Filter f(taps, &c.r, hist, 1, 2);
        const std::vector<float> y = f.run(x, c.iters, static_cast<size_t>(c.iters * c.r.U), 3, 1);
        ASSERT_TRUE(sameBits(y, test::fineGridModel(taps, hist, x, c.r, c.iters))) << describe(c.r, c.N, c.iters);
        ASSERT_EQ(f.delay(), test::multiRateDelayAfter(hist, x)) << describe(c.r, c.N, c.iters);
    }
}

TEST(FirlMultiRate, DecimatingByTwoFromPhaseOne) {
    // Reads 6 inputs and writes the outputs of inputs 1, 3 and 5; dyadic
    // values keep every sum exact.
    const Rates r = {1, 0, 2, 1};
    Filter f({0.5f, 0.25f, 2.0f, -1.0f}, &r, {0, 0, 0, 0});
    const std::vector<float> y = f.run({1, 2, 3, 4, 5, 6}, 3, 3);
    // Traced for the output of input 3: 0.5 * 4 + 0.25 * 3 + 2 * 2 - 1 * 1 = 5.75. The first
    // output has only two inputs to use, 0.5 * 2 + 0.25 * 1 = 1.25, as the history is zero.
    EXPECT_EQ(y, (std::vector<float>{1.25f, 5.75f, 9.25f}));
    EXPECT_EQ(f.delay(), (std::vector<float>{6, 5, 4, 3}));
}

TEST(FirlMultiRate, GeneralKernelAlternatesBranches) {
    // U = 2, D = 1, 4 taps, 2 inputs: 4 outputs, branch 0 (taps 0, 2) and
    // branch 1 (taps 1, 3) in turn, over the newest history value 5.
    const Rates r = {2, 0, 1, 0};
    // At up phase 0 the older value 7 lies beyond the reach of either branch, so it must not show
    // in any output. The phase 1 case below does use it.
    Filter f({1, 2, 3, 4}, &r, {5, 7});
    const std::vector<float> y = f.run({10, 20}, 2, 4);
    EXPECT_EQ(y, (std::vector<float>{1 * 10 + 3 * 5, 2 * 10 + 4 * 5, 1 * 20 + 3 * 10, 2 * 20 + 4 * 10}));
    EXPECT_EQ(f.delay(), (std::vector<float>{20, 10}));
    // With up phase 1 the first output falls before the first input: both of
    // its taps reach into the history.
    const Rates r1 = {2, 1, 1, 0};
    Filter g({1, 2, 3, 4}, &r1, {5, 7});
    // Inputs sit on fine steps 1 and 3, and history on -1 and -3. The output at step 0 meets 5
    // through tap 1 and 7 through tap 3, giving 2 * 5 + 4 * 7 = 38.
    EXPECT_EQ(g.run({10, 20}, 2, 4), (std::vector<float>{2 * 5 + 4 * 7, 1 * 10 + 3 * 5, 2 * 10 + 4 * 5, 1 * 20 + 3 * 10}));
}

TEST(FirlMultiRate, BranchesWithoutTapsGiveZero) {
    // Two taps and U = 5: branches 2 to 4 have none.
    const Rates r = {5, 0, 1, 0};
    Filter f({3, -2}, &r, {1});
    // Each input gives five outputs: 4 yields 3 * 4 and -2 * 4, then three zeros. The delay length
    // is (2 + 4) / 5 = 1, and the history value 1 is never reached.
    EXPECT_EQ(f.run({4, 6}, 2, 10), (std::vector<float>{12, -8, 0, 0, 0, 18, -12, 0, 0, 0}));
    EXPECT_EQ(f.delay(), std::vector<float>{6});
}

TEST(FirlMultiRate, FewerInputsThanHistoryShiftTheRestUp) {
    // 9 taps, D = 2, one iteration: 2 inputs arrive, 7 history values move up.
    const Rates r = {1, 0, 2, 1};
    const std::vector<float> hist = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Filter f(std::vector<float>(9, 1.0f), &r, hist);
    f.run({10, 11}, 1, 1);
    // The inputs enter reversed at the front, and 8 and 9 drop off the end. Source and target
    // overlap, so the move has to start from the oldest kept value, or 1 and 2 would be repeated.
    // Distinct values make that visible.
    EXPECT_EQ(f.delay(), (std::vector<float>{11, 10, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(FirlMultiRate, UnitRatesSumInDoubleUnlikeTheSingleRateKernel) {
    const Rates r = {1, 0, 1, 0};
    int64_t differs = 0;
    for (int32_t N : {5, 12, 33}) {
        std::mt19937 gen(static_cast<uint32_t>(N));
        const std::vector<float> taps = test::randomValues(static_cast<size_t>(N), gen);
        const std::vector<float> hist = test::randomValues(static_cast<size_t>(N), gen);
        const std::vector<float> x = test::randomValues(200, gen);
        Filter multi(taps, &r, hist);
        const std::vector<float> y = multi.run(x, 200, 200);
        for (int32_t i = 0; i < 200; ++i)
            ASSERT_EQ(bitsOf(y[static_cast<size_t>(i)]), bitsOf(test::doubleOnceFormula(taps, hist, x, i))) << N << " @" << i;
        // The same filter single-rate (history without the oldest value).
        Filter single(taps, nullptr, std::vector<float>(hist.begin(), hist.end() - 1));
        const std::vector<float> ys = single.run(x, 200, 200);
        for (size_t i = 0; i < 200; ++i) differs += bitsOf(ys[i]) != bitsOf(y[i]);
    }
    // The two kernels share data and definition but round differently. If no output ever differed,
    // this test could not tell that unit rates had been sent to the single-rate kernel.
    EXPECT_GT(differs, 0);
}

TEST(FirlMultiRate, AlignmentChangesNoBit) {
    for (const Rates& r : {Rates{1, 0, 4, 1}, Rates{4, 2, 1, 0}, Rates{3, 1, 2, 1}}) {
        std::mt19937 gen(static_cast<uint32_t>(r.U * 10 + r.D));
        // The three rates give delay lengths of 23, 6 and 8, covering decimation, interpolation
        // and both at once.
        const int32_t N = 23, L = delayLength(N, &r), iters = 50;
        const std::vector<float> taps = test::randomValues(N, gen);
        const std::vector<float> hist = test::randomValues(static_cast<size_t>(L), gen);
        const std::vector<float> x = test::randomValues(static_cast<size_t>(iters * r.D), gen);
        Filter base(taps, &r, hist);
        const std::vector<float> want = base.run(x, iters, static_cast<size_t>(iters * r.U));
        for (size_t off = 1; off < 4; ++off) {
            Filter f(taps, &r, hist, off, (off + 2) % 4);
            EXPECT_TRUE(sameBits(f.run(x, iters, static_cast<size_t>(iters * r.U), (off + 1) % 4, off), want));
        }
    }
}

}  // namespace
}  // namespace velkor
