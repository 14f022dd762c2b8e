// The IIR filter object, real and complex data: the fields an initialiser
// leaves, the state table (never initialised / initialised / freed), every
// check of the initialisers, filters and tovIirFree with its report, the
// back-traces after an inner failure, and the blocks after failed or
// injected allocations and huge sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "iir/vekiirl_tables.h"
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

using InitFn = void (*)(int32_t, const float*, int32_t, IirState*);
using FilterFn = void (*)(IirState*, const float*, float*, int32_t);

// One of the four initialisers, with what it needs to be driven alike.
struct Initialiser {
    const char* name;
    // The first argument is the filter type and the third is the order or the number of sections,
    // depending on `biquad`; the record comes last.
    InitFn init;
    bool biquad;
    // Decides how floats are counted: a complex sample is two floats, and the delay line then
    // holds two floats per order, not one.
    bool complexData;
    const char* setUpName;  // the low-level set-up it calls
    FilterFn filter;
    const char* filterName;
    // Named in the first of two reports when a block argument is bad; `filterName` then appears in
    // the back-trace.
    const char* lowFilterName;
};

// The real and complex rows of a form name the same set-up, because the coefficients are real
// floats in one layout for both. They differ in the filter that runs on the object and in the size
// of the delay line.
const Initialiser kInitialisers[] = {
    {"tovsIirInit", tovsIirInit, false, false, "tovsIirlInit", tovsbIir, "tovsbIir", "tovsbIirl"},
    {"tovsIirInitBq", tovsIirInitBq, true, false, "tovsIirlInitBq", tovsbIir, "tovsbIir", "tovsbIirl"},
    {"tovcsIirInit", tovcsIirInit, false, true, "tovsIirlInit", tovcsbIir, "tovcsbIir", "tovcsbIirl"},
    {"tovcsIirInitBq", tovcsIirInitBq, true, true, "tovsIirlInitBq", tovcsbIir, "tovcsbIir", "tovcsbIirl"},
};

// Expected from the initialiser itself when the delay line fails and from the low-level set-up
// when the coefficient buffer fails. The text is the same, so the tests tell the two apart by
// function name and module.
constexpr const char* kNoMemory = "insufficiency of memory for IIR filter state";
// One text covers a record never initialised, one already freed and one whose set-up failed.
constexpr const char* kNotInitialised = "IIR filter wasn't initialized";
constexpr const char* kAlready = "IIR filter state structure is already initialized! Use tovIirFree to free it";

// Valid coefficients for `size` (order or sections) of the form.
std::vector<float> coefficientsFor(const Initialiser& op, int32_t size) {
    // Each section is six floats, b0 b1 b2 a0 a1 a2, so section k has its b0 at 6k and its a0 at
    // 6k + 3. Tests that spoil a single coefficient rely on these positions.
    if (op.biquad) {
        std::vector<float> c;
        for (int32_t k = 0; k < size; ++k)
            for (float x : {1.0f, 0.5f, 0.25f, 2.0f, -0.5f, 0.125f}) c.push_back(x);
        return c;
    }
    // The N + 1 numerator values come first, then the N + 1 denominator values. For order 2 this
    // gives {1, 0, 0, 2, -0.5, 0}, with a0 at index 3.
    std::vector<float> c(2 * static_cast<size_t>(size) + 2, 0.0f);
    c[0] = 1.0f;
    c[size + 1] = 2.0f;
    // Order 0 has just b0 and a0; a1 would lie one past the end of the two-float array.
    if (size > 0) c[size + 2] = -0.5f;
    return c;
}

// Compares the pointers in the records as addresses, not the blocks behind them. A test that cares
// about the contents of the delay line has to compare those separately.
bool sameBytes(const IirState& a, const IirState& b) { return std::memcmp(&a, &b, sizeof(IirState)) == 0; }

// Clearing with memset gives the padding bytes a known value too, which matters because
// `sameBytes` compares the whole record. The mark is set last, since it is what the object's
// operations go by.
IirState recordWithMark(int32_t mark) {
    IirState s;
    std::memset(&s, 0, sizeof s);
    s.mark = mark;
    return s;
}

// ---- fields after a successful initialisation --------------------------------

TEST(IirObject, OrderTwoObjectHoldsItsFieldsAndReleasesThem) {
    AllocGuard guard;
    const int64_t liveBefore = alloc_testing::liveBlocks();
    // These are the two filter types an initialiser accepts. The type is expected back in the
    // record, and the same outputs are expected for both.
    for (int32_t type : {0, 1}) {
        const std::vector<float> tapVals = {1, 2, 1, 4, 1, 0.5f};  // (1 + 2z^-1 + z^-2) / (4 + z^-1 + 0.5z^-2)
        const std::vector<float> copy = tapVals;
        IirState s = recordWithMark(0);
        ErrorRecorder rec;
        tovsIirInit(type, tapVals.data(), 2, &s);
        ASSERT_TRUE(rec.empty());
        EXPECT_EQ(s.mark, IIR_INIT_MARK);
        EXPECT_EQ(s.tapState.order, 2);
        EXPECT_EQ(s.tapState.layout, IIR_ARB_TABLES);
        EXPECT_EQ(s.tapState.iirType, type);
        ASSERT_NE(s.tapState.taps, nullptr);
        // The object works on a buffer of its own, so its taps must not point into the caller's
        // array.
        EXPECT_NE(s.tapState.taps, tapVals.data());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.tapState.taps) % 32, 0u);
        // The stored taps are divided by a0 and a0 itself is not kept: b0, b1 and b2 take indices
        // 0 to 2 and a1 moves up to index 3. Dividing by 4 is exact in binary, so the values can
        // be compared for equality.
        EXPECT_EQ(s.tapState.taps[0], 0.25f);  // b0 / a0
        EXPECT_EQ(s.tapState.taps[3], 0.25f);  // a1 / a0
        ASSERT_NE(s.dlyState.dlyl, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s.dlyState.dlyl) % 32, 0u);
        // The bits are compared because -0 would pass an ordinary comparison with zero.
        EXPECT_EQ(bitsOf(s.dlyState.dlyl[0]), 0u);
        EXPECT_EQ(bitsOf(s.dlyState.dlyl[1]), 0u);
        EXPECT_EQ(s.reserved, 0);
        // An object owns exactly two blocks, the delay line and the coefficient buffer. The other
        // tests count on the same number.
        EXPECT_EQ(alloc_testing::liveBlocks(), liveBefore + 2);
        EXPECT_EQ(tapVals, copy);  // the caller's coefficients are only read

        // It filters: y[n] = (x[n] + 2x[n-1] + x[n-2] - y[n-1] - 0.5y[n-2]) / 4.
        const float in[4] = {1, 0, 0, 0};
        float out[4];
        tovsbIir(&s, in, out, 4);
        // The recurrence is run in double as the reference. For the impulse it gives 0.25, (2 -
        // 0.25) / 4 = 0.4375, (1 - 0.4375 - 0.125) / 4 = 0.109375 and then -0.08203125.
        double y[4];
        for (int n = 0; n < 4; ++n) {
            // Samples before the start count as zero, which matches the cleared delay line of a
            // new object.
            const double xn = in[n], x1 = n >= 1 ? in[n - 1] : 0, x2 = n >= 2 ? in[n - 2] : 0;
            const double y1 = n >= 1 ? y[n - 1] : 0, y2 = n >= 2 ? y[n - 2] : 0;
            y[n] = (xn + 2 * x1 + x2 - y1 - 0.5 * y2) / 4;
            EXPECT_NEAR(out[n], y[n], 1e-7) << n;
        }

        tovIirFree(&s);
        // Has to be checked before the second free, which adds a report of its own.
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(s.mark, 0);
        EXPECT_EQ(alloc_testing::liveBlocks(), liveBefore);
        // The first free cleared the mark, so this one must be refused with a report and not
        // release the blocks again.
        tovIirFree(&s);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovIirFree", kNotInitialised, "toviirh"));
    }
}

TEST(IirObject, EveryInitialiserLeavesItsDocumentedFields) {
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        for (int32_t size : {0, 1, 3, 6}) {
            // Zero sections is an error for the biquad initialisers, while order 0 is valid for
            // the others.
            if (op.biquad && size == 0) continue;
            const std::vector<float> tapVals = coefficientsFor(op, size);
            // A section is of second order, so three sections make order 6.
            const int32_t order = op.biquad ? 2 * size : size;
            // A mark of 5 is neither zero nor the initialised mark; such a record still counts as
            // not initialised and is accepted.
            IirState s = recordWithMark(5);
            s.reserved = 0x1234567;
            const int64_t live = alloc_testing::liveBlocks();
            ErrorRecorder rec;
            op.init(1, tapVals.data(), size, &s);
            ASSERT_TRUE(rec.empty()) << op.name;
            EXPECT_EQ(s.mark, IIR_INIT_MARK);
            EXPECT_EQ(s.tapState.order, order) << op.name;
            EXPECT_EQ(s.tapState.layout, op.biquad ? IIR_BQ_TABLES : IIR_ARB_TABLES) << op.name;
            EXPECT_EQ(s.tapState.iirType, 1);
            EXPECT_EQ(s.reserved, 0x1234567) << op.name;  // never written
            EXPECT_EQ(alloc_testing::liveBlocks(), live + 2);
            // Holds for order 0 as well, where the loop below has nothing to look at.
            ASSERT_NE(s.dlyState.dlyl, nullptr);
            // Real data: `order` floats; complex data: `order` complex values.
            const int32_t floats = op.complexData ? 2 * order : order;
            for (int32_t i = 0; i < floats; ++i) EXPECT_EQ(bitsOf(s.dlyState.dlyl[i]), 0u) << op.name << " @" << i;
            tovIirFree(&s);
            EXPECT_TRUE(rec.empty());
            EXPECT_EQ(alloc_testing::liveBlocks(), live);
        }
    }
}

// Divided by a0 = 2 the section is b = 0.5, 1, 0.5 and a = 0.25, 0.125. The impulse gives 0.5,
// then 1 - 0.25 * 0.5 = 0.875, then 0.5 - 0.25 * 0.875 - 0.125 * 0.5 = 0.21875. All of these are
// exact in float, hence the comparisons for equality.
TEST(IirObject, OneBiquadObjectGivesTheWorkedOutputs) {
    const float tapVals[6] = {1, 2, 1, 2, 0.5f, 0.25f};
    IirState s = recordWithMark(0);
    tovsIirInitBq(0, tapVals, 1, &s);
    const float in[3] = {1, 0, 0};
    float out[3];
    tovsbIir(&s, in, out, 3);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.875f);
    EXPECT_EQ(out[2], 0.21875f);
    tovIirFree(&s);
}

TEST(IirObject, OrderZeroObjectIsTheGainWithAnEmptyDelayLine) {
    for (const Initialiser& op : kInitialisers) {
        if (op.biquad) continue;
        // With order 0 the array is just b0 and a0, so the filter is a gain of 3 / 4 and an input
        // of -2 gives -1.5.
        const float tapVals[2] = {3, 4};
        IirState s = recordWithMark(0);
        ErrorRecorder rec;
        op.init(0, tapVals, 0, &s);
        ASSERT_TRUE(rec.empty());
        EXPECT_NE(s.dlyState.dlyl, nullptr);  // a block of no floats
        const float in[6] = {1, -2, 3, 0.5f, 8, -1};
        float out[6];
        // Both counts cover the same six floats. A real gain scales real and imaginary parts
        // alike, so one expected value per float serves both kinds of data.
        const int32_t samples = op.complexData ? 3 : 6;
        op.filter(&s, in, out, samples);
        // The gain is written as b0 times the reciprocal of a0, the form in which the result is
        // expected. With a0 = 4 the reciprocal is exact.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], in[i] * (3.0f * (1.0f / 4.0f))) << op.name << " @" << i;
        tovIirFree(&s);
        EXPECT_TRUE(rec.empty());
    }
}

TEST(IirObject, EmptyBlockWritesNothing) {
    for (const Initialiser& op : kInitialisers) {
        const std::vector<float> tapVals = coefficientsFor(op, 2);
        IirState s = recordWithMark(0);
        op.init(0, tapVals.data(), 2, &s);
        const float in[4] = {1, 2, 3, 4};
        float first[4];
        // Runs a block first so that the delay line has some history. On a new, all-zero line the
        // comparison below could not tell an untouched line from one that was cleared again.
        op.filter(&s, in, first, op.complexData ? 2 : 4);
        // The length comes from the order in the record, because size 2 means order 2 in one form
        // and order 4 in the biquad form.
        const int32_t floats = op.complexData ? 2 * s.tapState.order : s.tapState.order;
        const std::vector<float> before(s.dlyState.dlyl, s.dlyState.dlyl + floats);
        GuardedFloats out(4);
        ErrorRecorder rec;
        op.filter(&s, in, out.data(), 0);
        EXPECT_TRUE(rec.empty()) << op.name;
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(out.untouched(i)) << op.name;
        EXPECT_EQ(std::vector<float>(s.dlyState.dlyl, s.dlyState.dlyl + floats), before) << op.name;
        tovIirFree(&s);
    }
}

// ---- the state table -------------------------------------------------------------

TEST(IirObject, StateTableDecidesEveryOperation) {
    // Of the five starts only `Initialised` is a live object. The other four must behave alike:
    // initialising succeeds, while filtering and freeing are refused.
    enum class Start { NeverInitialised, NeverInitialisedGarbage, Initialised, Freed, FailedSetUp };
    const Start starts[] = {Start::NeverInitialised, Start::NeverInitialisedGarbage, Start::Initialised,
                            Start::Freed, Start::FailedSetUp};
    enum class Call { Init, Filter, Free };
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        const std::vector<float> good = coefficientsFor(op, 2);
        std::vector<float> bad = good;
        bad[3] = 0.0f;  // a0: of order 2 at index 3, of section 0 at index 3
        for (Start start : starts) {
            for (Call call : {Call::Init, Call::Filter, Call::Free}) {
                IirState s = recordWithMark(start == Start::NeverInitialisedGarbage ? -7 : 0);
                {
                    // This recorder lives in its own block and takes the reports of the failed
                    // set-up, so that `rec` below holds only what the call under test reports.
                    ErrorRecorder setup;
                    if (start == Start::Initialised || start == Start::Freed) op.init(0, good.data(), 2, &s);
                    if (start == Start::Freed) tovIirFree(&s);
                    if (start == Start::FailedSetUp) op.init(0, bad.data(), 2, &s);
                }
                const bool live = start == Start::Initialised;
                const int64_t blocks = alloc_testing::liveBlocks();
                const IirState before = s;
                // Four floats are enough for the two samples filtered below, whether real or
                // complex.
                const float in[4] = {1, 0, 0, 0};
                // The value 7 marks output that was not written. A real run cannot produce it in
                // the first float: b0 / a0 is 0.5, so the impulse gives 0.5, or 0.25 through two
                // sections.
                float out[4] = {7, 7, 7, 7};
                ErrorRecorder rec;
                const std::string what = std::string(op.name) + " start " + std::to_string(int(start)) + " call " +
                                         std::to_string(int(call));
                switch (call) {
                    case Call::Init:
                        // Asks for type 1 where the live object was made with type 0, so an
                        // initialiser that overwrote the record would show up in the byte
                        // comparison.
                        op.init(1, good.data(), 2, &s);
                        if (live) {
                            EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, op.name, kAlready, "vekiirh")) << what;
                            EXPECT_TRUE(sameBytes(s, before)) << what;
                            EXPECT_EQ(alloc_testing::liveBlocks(), blocks) << what;
                        } else {
                            EXPECT_TRUE(rec.empty()) << what;
                            EXPECT_EQ(s.mark, IIR_INIT_MARK) << what;
                            EXPECT_EQ(alloc_testing::liveBlocks(), blocks + 2) << what;
                        }
                        break;
                    case Call::Filter:
                        op.filter(&s, in, out, 2);
                        if (live) {
                            EXPECT_TRUE(rec.empty()) << what;
                            EXPECT_NE(out[0], 7.0f) << what;
                        } else {
                            EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, op.filterName, kNotInitialised, "toviirh")) << what;
                            EXPECT_EQ(out[0], 7.0f) << what;
                            EXPECT_TRUE(sameBytes(s, before)) << what;
                        }
                        break;
                    case Call::Free:
                        tovIirFree(&s);
                        if (live) {
                            EXPECT_TRUE(rec.empty()) << what;
                            EXPECT_EQ(s.mark, 0) << what;
                            EXPECT_EQ(alloc_testing::liveBlocks(), blocks - 2) << what;
                        } else {
                            EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovIirFree", kNotInitialised, "toviirh")) << what;
                            EXPECT_TRUE(sameBytes(s, before)) << what;
                        }
                        break;
                }
                // Cleans up whatever is still live: an object this call made, or one that outlived
                // a refused initialisation or a filter run. Testing the mark avoids a second free
                // after `Call::Free`.
                if (s.mark == IIR_INIT_MARK) tovIirFree(&s);
            }
        }
        // An absolute count, not a difference, so it also needs that no block was live when the
        // test began.
        EXPECT_EQ(alloc_testing::liveBlocks(), 0) << op.name;
    }
}

// ---- checks ------------------------------------------------------------------------

TEST(IirObject, InitialiserChecksReportAndLeaveEverythingAlone) {
    struct Case {
        const char* what;
        bool nullState, nullTaps;
        int32_t size;  // order or numQuads
        int32_t iirType;
        // The record carries the initialised mark but has no blocks behind it, so it must not be
        // passed to tovIirFree.
        bool alreadyMarked;
        const char* context;  // null: the size text of the form
    };
    // Rows with several bad arguments fix the order of the checks: record pointer, coefficient
    // pointer, size, filter type, then the mark. For instance, size -1 with type 2 on a marked
    // record must report the size alone.
    const Case cases[] = {
        {"statePtr", true, false, 2, 0, false, "statePtr==0"},
        {"statePtr first", true, true, -1, 5, false, "statePtr==0"},
        {"tapVals", false, true, 2, 0, false, "tapVals==0"},
        {"tapVals before size", false, true, -1, 9, true, "tapVals==0"},
        {"size -1", false, false, -1, 0, false, nullptr},
        {"size before iirType", false, false, -1, 2, true, nullptr},
        {"iirType 2", false, false, 2, 2, false, "iirType is out of range"},
        {"iirType -1", false, false, 2, -1, false, "iirType is out of range"},
        {"iirType 3", false, false, 2, 3, true, "iirType is out of range"},
        {"already initialised", false, false, 2, 0, true, kAlready},
    };
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        for (const Case& c : cases) {
            std::vector<float> tapVals = coefficientsFor(op, 2);
            const std::vector<float> valuesBefore = tapVals;
            const float* tapArg = c.nullTaps ? nullptr : tapVals.data();
            IirState s = recordWithMark(c.alreadyMarked ? IIR_INIT_MARK : 0);
            s.tapState.order = 99;  // a record's fields are left as they are
            const IirState before = s;
            const int64_t blocks = alloc_testing::liveBlocks();
            ErrorRecorder rec;
            op.init(c.iirType, tapArg, c.size, c.nullState ? nullptr : &s);
            // The size rows leave the text open because the limits differ: the biquad form refuses
            // zero as well, the other form only negative orders.
            const char* context = c.context ? c.context : (op.biquad ? "numQuads <= 0" : "order < 0");
            EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, op.name, context, "vekiirh")) << op.name << ": " << c.what;
            EXPECT_TRUE(sameBytes(s, before)) << op.name << ": " << c.what;
            EXPECT_EQ(tapVals, valuesBefore);
            EXPECT_EQ(alloc_testing::liveBlocks(), blocks) << op.name << ": " << c.what;
        }
    }
}

TEST(IirObject, BiquadInitialisersRejectZeroSections) {
    for (const Initialiser& op : kInitialisers) {
        if (!op.biquad) continue;
        const std::vector<float> tapVals = coefficientsFor(op, 1);
        IirState s = recordWithMark(0);
        ErrorRecorder rec;
        op.init(0, tapVals.data(), 0, &s);
        EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, op.name, "numQuads <= 0", "vekiirh"));
        EXPECT_EQ(s.mark, 0);
    }
}

// 2 * numQuads is the order of the tap state and the delay line's length: a
// count whose order would wrap is refused before anything is allocated.
TEST(IirObject, BiquadInitialisersRejectSectionCountsWhoseOrderWraps) {
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        if (!op.biquad) continue;
        // 2^30 is the first count refused: doubled it is 2^31, one more than an int32_t can hold.
        // The second value is the largest count a caller can pass.
        for (int32_t q : {int32_t{1} << 30, INT32_MAX}) {
            // Coefficients for one section are enough, as the count has to be refused before they
            // are used.
            const std::vector<float> tapVals = coefficientsFor(op, 1);
            IirState s = recordWithMark(0);
            const IirState before = s;
            // Counts calls, not live blocks, since a block allocated and released again would
            // leave the live count unchanged.
            const uint64_t calls = alloc_testing::mallocCalls();
            ErrorRecorder rec;
            op.init(0, tapVals.data(), q, &s);
            EXPECT_TRUE(onlyReportIs(rec, STATUS_BAD_ARGUMENT, op.name, "numQuads > 1073741823", "vekiirh")) << op.name << " " << q;
            EXPECT_TRUE(sameBytes(s, before));
            EXPECT_EQ(alloc_testing::mallocCalls(), calls);
        }
    }
}

TEST(IirObject, ZeroLeadingCoefficientIsTracedBackAndLeavesNoBlock) {
    struct Case {
        const char* what;
        bool biquad;
        size_t index;  // in the coefficients of order 2 / three sections
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the biquad form a zero b0 is refused as well as a zero a0; index 6 is b0 of section 1 and
    // 15 = 2 * 6 + 3 is a0 of section 2. Negative zero and NaN are expected to give the same
    // report as plain zero.
    const Case cases[] = {
        {"a0 = 0", false, 3, 0.0f},      {"a0 = -0", false, 3, -0.0f},   {"a0 = NaN", false, 3, nan},
        {"section 1 b0 = 0", true, 6, 0.0f}, {"section 2 a0 = NaN", true, 15, nan}, {"section 0 a0 = -0", true, 3, -0.0f},
    };
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        for (const Case& c : cases) {
            if (c.biquad != op.biquad) continue;
            std::vector<float> tapVals = coefficientsFor(op, op.biquad ? 3 : 2);
            tapVals[c.index] = c.value;
            // Kept as bits because NaN does not equal itself, so comparing the floats would fail
            // even on an untouched array.
            std::vector<uint32_t> bitsBefore;
            for (float x : tapVals) bitsBefore.push_back(bitsOf(x));
            IirState s = recordWithMark(12345);  // never initialised, not zero
            const int64_t blocks = alloc_testing::liveBlocks();
            ErrorRecorder rec;
            op.init(0, tapVals.data(), op.biquad ? 3 : 2, &s);
            // The set-up reports the cause first, then the initialiser adds its back-trace. The
            // order of the two is part of what is checked.
            ASSERT_EQ(rec.reports().size(), 2u) << op.name << ": " << c.what;
            EXPECT_TRUE(reportIs(rec, 0, STATUS_BAD_ARGUMENT, op.setUpName, "taps[?] equals zero", "vekiirl"));
            EXPECT_TRUE(reportIs(rec, 1, STATUS_BACKTRACE, op.name, nullptr, "vekiirh"));
            // The mark goes from 12345 to 0. A failure inside the set-up clears it, unlike the
            // argument checks, which leave the record byte for byte as it was.
            EXPECT_EQ(s.mark, 0);
            // The delay line is allocated before the set-up looks at the coefficients, so the
            // initialiser has to release it on this path.
            EXPECT_EQ(alloc_testing::liveBlocks(), blocks) << op.name << ": " << c.what;
            for (size_t i = 0; i < tapVals.size(); ++i) EXPECT_EQ(bitsOf(tapVals[i]), bitsBefore[i]) << c.what;
            // The record is usable again.
            rec.clear();
            const std::vector<float> good = coefficientsFor(op, 1);
            op.init(0, good.data(), 1, &s);
            EXPECT_TRUE(rec.empty());
            EXPECT_EQ(s.mark, IIR_INIT_MARK);
            tovIirFree(&s);
        }
    }
}

// The outer filter checks the record, while the block arguments are checked by the low-level
// filter it calls. That is why a bad block gives two reports from two modules, where an
// uninitialised record gives one.
TEST(IirObject, BadBlockArgumentIsReportedBelowAndTracedBack) {
    struct Case {
        const char* what;
        bool nullIn, nullOut;
        int32_t numIters;
        const char* context;
    };
    const Case cases[] = {
        {"no input", true, false, 4, "inSamps==0"},
        {"no output", false, true, 4, "outSamps==0"},
        {"numIters -1", false, false, -1, "numIters < 0"},
    };
    for (const Initialiser& op : kInitialisers) {
        for (const Case& c : cases) {
            const std::vector<float> tapVals = coefficientsFor(op, 2);
            IirState s = recordWithMark(0);
            op.init(0, tapVals.data(), 2, &s);
            const int32_t floats = op.complexData ? 2 * s.tapState.order : s.tapState.order;
            const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            GuardedFloats out(8);
            ErrorRecorder rec;
            op.filter(&s, c.nullIn ? nullptr : in, c.nullOut ? nullptr : out.data(), c.numIters);
            ASSERT_EQ(rec.reports().size(), 2u) << op.name << ": " << c.what;
            EXPECT_TRUE(reportIs(rec, 0, STATUS_BAD_ARGUMENT, op.lowFilterName, c.context, "vekiirl")) << c.what;
            EXPECT_TRUE(reportIs(rec, 1, STATUS_BACKTRACE, op.filterName, nullptr, "toviirh")) << c.what;
            for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(out.untouched(i)) << c.what;
            // No valid block has run, so the line must still be as the initialiser cleared it; a
            // refused call may not advance the filter.
            for (int32_t i = 0; i < floats; ++i) EXPECT_EQ(bitsOf(s.dlyState.dlyl[i]), 0u);
            EXPECT_EQ(s.mark, IIR_INIT_MARK);
            tovIirFree(&s);
        }
    }
}

// The arrays and the count are valid, so the null record is the only thing to report. The
// initialisers meet a null record in the table of argument checks.
TEST(IirObject, NullRecordIsReportedByEveryOperation) {
    const float in[2] = {1, 2};
    float out[2];
    ErrorRecorder rec;
    tovsbIir(nullptr, in, out, 1);
    tovcsbIir(nullptr, in, out, 1);
    tovIirFree(nullptr);
    ASSERT_EQ(rec.reports().size(), 3u);
    EXPECT_TRUE(reportIs(rec, 0, STATUS_BAD_ARGUMENT, "tovsbIir", "statePtr==0", "toviirh"));
    EXPECT_TRUE(reportIs(rec, 1, STATUS_BAD_ARGUMENT, "tovcsbIir", "statePtr==0", "toviirh"));
    EXPECT_TRUE(reportIs(rec, 2, STATUS_BAD_ARGUMENT, "tovIirFree", "statePtr==0", "toviirh"));
}

TEST(IirObjectDeathTest, DefaultHandlerEndsTheProcessSilentlyOnTheFirstReport) {
    // No recorder: the handler in place from load on ends the process with 1.
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each builds its
        // own record.
        void (*call)();
    };
    const Case cases[] = {
        {"freeing a record never initialised", [] {
             IirState s{};
             tovIirFree(&s);
         }},
        {"complex filter on a freed record", [] {
             // Order 1: b0 = 1, b1 = 0, a0 = 1, a1 = -0.5. The initialisation and the first free
             // are valid, so only the filter call has something to report.
             const float taps[4] = {1, 0, 1, -0.5f};
             IirState s{};
             tovcsIirInit(0, taps, 1, &s);
             tovIirFree(&s);
             float x[2] = {1, 1};
             tovcsbIir(&s, x, x, 1);
         }},
        {"zero leading coefficient", [] {
             // Here a0 is at index 2, the first value after the two numerator values.
             const float taps[4] = {1, 0, 0, -0.5f};
             IirState s{};
             tovcsIirInit(0, taps, 1, &s);
         }},
    };
    // Each call runs in a child process, so the exit does not end the test program. The pattern
    // matches only empty error output, and a call that returned normally would fail the check.
    for (const Case& c : cases) EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), "^$") << c.what;
}

// ---- allocations ------------------------------------------------------------------

TEST(IirObject, FailedAllocationsLeaveNoBlockBehind) {
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        for (int64_t failing : {1, 2}) {  // the delay line, then the coefficient buffer
            const std::vector<float> tapVals = coefficientsFor(op, 3);
            IirState s = recordWithMark(0);
            // An arbitrary value that shows whether the record was written to before the delay
            // line was obtained.
            s.tapState.order = 41;
            const IirState before = s;
            const int64_t blocks = alloc_testing::liveBlocks();
            ErrorRecorder rec;
            alloc_testing::failNthMalloc(failing);
            op.init(0, tapVals.data(), 3, &s);
            alloc_testing::failNthMalloc(0);
            EXPECT_EQ(alloc_testing::liveBlocks(), blocks) << op.name << " failing " << failing;
            // The first allocation comes before any write to the record, so its failure gives one
            // report and leaves the bytes alone. By the second the delay line exists and must be
            // given back, and the report comes from the set-up with a back-trace after it.
            if (failing == 1) {
                EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, op.name, kNoMemory, "vekiirh")) << op.name;
                EXPECT_TRUE(sameBytes(s, before)) << op.name;
            } else {
                ASSERT_EQ(rec.reports().size(), 2u) << op.name;
                EXPECT_TRUE(reportIs(rec, 0, STATUS_OUT_OF_MEMORY, op.setUpName, kNoMemory, "vekiirl"));
                EXPECT_TRUE(reportIs(rec, 1, STATUS_BACKTRACE, op.name, nullptr, "vekiirh"));
                EXPECT_EQ(s.mark, 0);
            }
        }
    }
}

TEST(IirObject, HugeSizesEndInTheOutOfMemoryReport) {
    // The allocator is capped so that the outcome is the same on every
    // machine; a size computed in 32 bits would wrap into a small block that
    // the cap lets through.
    struct Case {
        int32_t size;
        uint64_t maxBytes;
        bool failsInSetUp;  // the delay line fits, the coefficient buffer does not
    };
    // At four bytes a float, order 2^30 + 1 needs 2^32 + 4 bytes, which would wrap to 4. For
    // complex data, or for sections, 2^29 + 1 needs 2^32 + 8, which would wrap to 8. In the last
    // row the delay line takes 1 MiB, or 2 MiB for complex data, and so stays below the 4 MiB cap.
    const Case cases[] = {
        {std::numeric_limits<int32_t>::max(), 64u << 20, false},
        {(1 << 30) + 1, 64u << 20, false},
        {(1 << 29) + 1, 64u << 20, false},
        {1 << 18, 4u << 20, true},
    };
    AllocGuard guard;
    for (const Initialiser& op : kInitialisers) {
        for (const Case& c : cases) {
            int32_t size = c.size;
            // Half as many sections give the same order, 2^18, so the delay line still fits under
            // the cap.
            if (op.biquad && c.failsInSetUp) size /= 2;
            // Larger section counts are refused by the checks (their order would wrap).
            if (op.biquad) size = std::min(size, INT32_MAX / 2);
            // Coefficients are read only after the buffer exists; the failing
            // cases give the set-up an array of the right length regardless.
            std::vector<float> tapVals;
            if (c.failsInSetUp) tapVals = coefficientsFor(op, size);
            else tapVals = coefficientsFor(op, 1);
            IirState s = recordWithMark(0);
            const IirState before = s;
            const int64_t blocks = alloc_testing::liveBlocks();
            alloc_testing::setMaxBytes(c.maxBytes);
            ErrorRecorder rec;
            op.init(0, tapVals.data(), size, &s);
            // Lifts the cap before anything else is checked. The next line relies on this leaving
            // the count of live blocks alone.
            alloc_testing::reset();
            EXPECT_EQ(alloc_testing::liveBlocks(), blocks) << op.name << " size " << size;
            if (c.failsInSetUp) {
                ASSERT_EQ(rec.reports().size(), 2u) << op.name << " size " << size;
                EXPECT_TRUE(reportIs(rec, 0, STATUS_OUT_OF_MEMORY, op.setUpName, kNoMemory, "vekiirl"));
                EXPECT_TRUE(reportIs(rec, 1, STATUS_BACKTRACE, op.name, nullptr, "vekiirh"));
                EXPECT_EQ(s.mark, 0);
            } else {
                EXPECT_TRUE(onlyReportIs(rec, STATUS_OUT_OF_MEMORY, op.name, kNoMemory, "vekiirh")) << op.name << " size " << size;
                EXPECT_TRUE(sameBytes(s, before));
            }
        }
    }
}

}  // namespace
}  // namespace velkor
