// The FIR records: what each set-up operation writes, the delay-line length
// rule, the chronological-to-internal reversal and the own-array cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;

// Filling the record with 0xA5 bytes gives every int32_t field a non-zero negative value, so a
// field that tovsFirlInit failed to write could not pass for the 0, 1 or 5 the test expects.
FirTapState garbageTapRecord() {
    FirTapState ts;
    std::memset(&ts, 0xA5, sizeof ts);
    return ts;
}

TEST(FirlInit, WritesEveryFieldAndLeavesTheTapsInPlace) {
    // The last two values are a NaN with a payload and the smallest denormal. A NaN never compares
    // equal to itself, so the check against the saved copy has to use bit patterns.
    std::vector<float> taps = {0.5f, -1.25f, 3.0f, floatOf(0x7FC01234u), floatOf(0x00000001u)};
    const std::vector<float> before = taps;
    FirTapState ts = garbageTapRecord();
    ErrorRecorder rec;
    tovsFirlInit(taps.data(), 5, &ts);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(ts.taps, taps.data());
    EXPECT_EQ(ts.tapsLen, 5);
    EXPECT_EQ(ts.upFactor, 1);
    EXPECT_EQ(ts.upPhase, 0);
    EXPECT_EQ(ts.downFactor, 1);
    EXPECT_EQ(ts.downPhase, 0);
    EXPECT_EQ(ts.multiRate, 0);
    EXPECT_EQ(ts.filterMode, 1);
    EXPECT_EQ(ts.reserved, 0);
    // Used in place: not copied, reversed or normalised; odd values accepted.
    for (size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(bitsOf(taps[i]), bitsOf(before[i])) << i;
}

// The three sources differ in what reaches the record's own array: null clears it, its own address
// leaves the values alone, and another array is copied in. In each case ts.taps must still point
// at the own array, so new taps never repoint the record.
TEST(FirlSetTaps, NullZeroesOwnArrayKeepsOtherArrayIsCopied) {
    struct Case {
        const char* what;
        int source;  // 0 null, 1 own array, 2 another array
    } cases[] = {{"null", 0}, {"own", 1}, {"other", 2}};
    for (const Case& c : cases) {
        GuardedFloats own(7);
        own.fill({1, 2, 3, 4, 5, 6, 7});
        const std::vector<float> other = {-1, -2, -3, -4, -5, -6, -7};
        FirTapState ts;
        tovsFirlInit(own.data(), 7, &ts);
        ts.filterMode = 0;  // SetTaps makes the record ready again
        const float* src = c.source == 0 ? nullptr : c.source == 1 ? own.data() : other.data();
        tovsFirlSetTaps(src, &ts);
        EXPECT_EQ(ts.filterMode, 1) << c.what;
        EXPECT_EQ(ts.taps, own.data()) << c.what;
        for (size_t i = 0; i < 7; ++i) {
            // For i = 2 the expected value is 0 for null, 3 for the own array and -3 for the other
            // one. The opposite signs show which array the value came from.
            const float want = c.source == 0 ? 0.0f : c.source == 1 ? float(i + 1) : -float(i + 1);
            EXPECT_EQ(bitsOf(own[i]), bitsOf(want)) << c.what << " @" << i;
        }
        EXPECT_TRUE(own.guardsIntact()) << c.what;
    }
}

// The expected length is tapsLen for a single-rate record and tapsLen / upFactor rounded up for a
// multi-rate one: 7 taps with factor 3 give 3, and 10 with factor 4 give 3. The down factor has no
// influence (9 taps, down 4, still 9), and a multiRate of -3 counts as multi-rate like any other
// non-zero value.
TEST(FirlInitDlyl, DerivesTheLengthAndLeavesTheRecordOutOfFilterMode) {
    struct Case {
        int32_t tapsLen, multiRate, upFactor, downFactor;
        int32_t wantLen;
    } cases[] = {
        {5, 0, 1, 1, 5},   {1, 0, 1, 1, 1},  {40, 0, 1, 1, 40},
        {5, 1, 2, 1, 3},   {4, 1, 2, 1, 2},  {7, 1, 3, 1, 3},  {6, 1, 3, 2, 2},
        {1, 1, 4, 1, 1},   {3, 1, 5, 1, 1},  {9, 1, 1, 4, 9},  {10, -3, 4, 3, 3},
        // Rate fields of a single-rate record play no part.
        {6, 0, 4, 1, 6},
    };
    for (const Case& c : cases) {
        std::vector<float> taps(static_cast<size_t>(c.tapsLen), 1.0f);
        // Sized by tapsLen, which is never less than the derived length, so the final loop also
        // covers elements past dlylLen.
        GuardedFloats dly(static_cast<size_t>(c.tapsLen));
        dly.fill(std::vector<float>(static_cast<size_t>(c.tapsLen), 9.0f));
        FirTapState ts;
        tovsFirlInit(taps.data(), c.tapsLen, &ts);
        // The rate fields have to be set after tovsFirlInit, which resets them to single-rate, and
        // before tovsFirlInitDlyl, which derives the length from them.
        ts.multiRate = c.multiRate;
        ts.upFactor = c.upFactor;
        ts.downFactor = c.downFactor;
        FirDlyState ds;
        std::memset(&ds, 0x5A, sizeof ds);
        ErrorRecorder rec;
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(ds.dlyl, dly.data());
        EXPECT_EQ(ds.dlylLen, c.wantLen) << c.tapsLen << "/" << c.upFactor;
        EXPECT_EQ(ds.filterMode, 0);
        for (size_t i = 0; i < dly.size(); ++i) EXPECT_EQ(dly[i], 9.0f) << "contents untouched @" << i;
    }
}

// A record pair over a delay array of `len` floats holding `initial`.
struct DelayFixture {
    std::vector<float> taps;
    GuardedFloats dly;
    // Both records hold raw pointers into the vectors above, so a copied fixture would have
    // records that still refer to the original's arrays.
    FirTapState ts;
    FirDlyState ds;
    // The size of `initial` must match the length that tovsFirlInitDlyl derives from tapsLen and
    // upFactor. The constructor doesn't check this; the table-driven test asserts it before
    // loading any history.
    DelayFixture(int32_t tapsLen, int32_t upFactor, const std::vector<float>& initial)
        : taps(static_cast<size_t>(tapsLen), 1.0f), dly(initial.size()) {
        dly.fill(initial);
        tovsFirlInit(taps.data(), tapsLen, &ts);
        if (upFactor > 0) {
            ts.multiRate = 1;
            ts.upFactor = upFactor;
        }
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
    }
};

// Expected values cover the whole array, scratch element included. A single-rate load from another
// array leaves that last element alone, while a null source clears it too, hence {3, 2, 1, 7}
// against {0, 0, 0, 0}.
TEST(FirlSetDlyl, LoadsHistoryIntoTheInternalOrder) {
    struct Case {
        const char* what;
        int32_t tapsLen, upFactor;  // upFactor 0: single-rate
        std::vector<float> initial;
        int source;  // 0 null, 1 another array, 2 own array
        // Read only when source is 1. The one-tap case still supplies a 9, so a value copied by
        // mistake would show up in place of the 6.
        std::vector<float> given;
        std::vector<float> want;
    } cases[] = {
        // n = 3 values 1, 2, 3 become 3, 2, 1; the scratch element keeps its value.
        {"single other", 4, 0, {7, 7, 7, 7}, 1, {1, 2, 3}, {3, 2, 1, 7}},
        {"single null", 4, 0, {7, 7, 7, 7}, 0, {}, {0, 0, 0, 0}},
        // The own array fresh from InitDlyl is chronological: first n reversed.
        {"single own even", 5, 0, {1, 2, 3, 4, 5}, 2, {}, {4, 3, 2, 1, 5}},
        {"single own odd", 4, 0, {1, 2, 3, 4}, 2, {}, {3, 2, 1, 4}},
        // One tap: n = 0, nothing copied.
        {"one tap other", 1, 0, {6}, 1, {9}, {6}},
        {"one tap null", 1, 0, {6}, 0, {}, {0}},
        // Multi-rate: all dlylLen values; 7 taps with U = 3 give 3.
        {"multi 7/3 other", 7, 3, {0, 0, 0}, 1, {1, 2, 3}, {3, 2, 1}},
        {"multi 7/3 own", 7, 3, {1, 2, 3}, 2, {}, {3, 2, 1}},
        {"multi 8/2 own", 8, 2, {1, 2, 3, 4}, 2, {}, {4, 3, 2, 1}},
        {"multi null", 5, 2, {4, 4, 4}, 0, {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        DelayFixture f(c.tapsLen, c.upFactor, c.initial);
        ASSERT_EQ(static_cast<size_t>(f.ds.dlylLen), c.initial.size()) << c.what;
        const float* src = c.source == 0 ? nullptr : c.source == 1 ? c.given.data() : f.dly.data();
        ErrorRecorder rec;
        tovsFirlSetDlyl(&f.ts, src, &f.ds);
        EXPECT_TRUE(rec.empty()) << c.what;
        EXPECT_EQ(f.ds.filterMode, 1) << c.what;
        EXPECT_EQ(f.dly.values(), c.want) << c.what;
        EXPECT_TRUE(f.dly.guardsIntact()) << c.what;
    }
}

// The same pointer means two things depending on ds.filterMode: at 0 the own array is
// chronological and gets reversed in place, at non-zero it is already in internal order and stays
// as it is.
TEST(FirlSetDlyl, OwnArrayInFilterModeIsTakenAsInternalOrder) {
    DelayFixture f(5, 0, {1, 2, 3, 4, 5});
    tovsFirlSetDlyl(&f.ts, f.dly.data(), &f.ds);
    ASSERT_EQ(f.dly.values(), (std::vector<float>{4, 3, 2, 1, 5}));
    tovsFirlSetDlyl(&f.ts, f.dly.data(), &f.ds);  // a second call changes nothing
    EXPECT_EQ(f.dly.values(), (std::vector<float>{4, 3, 2, 1, 5}));
    EXPECT_EQ(f.ds.filterMode, 1);
    // Any non-zero mode word counts as filter mode here.
    f.ds.filterMode = 2;
    tovsFirlSetDlyl(&f.ts, f.dly.data(), &f.ds);
    EXPECT_EQ(f.dly.values(), (std::vector<float>{4, 3, 2, 1, 5}));
    // The mode word is left at 2, not normalised to 1.
    EXPECT_EQ(f.ds.filterMode, 2);
    // InitDlyl returns the record to 0, and the own array is chronological again.
    tovsFirlInitDlyl(&f.ts, f.dly.data(), &f.ds);
    EXPECT_EQ(f.ds.filterMode, 0);
    tovsFirlSetDlyl(&f.ts, f.dly.data(), &f.ds);
    // The first four of {4, 3, 2, 1, 5} are reversed again, which brings back the starting
    // contents; the fifth is the scratch element and never moves.
    EXPECT_EQ(f.dly.values(), (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST(FirlSetDlyl, CopiesBitPatternsUnchanged) {
    // Negative zero, two NaNs with different payloads, the smallest denormal and infinity: values
    // that float arithmetic or an ordinary comparison could alter or fail to tell apart.
    const uint32_t patterns[] = {0x80000000u, 0x7FC00001u, 0xFFC0ABCDu, 0x00000001u, 0x7F800000u};
    // Six single-rate taps take five history values, one for each pattern; the sixth element is
    // scratch and isn't checked.
    DelayFixture f(6, 0, std::vector<float>(6, 0.0f));
    std::vector<float> given(5);
    std::memcpy(given.data(), patterns, sizeof patterns);
    tovsFirlSetDlyl(&f.ts, given.data(), &f.ds);
    // Loading reverses the order, so element 0 must hold patterns[4], the infinity, and element 4
    // the negative zero.
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(bitsOf(f.dly[k]), patterns[4 - k]) << k;
}

}  // namespace
}  // namespace velkor
