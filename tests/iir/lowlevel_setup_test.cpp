// Set-up of the low-level IIR records: tovsIirlInit, tovsIirlInitBq and
// tovsIirlInitDlyl.  The normalisation is fixed to the float operation, so
// the arranged coefficients are compared bit for bit with the same float
// operations written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/memory.h"
#include "iir/vekiirl_setup.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::AllocGuard;
using test::bitsOf;
using test::ErrorRecorder;
using test::GuardedFloats;
using test::onlyReportIs;
using test::reportIs;

// NaN needs a case of its own because NaN == 0 is false: a test for zero alone would let such a
// leading coefficient through and spread NaN over the whole filter.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A record whose every byte is a known pattern, so that "nothing written"
// can be seen.
IirTapState patternTapState() {
    // No field of the pattern is zero or null, so a null st.taps found later must have been
    // written by the set-up itself. The pattern's pointer refers to nothing and must not be
    // followed.
    IirTapState s;
    std::memset(&s, 0xA5, sizeof s);
    return s;
}

// The comparison covers padding bytes as well as fields, so it suits a record and its own earlier
// copy, not two records filled separately.
bool sameBytes(const IirTapState& a, const IirTapState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Offsets of the library buffer written out from the documented layout, not
// taken from the library's own header.
struct ArbOffsets {
    // Offsets count floats, not bytes. The broadcast blocks hold b1..bN and a1..aN with each value
    // repeated four times; the padded blocks hold each value once, in a block rounded up to a
    // multiple of four floats.
    size_t bBroadcast, aBroadcast, bPadded, aPadded, total;
};
// The first block keeps room for all 2N + 2 input floats, rounded up to a multiple of four, so
// every later block starts on such a multiple. For n = 3, r is 8 and p is 4, which gives offsets
// 8, 20, 32 and 36 and a total of 40. For n = 0 the tables are empty and the total is 4.
ArbOffsets arbOffsets(size_t n) {
    const size_t r = (2 * n + 2 + 3) / 4 * 4;
    const size_t p = (n + 3) / 4 * 4;
    return {r, r + 4 * n, r + 8 * n, r + 8 * n + p, r + 8 * n + 2 * p};
}

// --- arbitrary order -----------------------------------------------------

TEST(IirlInit, NormalisesInPlaceInTheDocumentedOrder) {
    // a0 = 3 makes g = float(1/3) inexact, so each place shows its one rounding.
    const std::vector<float> input = {0.7f, -1.3f, 2.9f, 0.11f, 3.0f, -0.4f, 0.27f, -5.5f};
    // Both in-place types must give the same coefficients and layout; only the type kept in the
    // record differs.
    for (int32_t iirType : {IIR_TYPE_IN_PLACE, IIR_TYPE_IN_PLACE_ALT}) {
        ErrorRecorder rec;
        std::vector<float> taps = input;
        IirTapState st = patternTapState();
        tovsIirlInit(iirType, taps.data(), 3, &st);
        ASSERT_TRUE(rec.empty());
        EXPECT_EQ(st.order, 3);
        EXPECT_EQ(st.taps, taps.data());
        EXPECT_EQ(st.iirType, iirType);
        EXPECT_EQ(st.layout, IIR_ARB_PLAIN);
        const float g = 1.0f / 3.0f;
        // The coefficients are multiplied by the rounded reciprocal, not divided by a0, and the
        // two can differ in the last bit. Slot 4, which held a0, now takes a1, because a
        // normalised a0 is 1 and is not stored. The a values move down one place, so slot 7 keeps
        // its old -5.5.
        const float want[8] = {input[0] * g, input[1] * g, input[2] * g, input[3] * g,
                               input[5] * g, input[6] * g, input[7] * g, input[7]};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(bitsOf(taps[i]), bitsOf(want[i])) << "index " << i;
    }
}

// With no delay terms the array is just b0 and a0, and the filter is a plain gain: 2 * (1 / 4) =
// 0.5, exact in float, so ordinary equality is enough.
TEST(IirlInit, OrderZeroKeepsTheGainOnly) {
    ErrorRecorder rec;
    float taps[2] = {2.0f, 4.0f};
    IirTapState st = patternTapState();
    tovsIirlInit(IIR_TYPE_IN_PLACE, taps, 0, &st);
    ASSERT_TRUE(rec.empty());
    EXPECT_EQ(st.order, 0);
    EXPECT_EQ(taps[0], 0.5f);
    EXPECT_EQ(taps[1], 4.0f);  // stale, read by nobody
}

// Type 2 takes the address of the caller's pointer variable and redirects that variable to a new
// library buffer. The caller then owns the buffer and must release it with alignedFree, while its
// own array is left as it was. The orders lie on both sides of the multiples of four, where the
// padding changes.
TEST(IirlInit, LibraryCopyBuildsTheTablesAndLeavesTheCallersArray) {
    AllocGuard ag;
    for (int32_t order : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
        ErrorRecorder rec;
        const size_t n = static_cast<size_t>(order);
        std::vector<float> input(2 * n + 2);
        for (size_t i = 0; i < input.size(); ++i) input[i] = 0.37f * static_cast<float>(i + 1) - 1.1f;
        // The ramp leaves a0 at whatever value falls on index n + 1, so it is set to a plain
        // nonzero number whose reciprocal is inexact, which makes the rounding visible.
        input[n + 1] = 1.7f;  // a0
        std::vector<float> callers = input;
        float* var = callers.data();
        IirTapState st = patternTapState();
        // The count is taken just before the call, so the difference of one is the set-up's own
        // buffer and no scratch block is left behind.
        const int64_t live = alloc_testing::liveBlocks();
        tovsIirlInit(IIR_TYPE_LIBRARY_COPY, &var, order, &st);
        ASSERT_TRUE(rec.empty()) << order;
        EXPECT_EQ(alloc_testing::liveBlocks(), live + 1);
        EXPECT_EQ(callers, input) << "the caller's coefficients are only read";
        ASSERT_NE(var, callers.data());
        EXPECT_EQ(st.taps, var);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(var) % 32, 0u);
        EXPECT_EQ(st.layout, IIR_ARB_TABLES);
        EXPECT_EQ(st.iirType, IIR_TYPE_LIBRARY_COPY);
        EXPECT_EQ(st.order, order);

        const float g = 1.0f / input[n + 1];
        // a[0] stays unused, so that a[k] and b[k] both carry the index of their delay. The
        // normalised a0 is 1 and has no place in the buffer.
        std::vector<float> b(n + 1), a(n + 1);
        for (size_t k = 0; k <= n; ++k) b[k] = input[k] * g;
        for (size_t k = 1; k <= n; ++k) a[k] = input[n + 1 + k] * g;
        const float* t = var;
        const ArbOffsets off = arbOffsets(n);
        for (size_t k = 0; k <= n; ++k) EXPECT_EQ(bitsOf(t[k]), bitsOf(b[k])) << order << " b" << k;
        // a1 follows bN directly: with n = 3, b0..b3 fill slots 0 to 3 and a1..a3 fill slots 4 to
        // 6. Slot 7 is the leftover of the shift.
        for (size_t k = 1; k <= n; ++k) EXPECT_EQ(bitsOf(t[n + k]), bitsOf(a[k])) << order << " a" << k;
        EXPECT_EQ(bitsOf(t[2 * n + 1]), bitsOf(input[2 * n + 1])) << "stale aN";
        // The tables start at delay 1, so entry j holds coefficient j + 1; b0 appears only in the
        // packed part. The loop checks the n real entries of the padded blocks and says nothing
        // about the fill behind them.
        for (size_t j = 0; j < n; ++j) {
            for (size_t lane = 0; lane < 4; ++lane) {
                EXPECT_EQ(bitsOf(t[off.bBroadcast + 4 * j + lane]), bitsOf(b[j + 1])) << order << " bB" << j;
                EXPECT_EQ(bitsOf(t[off.aBroadcast + 4 * j + lane]), bitsOf(a[j + 1])) << order << " aB" << j;
            }
            EXPECT_EQ(bitsOf(t[off.bPadded + j]), bitsOf(b[j + 1])) << order << " bP" << j;
            EXPECT_EQ(bitsOf(t[off.aPadded + j]), bitsOf(a[j + 1])) << order << " aP" << j;
        }
        EXPECT_EQ(off.total % 4, 0u);
        alignedFree(var);
    }
}

// A refused a0 must not leave half a set-up behind. Negative zero counts as zero because it
// compares equal to it. For the library copy the refusal comes after the buffer is in place, so
// the buffer, the caller's variable and the record's pointer all have to be put back.
TEST(IirlInit, ZeroOrNaNLeadingDenominatorLeavesEverythingAsItWas) {
    AllocGuard ag;
    struct Case {
        int32_t iirType;
        float a0;
    } cases[] = {{IIR_TYPE_IN_PLACE, 0.0f},       {IIR_TYPE_IN_PLACE_ALT, -0.0f},  {IIR_TYPE_IN_PLACE, kNaN},
                 {IIR_TYPE_LIBRARY_COPY, 0.0f},   {IIR_TYPE_LIBRARY_COPY, -0.0f},  {IIR_TYPE_LIBRARY_COPY, kNaN}};
    for (const Case& c : cases) {
        ErrorRecorder rec;
        std::vector<float> input = {1.0f, 2.0f, 3.0f, c.a0, 0.5f, 0.25f};
        std::vector<float> taps = input;
        float* var = taps.data();
        IirTapState st = patternTapState();
        const int64_t live = alloc_testing::liveBlocks();
        // The library copy wants the address of the pointer variable, the in-place types the array
        // itself. Both travel as void*, so the compiler cannot catch a mix-up.
        void* arg = c.iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : taps.data();
        tovsIirlInit(c.iirType, arg, 2, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsIirlInit", "taps[?] equals zero", "vekiirl"));
        // The bytes are compared because NaN is unequal to itself: comparing the vectors with ==
        // would fail on an untouched NaN.
        EXPECT_EQ(std::memcmp(taps.data(), input.data(), input.size() * 4), 0) << "coefficients untouched";
        EXPECT_EQ(alloc_testing::liveBlocks(), live) << "the library buffer is released again";
        if (c.iirType == IIR_TYPE_LIBRARY_COPY) {
            EXPECT_EQ(var, taps.data()) << "the caller's variable gets its pointer back";
            EXPECT_EQ(st.taps, nullptr) << "no tap state refers to the released buffer";
        } else {
            // In place, the record already refers to the caller's array when a0 is refused. That
            // array outlives the call, so the pointer does not dangle and need not be cleared,
            // unlike the library's.
            EXPECT_EQ(st.taps, taps.data());
        }
    }
}

// The set-up must survive a failed allocation with the caller's variable still on its own array
// and st.taps null. The null is what later calls use to recognise a record that was never
// completed.
TEST(IirlInit, FailedAllocationIsReportedAndLeavesNoBlock) {
    AllocGuard ag;
    ErrorRecorder rec;
    std::vector<float> input = {1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 0.25f};
    std::vector<float> taps = input;
    float* var = taps.data();
    IirTapState st = patternTapState();
    const int64_t live = alloc_testing::liveBlocks();
    alloc_testing::failNthMalloc(1);
    tovsIirlInit(IIR_TYPE_LIBRARY_COPY, &var, 2, &st);
    EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, "tovsIirlInit",
                             "insufficiency of memory for IIR filter state", "vekiirl"));
    EXPECT_EQ(getStatus(), STATUS_OUT_OF_MEMORY);
    EXPECT_EQ(alloc_testing::liveBlocks(), live);
    EXPECT_EQ(var, taps.data());
    EXPECT_EQ(st.taps, nullptr);
    EXPECT_EQ(taps, input);
    // The failed tap state is not taken for a set-up one: filtering with it
    // reports instead of reading the caller's pointer variable as taps.
    rec.clear();
    // The delay line and blocks are valid, so the tap state is the only thing the filter can
    // object to. y starts at 0 and must stay there, which shows that no output was computed.
    float line[2] = {0, 0}, x[1] = {1}, y[1] = {0};
    IirDlyState ds{line};
    tovsbIirl(&st, &ds, x, y, 1);
    EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbIirl", "structure *tapStPtr wasn't initialized", "vekiirl"));
    EXPECT_EQ(y[0], 0.0f);
}

// Buffer sizes that a 32-bit computation would wrap into a small block: the
// allocation must be asked for the true size and fail, and the few floats
// the caller really has must not be copied past.
TEST(IirlInit, HugeOrdersAreAskedForInFullAndFailCleanly) {
    AllocGuard ag;
    // The limit is 1 MiB. A size that wrapped to a few floats would fit under it and succeed, so
    // only a request for the true size fails as the test expects.
    alloc_testing::setMaxBytes(1u << 20);
    // 2^29: 8N floats is 2^32; 0x15555555: 12N is just past 2^32; INT32_MAX: 2N+2 itself wraps.
    for (int32_t order : {0x20000000, 0x15555555, 0x3FFFFFFF, std::numeric_limits<int32_t>::max()}) {
        ErrorRecorder rec;
        // The caller really has 8 floats, far fewer than the order claims. The set-up can
        // therefore look at the coefficients only once the allocation has succeeded.
        GuardedFloats callers(8);
        callers.fill({1, 2, 3, 4, 5, 6, 7, 8});
        float* var = callers.data();
        IirTapState st = patternTapState();
        const int64_t live = alloc_testing::liveBlocks();
        tovsIirlInit(IIR_TYPE_LIBRARY_COPY, &var, order, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, "tovsIirlInit",
                                 "insufficiency of memory for IIR filter state", "vekiirl"))
            << order;
        EXPECT_EQ(alloc_testing::liveBlocks(), live);
        EXPECT_EQ(var, callers.data());
        EXPECT_TRUE(callers.guardsIntact());
    }
}

// --- biquads ---------------------------------------------------------------

TEST(IirlInitBq, PacksTheWorkedSectionAndItsRows) {
    AllocGuard ag;
    // A section is stored as b0, b1, b2, a0, a1, a2, so here b0 = 1 and a0 = 2.
    const std::vector<float> input = {1, 2, 1, 2, 0.5f, 0.25f};
    {
        ErrorRecorder rec;
        std::vector<float> taps = input;
        IirTapState st = patternTapState();
        tovsIirlInitBq(IIR_TYPE_IN_PLACE, taps.data(), 1, &st);
        ASSERT_TRUE(rec.empty());
        EXPECT_EQ(st.order, 2);
        EXPECT_EQ(st.layout, IIR_BQ_PLAIN);
        EXPECT_EQ(st.taps, taps.data());
        // The packed form is the overall gain, then a1/a0, a2/a0, b1/b0 and b2/b0 for the section:
        // 1/2 = 0.5, 0.5/2 = 0.25, 0.25/2 = 0.125, 2/1 = 2 and 1/1 = 1. Five values replace six.
        const std::vector<float> want = {0.5f, 0.25f, 0.125f, 2.0f, 1.0f, 0.25f};  // index 5 stale
        EXPECT_EQ(taps, want);
    }
    {
        ErrorRecorder rec;
        std::vector<float> taps = input;
        float* var = taps.data();
        IirTapState st = patternTapState();
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &var, 1, &st);
        ASSERT_TRUE(rec.empty());
        EXPECT_EQ(st.layout, IIR_BQ_TABLES);
        EXPECT_EQ(st.taps, var);
        EXPECT_EQ(taps, input);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(var) % 32, 0u);
        const float packed[5] = {0.5f, 0.25f, 0.125f, 2.0f, 1.0f};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(var[i], packed[i]) << i;
        // A row is a1, a2 - b2, a2, a1 - b1 of the packed values: 0.25, 0.125 - 1 = -0.875, 0.125
        // and 0.25 - 2 = -1.75. Rows start at 4Q + 4 = 8, since the five packed floats are rounded
        // up to eight.
        const float rows[4] = {0.25f, -0.875f, 0.125f, -1.75f};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(var[8 + i], rows[i]) << "bqRows " << i;
        // The second table starts at 8Q + 4 = 12, right after the rows, and holds every row value
        // twice in neighbouring slots, hence rows[i / 2].
        for (int i = 0; i < 8; ++i) EXPECT_EQ(var[12 + i], rows[i / 2]) << "bqRowPairs " << i;
        alignedFree(var);
    }
}

TEST(IirlInitBq, NormalisesEverySectionWithOneRoundingOfTheGain) {
    AllocGuard ag;
    // The second section's gain product rounds differently when the partial
    // product b0 * G is rounded to float first: one rounding is asked for.
    const std::vector<float> input = {3.0f,  0.3f, -0.7f,  5.0f, 1.1f,  0.13f,  //
                                      75.0f, 9.0f, 11.0f, 63.0f, -7.0f, 2.5f,   //
                                      -0.6f, 0.9f, 0.45f, 1.25f, 0.2f, -0.35f};
    const int q = 3;
    // Each section packs into four floats, and one gain in front serves the whole cascade: 4 * 3 +
    // 1 = 13 values.
    std::vector<float> want(4 * q + 1);
    float gain = 1.0f;
    for (int k = 0; k < q; ++k) {
        const float* s = &input[6 * static_cast<size_t>(k)];
        const float gb = 1.0f / s[0], ga = 1.0f / s[3];
        // The product runs in double and is rounded to float once per section, and that rounded
        // gain enters the next section. The numerators are divided by their own b0 below, so b0
        // has to be carried here along with 1/a0.
        gain = static_cast<float>(static_cast<double>(gain) * s[0] * ga);
        want[4 * k + 1] = s[4] * ga;
        want[4 * k + 2] = s[5] * ga;
        want[4 * k + 3] = s[1] * gb;
        want[4 * k + 4] = s[2] * gb;
    }
    want[0] = gain;
    {
        // volatile forces every intermediate to be stored as a float; otherwise the compiler could
        // keep extra precision and hide the second rounding. The values follow the gain through
        // sections one and two: b0 = 3 and a0 = 5, then 75 and 63.
        volatile float partial = 1.0f * (3.0f * (1.0f / 5.0f));
        volatile float twoRoundings = partial * 75.0f;
        volatile float g1 = twoRoundings * (1.0f / 63.0f);
        const float oneRounding = static_cast<float>(static_cast<double>(partial) * 75.0 * (1.0f / 63.0f));
        // This guards the test itself: if the input is changed so that both ways round alike, the
        // comparison below would no longer prove anything.
        ASSERT_NE(bitsOf(g1), bitsOf(oneRounding)) << "the case must tell the two apart";
    }
    for (int32_t iirType : {IIR_TYPE_IN_PLACE_ALT, IIR_TYPE_LIBRARY_COPY}) {
        ErrorRecorder rec;
        std::vector<float> taps = input;
        float* var = taps.data();
        IirTapState st = patternTapState();
        tovsIirlInitBq(iirType, iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : taps.data(), q, &st);
        ASSERT_TRUE(rec.empty());
        EXPECT_EQ(st.order, 2 * q);
        const float* t = iirType == IIR_TYPE_LIBRARY_COPY ? var : taps.data();
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(bitsOf(t[i]), bitsOf(want[i])) << iirType << " @" << i;
        if (iirType == IIR_TYPE_LIBRARY_COPY) {
            // For q = 3 the rows start at 16 and the pairs at 28. Each section takes 4 floats in
            // the first table and 8 in the second.
            const size_t rows = 4 * q + 4, pairs = 8 * q + 4;
            for (int k = 0; k < q; ++k) {
                const float a1 = want[4 * k + 1], a2 = want[4 * k + 2], b1 = want[4 * k + 3], b2 = want[4 * k + 4];
                // The differences are taken from the already rounded, normalised values, so they
                // must be formed after the normalisation to match bit for bit.
                const float row[4] = {a1, a2 - b2, a2, a1 - b1};
                for (int l = 0; l < 4; ++l) {
                    EXPECT_EQ(bitsOf(t[rows + 4 * k + l]), bitsOf(row[l])) << k << "/" << l;
                    EXPECT_EQ(bitsOf(t[pairs + 8 * k + 2 * l]), bitsOf(row[l])) << k << "/" << l;
                    EXPECT_EQ(bitsOf(t[pairs + 8 * k + 2 * l + 1]), bitsOf(row[l])) << k << "/" << l;
                }
            }
            EXPECT_EQ(taps, input);
            alignedFree(var);
        }
    }
}

// In place there is no copy to go back to: sections are packed front to back, and a bad b0 or a0
// stops the work at its section. The array is then partly packed and cannot be handed to the
// set-up again as it is.
TEST(IirlInitBq, ZeroLeadingInALaterSectionLeavesTheEarlierOnesPacked) {
    AllocGuard ag;
    const std::vector<float> input = {2, 4, 6, 8, 2, 1,   //
                                      0, 1, 1, 1, 1, 1,   // b0 = 0
                                      1, 1, 1, 1, 1, 1};
    for (int32_t iirType : {IIR_TYPE_IN_PLACE, IIR_TYPE_IN_PLACE_ALT}) {
        ErrorRecorder rec;
        std::vector<float> taps = input;
        IirTapState st = patternTapState();
        tovsIirlInitBq(iirType, taps.data(), 3, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "taps[?] equals zero", "vekiirl"));
        // Slot 0 keeps the original b0 of 2, not a gain of 0.25, because the gain is stored only
        // after all sections have passed. From slot 5 on, the array is as it came in.
        std::vector<float> want = input;
        want[1] = 0.25f;  // a1 / a0
        want[2] = 0.125f;
        want[3] = 2.0f;  // b1 / b0
        want[4] = 3.0f;
        EXPECT_EQ(taps, want);
    }
    // Every unusable leading value, b0 or a0, in any section.
    struct Case {
        size_t index;
        float value;
    } cases[] = {{0, 0.0f}, {3, -0.0f}, {6, kNaN}, {9, 0.0f}, {12, -0.0f}, {15, kNaN}};
    for (const Case& c : cases) {
        ErrorRecorder rec;
        std::vector<float> bad = input;
        // This repairs the zero b0 of the second section first, so the value set on the next line
        // is the only unusable one. Indices 0, 6 and 12 are the b0 of the three sections, and 3, 9
        // and 15 their a0.
        bad[6] = 1.0f;
        bad[c.index] = c.value;
        std::vector<float> taps = bad;
        float* var = taps.data();
        IirTapState st = patternTapState();
        const int64_t live = alloc_testing::liveBlocks();
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &var, 3, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "taps[?] equals zero", "vekiirl"))
            << c.index;
        EXPECT_EQ(alloc_testing::liveBlocks(), live) << c.index;
        EXPECT_EQ(var, taps.data());
        // With a library copy the packing happens in the buffer, so even a failure in the last
        // section leaves the caller's array whole.
        EXPECT_EQ(std::memcmp(taps.data(), bad.data(), bad.size() * 4), 0);
    }
}

TEST(IirlInitBq, FailedAllocationAndHugeSectionCounts) {
    AllocGuard ag;
    {
        ErrorRecorder rec;
        std::vector<float> taps = {1, 2, 1, 2, 0.5f, 0.25f};
        float* var = taps.data();
        IirTapState st = patternTapState();
        alloc_testing::failNthMalloc(1);
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &var, 1, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, "tovsIirlInitBq",
                                 "insufficiency of memory for IIR filter state", "vekiirl"));
        EXPECT_EQ(alloc_testing::liveBlocks(), 0);
        EXPECT_EQ(var, taps.data());
        EXPECT_EQ(st.taps, nullptr);
    }
    alloc_testing::reset();
    alloc_testing::setMaxBytes(1u << 20);
    // 2^28: 16Q is 2^32, so a 32-bit size would be 4 floats; 0x2AAAAAAB: 6Q
    // wraps too; 0x3FFFFFFF, the largest count whose order 2Q fits.
    for (int32_t q : {0x10000000, 0x2AAAAAAB, 0x3FFFFFFF}) {
        ErrorRecorder rec;
        GuardedFloats callers(6);
        callers.fill({1, 2, 1, 2, 0.5f, 0.25f});
        float* var = callers.data();
        IirTapState st = patternTapState();
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &var, q, &st);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, "tovsIirlInitBq",
                                 "insufficiency of memory for IIR filter state", "vekiirl"))
            << q;
        EXPECT_EQ(alloc_testing::liveBlocks(), 0);
        EXPECT_TRUE(callers.guardsIntact());
    }
}

// 23 floats in pieces of 5 make four full pieces and a last one of 3. The target has 25 slots, so
// a last piece wrongly copied at full length would overwrite the -1 in slot 23.
TEST(IirlSetup, CopiesLongArraysInPiecesWithoutLosingAFloat) {
    ErrorRecorder rec;
    std::vector<float> src(23), dst(25, -1.0f);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i) + 0.5f;
    iir::copyFloatsInPieces(src.data(), dst.data(), 23, 5);
    EXPECT_TRUE(rec.empty());
    for (size_t i = 0; i < 23; ++i) EXPECT_EQ(dst[i], src[i]) << i;
    EXPECT_EQ(dst[23], -1.0f);
}

// --- argument checks --------------------------------------------------------

struct InitCheckCase {
    // The flags choose which arguments are passed as null. contexts lists the expected reports in
    // order and must not be empty, since the failure message prints its first entry.
    bool nullState;
    bool nullTaps;
    int32_t count;  // order or numQuads
    int32_t iirType;
    bool nullInner;  // *taps null (iirType 2)
    std::vector<const char*> contexts;
};

// One driver serves both set-up functions, whose checks differ only in the function name and the
// rule for the count. All failing checks are expected to report, not just the first, and neither
// record, array, variable nor heap may change.
void runInitChecks(bool biquad, const std::vector<InitCheckCase>& cases) {
    const char* name = biquad ? "tovsIirlInitBq" : "tovsIirlInit";
    for (const InitCheckCase& c : cases) {
        AllocGuard ag;
        ErrorRecorder rec;
        std::vector<float> coeffs = {1, 2, 1, 2, 0.5f, 0.25f};
        const std::vector<float> before = coeffs;
        float* var = c.nullInner ? nullptr : coeffs.data();
        // Any type other than the library copy, out-of-range ones included, gets the plain array,
        // so the range check is the only one that such a case trips.
        void* taps = c.nullTaps ? nullptr : c.iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs.data();
        IirTapState st = patternTapState();
        const IirTapState stBefore = st;
        // This counts allocation calls rather than live blocks, so a buffer that was allocated and
        // freed again would show up too.
        const uint64_t calls = alloc_testing::mallocCalls();
        if (biquad)
            tovsIirlInitBq(c.iirType, taps, c.count, c.nullState ? nullptr : &st);
        else
            tovsIirlInit(c.iirType, taps, c.count, c.nullState ? nullptr : &st);
        ASSERT_EQ(rec.reports().size(), c.contexts.size()) << name << " case " << c.contexts[0];
        for (size_t i = 0; i < c.contexts.size(); ++i)
            EXPECT_TRUE(reportIs(rec, i, STATUS_BAD_ARGUMENT, name, c.contexts[i], "vekiirl"));
        EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT);
        EXPECT_TRUE(sameBytes(st, stBefore)) << "a failed check writes nothing";
        EXPECT_EQ(coeffs, before);
        EXPECT_EQ(var, c.nullInner ? nullptr : coeffs.data());
        EXPECT_EQ(alloc_testing::mallocCalls(), calls) << "nothing is allocated";
        EXPECT_EQ(alloc_testing::liveBlocks(), 0);
    }
}

// The checks are independent, so several wrong arguments give several reports in a fixed order.
// The one exception is *taps, which is examined only for type 2 and only when taps itself is not
// null.
TEST(IirlInit, ChecksItsArgumentsInOrderAndWritesNothingOnFailure) {
    runInitChecks(false, {
        {true, false, 2, 0, false, {"tapStPtr==0"}},
        {false, true, 2, 0, false, {"taps==0"}},
        {false, false, -1, 1, false, {"Order < 0"}},
        {false, false, std::numeric_limits<int32_t>::min(), 0, false, {"Order < 0"}},
        {false, false, 2, 2, true, {"*((float**)taps)==0"}},
        {false, true, 2, 2, true, {"taps==0"}},  // *taps cannot be read
        {false, false, 2, 3, false, {"iirType out of range"}},
        {false, false, 2, -1, false, {"iirType out of range"}},
        {true, true, -5, 7, false, {"tapStPtr==0", "taps==0", "Order < 0", "iirType out of range"}},
        {true, false, -1, 2, true, {"tapStPtr==0", "Order < 0", "*((float**)taps)==0"}},
    });
}

TEST(IirlInitBq, ChecksItsArgumentsInOrderAndWritesNothingOnFailure) {
    runInitChecks(true, {
        {true, false, 1, 0, false, {"tapStPtr==0"}},
        {false, true, 1, 0, false, {"taps==0"}},
        {false, false, 0, 1, false, {"NumQuads <= 0"}},
        {false, false, -3, 0, false, {"NumQuads <= 0"}},
        {false, false, 1, 2, true, {"*((float**)taps)==0"}},
        {false, false, 1, 3, false, {"iirType out of range"}},
        {false, false, 1, -1, false, {"iirType out of range"}},
        {true, true, 0, 9, false, {"tapStPtr==0", "taps==0", "NumQuads <= 0", "iirType out of range"}},
        // 2 * numQuads is the record's 32-bit order: from 2^30 on it would wrap.
        {false, false, 1 << 30, 1, false, {"NumQuads > 1073741823"}},
        {false, false, INT32_MAX, 2, false, {"NumQuads > 1073741823"}},
        {true, false, INT32_MAX, 3, false, {"tapStPtr==0", "NumQuads > 1073741823", "iirType out of range"}},
    });
}

TEST(IirlInit, DoesNothingWhileAnEarlierFailureIsStored) {
    // The fronts read the stored status after their checks: a failure left by
    // an earlier call under a returning handler stops the set-up.
    ErrorRecorder rec;
    setStatus(STATUS_BAD_ARGUMENT);
    // Order 0 would turn the 2 into 0.5, so an unchanged 2 shows that the call stopped. The array
    // has two floats where one section takes six, so the biquad call must return before it reads
    // any coefficient.
    std::vector<float> taps = {2, 4};
    IirTapState st = patternTapState();
    const IirTapState before = st;
    tovsIirlInit(IIR_TYPE_IN_PLACE, taps.data(), 0, &st);
    tovsIirlInitBq(IIR_TYPE_IN_PLACE, taps.data(), 1, &st);
    EXPECT_TRUE(rec.empty());
    EXPECT_TRUE(sameBytes(st, before));
    EXPECT_EQ(taps[0], 2.0f);
}

// --- delay line ---------------------------------------------------------------

TEST(IirlInitDlyl, AttachesAndClearsExactlyOrderFloats) {
    // floats is the expected order: 2 per section for biquads, the count itself otherwise.
    struct Case {
        bool biquad;
        int32_t count;
        int32_t floats;
    } cases[] = {{true, 3, 6}, {true, 1, 2}, {false, 5, 5}, {false, 1, 1}};
    for (const Case& c : cases) {
        ErrorRecorder rec;
        // With all coefficients 1, every b0 and a0 is usable, so the set-up cannot fail. 24 floats
        // cover the largest case, three sections with 18.
        std::vector<float> taps(24, 1.0f);
        IirTapState st;
        if (c.biquad)
            tovsIirlInitBq(IIR_TYPE_IN_PLACE, taps.data(), c.count, &st);
        else
            tovsIirlInit(IIR_TYPE_IN_PLACE, taps.data(), c.count, &st);
        ASSERT_TRUE(rec.empty());
        // The line gets one float more than the order, filled with 9, so clearing a single float
        // too many shows up inside the array.
        GuardedFloats dl(static_cast<size_t>(c.floats) + 1);
        dl.fill(std::vector<float>(dl.size(), 9.0f));
        IirDlyState ds;
        ds.dlyl = nullptr;
        tovsIirlInitDlyl(&st, dl.data(), &ds);
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(ds.dlyl, dl.data());
        // Comparing bits demands positive zero; a negative zero would pass an ordinary comparison
        // with 0.
        for (int32_t i = 0; i < c.floats; ++i) EXPECT_EQ(bitsOf(dl[static_cast<size_t>(i)]), 0u) << i;
        EXPECT_EQ(dl[static_cast<size_t>(c.floats)], 9.0f) << "one past the line is not the filter's";
        EXPECT_TRUE(dl.guardsIntact());
    }
}

TEST(IirlInitDlyl, OrderZeroTakesANullLine) {
    ErrorRecorder rec;
    float taps[2] = {2, 4};
    IirTapState st;
    tovsIirlInit(IIR_TYPE_IN_PLACE, taps, 0, &st);
    IirDlyState ds;
    // The pattern makes the pointer non-null beforehand, so the null found afterwards was really
    // stored by the call.
    std::memset(&ds, 0xA5, sizeof ds);
    tovsIirlInitDlyl(&st, nullptr, &ds);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(ds.dlyl, nullptr);
}

// The layout must be one of 0 to 3 and the taps pointer must be set; the two checks share one text
// but report separately. With a null tap state neither can be judged, and the null line goes
// unreported too, because whether it is allowed depends on the order in that record.
TEST(IirlInitDlyl, ChecksInOrderAndWritesNothingOnFailure) {
    float taps[6] = {1, 2, 1, 2, 0.5f, 0.25f};
    struct Case {
        bool nullTapSt, nullDlySt, nullTaps;
        int32_t layout;
        int32_t order;
        bool nullLine;
        std::vector<const char*> contexts;
    } cases[] = {
        {true, false, false, 2, 2, false, {"tapStPtr==0"}},
        {false, true, false, 2, 2, false, {"dlyStPtr==0"}},
        {true, true, true, 9, 2, true, {"tapStPtr==0", "dlyStPtr==0"}},  // the record is not read
        {false, false, true, 2, 2, false, {"structure *tapStPtr wasn't initialized"}},
        {false, false, false, 4, 2, false, {"structure *tapStPtr wasn't initialized"}},
        {false, false, false, -1, 2, false, {"structure *tapStPtr wasn't initialized"}},
        {false, false, true, 4, 2, false,
         {"structure *tapStPtr wasn't initialized", "structure *tapStPtr wasn't initialized"}},
        {false, false, false, 0, 3, true, {"dlyl==0"}},
        {false, false, true, 0, 3, true, {"structure *tapStPtr wasn't initialized", "dlyl==0"}},
    };
    for (const Case& c : cases) {
        ErrorRecorder rec;
        // The record is built by hand, in the order order, taps, iirType, layout, because the
        // set-up functions would not produce these broken states.
        IirTapState st{c.order, c.nullTaps ? nullptr : taps, 0, c.layout};
        IirDlyState ds;
        std::memset(&ds, 0xA5, sizeof ds);
        const IirDlyState dsBefore = ds;
        GuardedFloats dl(4);
        dl.fill({7, 7, 7, 7});
        tovsIirlInitDlyl(c.nullTapSt ? nullptr : &st, c.nullLine ? nullptr : dl.data(), c.nullDlySt ? nullptr : &ds);
        ASSERT_EQ(rec.reports().size(), c.contexts.size()) << c.contexts[0];
        for (size_t i = 0; i < c.contexts.size(); ++i)
            EXPECT_TRUE(reportIs(rec, i, STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", c.contexts[i], "toviirl"));
        // The two reports can carry the same text, so only the line number shows that both checks
        // fired rather than one firing twice.
        if (c.contexts.size() == 2 && rec.reports().size() == 2) {
            EXPECT_NE(rec.reports()[0].line, rec.reports()[1].line) << "each check has its own line";
        }
        EXPECT_EQ(std::memcmp(&ds, &dsBefore, sizeof ds), 0);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(dl[i], 7.0f);
    }
}

}  // namespace
}  // namespace velkor
