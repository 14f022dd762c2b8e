// Up- and down-sampling: the worked examples, in place against a separate
// array, factor 1, phases handed on from block to block, bit patterns kept,
// and every check in its order with nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/lazy_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;

// Consecutive integers stored as floats. The counts used here stay at 500 or below, so the values
// are exact and can be compared with == instead of a tolerance.
std::vector<float> iota(size_t n, float from = 1.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i);
    return v;
}

// Definition of up-sampling: out[k * factor + phase] = in[k], +0.0 elsewhere.
std::vector<uint32_t> upSampledBits(const std::vector<float>& in, int32_t factor, int32_t phase) {
    // Starting from zero words makes each gap +0.0 by its bits, so a -0.0 written into a gap fails
    // the comparison.
    std::vector<uint32_t> out(in.size() * static_cast<size_t>(factor), 0u);
    // Needs 0 <= phase < factor, or the last sample would land outside the array. With 3 samples,
    // factor 4 and phase 1 the slots are 1, 5 and 9 of 12. memcpy moves the word without any float
    // conversion.
    for (size_t k = 0; k < in.size(); ++k) std::memcpy(&out[k * static_cast<size_t>(factor) + static_cast<size_t>(phase)], &in[k], 4);
    return out;
}

// Words are compared instead of floats because a NaN is unequal to itself and -0.0 equals +0.0; a
// float comparison would fail on the first and miss the second.
std::vector<uint32_t> bitsOfAll(const float* p, size_t n) {
    std::vector<uint32_t> b(n);
    std::memcpy(b.data(), p, n * 4);
    return b;
}

// Slot k * 4 + 1 receives sample k, so the three samples sit at 1, 5 and 9. The phase comes back
// as 1 because each input sample yields one whole group of 4 outputs, which leaves the next block
// starting at the same place.
TEST(UpSample, WorkedExample) {
    const float a = 1.5f, b = -2.0f, c = 7.25f;
    std::vector<float> src = {a, b, c};
    GuardedFloats dst(12);
    int32_t dstLen = -1, phase = 1;
    ErrorRecorder rec;
    tovsUpSample(src.data(), 3, dst.data(), &dstLen, 4, &phase);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(dst.values(), (std::vector<float>{0, a, 0, 0, 0, b, 0, 0, 0, c, 0, 0}));
    EXPECT_EQ(dstLen, 12);
    EXPECT_EQ(phase, 1);
    EXPECT_TRUE(dst.guardsIntact());
}

// In place the input fills the front of an array that the output then outgrows. With factor 3,
// phase 1 and two samples, the first goes to slot 1, where the second still waits to be read, so a
// plain ascending loop would lose it. The expected bits come from the definition, not from the
// separate-array call, so both calls are checked independently.
TEST(UpSample, InPlaceEqualsSeparateArrayForEveryFactorAndPhase) {
    for (int32_t factor = 1; factor <= 6; ++factor) {
        for (int32_t phase = 0; phase < factor; ++phase) {
            for (int32_t n : {1, 2, 5, 33}) {
                const std::vector<float> in = iota(static_cast<size_t>(n), -3.0f);
                const std::vector<uint32_t> want = upSampledBits(in, factor, phase);
                const size_t outN = want.size();
                GuardedFloats sep(outN), inPlace(outN);
                inPlace.fill(in);
                // Each call gets its own length and phase words, so a value left by the first call
                // cannot hide a missing write or a changed phase in the second.
                int32_t len1 = 0, len2 = 0, ph1 = phase, ph2 = phase;
                tovsUpSample(in.data(), n, sep.data(), &len1, factor, &ph1);
                tovsUpSample(inPlace.data(), n, inPlace.data(), &len2, factor, &ph2);
                EXPECT_EQ(bitsOfAll(sep.data(), outN), want) << factor << "/" << phase << "/" << n;
                EXPECT_EQ(bitsOfAll(inPlace.data(), outN), want) << factor << "/" << phase << "/" << n;
                EXPECT_EQ(len1, static_cast<int32_t>(outN));
                EXPECT_EQ(len2, static_cast<int32_t>(outN));
                EXPECT_EQ(ph1, phase);
                EXPECT_EQ(ph2, phase);
                EXPECT_TRUE(sep.guardsIntact() && inPlace.guardsIntact());
            }
        }
    }
}

// The returned phase is the first index not reached, counted from the end of the block. For 10
// samples, factor 3 and phase 2, the next index after 2, 5, 8 is 11, and 11 - 10 = 1. When nothing
// is kept the phase just drops by srcLen: 6 - 2 = 4 for two samples with factor 7.
TEST(DownSample, WorkedExamples) {
    struct Case {
        int32_t srcLen, factor, phase;
        std::vector<float> kept;
        int32_t nextPhase;
    } cases[] = {
        {10, 3, 2, {3, 6, 9}, 1},  // indices 2, 5, 8 of 1..10
        {2, 5, 3, {}, 1},
        {3, 4, 3, {}, 0},          // phase factor-1, srcLen below factor: factor-1-srcLen
        {2, 7, 6, {}, 4},
        {7, 2, 0, {1, 3, 5, 7}, 1},
        {8, 2, 1, {2, 4, 6, 8}, 1},
        {9, 3, 0, {1, 4, 7}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> src = iota(static_cast<size_t>(c.srcLen));
        // Sized to the kept count exactly, which is zero for three of the cases, so one float too
        // many lands in the guard checked below.
        GuardedFloats dst(c.kept.size());
        int32_t dstLen = -1, phase = c.phase;
        ErrorRecorder rec;
        tovsDownSample(src.data(), c.srcLen, dst.data(), &dstLen, c.factor, &phase);
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(dst.values(), c.kept) << c.srcLen << "/" << c.factor << "/" << c.phase;
        EXPECT_EQ(dstLen, static_cast<int32_t>(c.kept.size()));
        EXPECT_EQ(phase, c.nextPhase) << c.srcLen << "/" << c.factor << "/" << c.phase;
        EXPECT_TRUE(dst.guardsIntact());
    }
}

// The kept sample k is read from k * factor + phase, which is never below k, so an in-place pass
// going upwards does not overwrite input it has yet to read.
TEST(DownSample, BlocksWithTheReturnedPhaseEqualOneBlockAndInPlaceIsAllowed) {
    std::mt19937 gen(3);
    const std::vector<float> signal = iota(500);
    for (int32_t factor : {2, 3, 7}) {
        for (int32_t phase0 = 0; phase0 < factor; ++phase0) {
            std::vector<float> whole(500);
            int32_t wholeLen = 0, ph = phase0;
            tovsDownSample(signal.data(), 500, whole.data(), &wholeLen, factor, &ph);
            whole.resize(static_cast<size_t>(wholeLen));
            std::vector<float> blocks;
            int32_t phase = phase0;
            // Lengths run from 1 to 3 * factor, so a block can be shorter than the phase it starts
            // with. Such a block keeps nothing and must still hand on a reduced phase.
            std::uniform_int_distribution<int32_t> len(1, 3 * factor);
            for (size_t at = 0; at < signal.size();) {
                // The last block is cut to what is left of the signal.
                const size_t n = std::min(signal.size() - at, static_cast<size_t>(len(gen)));
                // A copy, because the call below writes its output over its input and the signal
                // is needed again for the other phases and factors.
                std::vector<float> part(signal.begin() + static_cast<ptrdiff_t>(at), signal.begin() + static_cast<ptrdiff_t>(at + n));
                int32_t got = -1;
                tovsDownSample(part.data(), static_cast<int32_t>(n), part.data(), &got, factor, &phase);  // in place
                // The returned phase is the argument of the next call, which refuses one outside 0
                // to factor - 1; stopping here points at the block that produced it.
                ASSERT_GE(phase, 0);
                ASSERT_LT(phase, factor);
                blocks.insert(blocks.end(), part.begin(), part.begin() + got);
                at += n;
            }
            EXPECT_EQ(blocks, whole) << factor << "/" << phase0;
            // The count is (500 - phase0) / factor rounded up. For factor 3 and phase 2 that is
            // (498 + 2) / 3 = 166, the indices 2, 5, ... 497.
            EXPECT_EQ(static_cast<int32_t>(whole.size()), (500 - phase0 + factor - 1) / factor);
        }
    }
}

// With factor 1 the sole valid phase is 0, and both operations reduce to the same copy, so one
// body with one set of expectations serves them.
TEST(Resample, FactorOneCopiesOrLeavesInPlace) {
    const std::vector<float> in = {1, -2, 3, -4, 5};
    for (bool down : {false, true}) {
        auto op = down ? tovsDownSample : tovsUpSample;
        GuardedFloats dst(5);
        int32_t len = -1, phase = 0;
        op(in.data(), 5, dst.data(), &len, 1, &phase);
        EXPECT_EQ(dst.values(), in);
        EXPECT_EQ(len, 5);
        EXPECT_EQ(phase, 0);
        EXPECT_TRUE(dst.guardsIntact());
        // In place: only dstLen is written.
        GuardedFloats same(5);
        same.fill(in);
        // Reset so that the length left by the first call cannot pass for one written by the
        // second.
        len = -1;
        op(same.data(), 5, same.data(), &len, 1, &phase);
        EXPECT_EQ(same.values(), in);
        EXPECT_EQ(len, 5);
    }
}

TEST(Resample, BitPatternsPassUnchanged) {
    // Signalling and quiet NaNs with payloads, -0.0, denormals, infinities;
    // moved with memcpy because a float return value could pass the x87 stack.
    const uint32_t patterns[] = {0x80000000u, 0x7F800001u, 0xFFBFFFFFu, 0x7FC0DEADu,
                                 0x00000001u, 0x807FFFFFu, 0xFF800000u, 0x3F800000u};
    const size_t n = sizeof patterns / 4;
    std::vector<float> in(n);
    std::memcpy(in.data(), patterns, sizeof patterns);
    for (int32_t factor : {1, 2, 3}) {
        for (int32_t phase = 0; phase < factor; ++phase) {
            std::vector<float> up(n * static_cast<size_t>(factor));
            int32_t len = 0, ph = phase;
            tovsUpSample(in.data(), static_cast<int32_t>(n), up.data(), &len, factor, &ph);
            EXPECT_EQ(bitsOfAll(up.data(), up.size()), upSampledBits(in, factor, phase));
            // And back down from the same phase: the originals, bit for bit.
            std::vector<float> down(n);
            ph = phase;
            // len is both the source length, passed by value, and the word that receives the kept
            // count; the value is taken before the call writes to it. The source holds n * factor
            // samples, so starting from the same phase exactly n are kept.
            tovsDownSample(up.data(), len, down.data(), &len, factor, &ph);
            ASSERT_EQ(len, static_cast<int32_t>(n));
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(bitsOfAll(&down[i], 1)[0], patterns[i]) << factor << "/" << phase << " @" << i;
        }
    }
}

// ---- checks ---------------------------------------------------------------

struct Args {
    // The defaults form a valid call: phase 1 is below factor 3, and 8 * 3 = 24 outputs fit in the
    // 64 floats. A refusal therefore comes from the fault a test adds. The -77 in dstLen is a
    // marker that shows any write.
    std::vector<float> src = iota(8);
    GuardedFloats dst{64};
    int32_t dstLen = -77;
    int32_t phase = 1;
    int32_t factor = 3;
    int32_t srcLen = 8;
    // The pointers are kept apart from the storage, so a fault can null one while the test still
    // inspects the array or word behind it.
    const float* srcP;
    float* dstP;
    int32_t* dstLenP;
    int32_t* phaseP;
    // The pointers refer to members of this same object, so a copied Args would still point into
    // the original; faults take it by reference. The arrays are declared first and so exist before
    // their addresses are taken.
    Args() : srcP(src.data()), dstP(dst.data()), dstLenP(&dstLen), phaseP(&phase) { dst.fillMarker(); }
};

using Fault = std::function<void(Args&)>;

// One way to break a valid Args, with the context text its report must carry.
struct Check {
    const char* context;
    Fault fault;
};

// The order is the order in which the checks must fire, and the tests below rely on the positions.
// Two texts occur twice, so text alone cannot tell those checks apart. A phase equal to the factor
// is reported as a factor error, unlike a negative phase.
const std::vector<Check> kChecks = {
    {"Invalid src array length", [](Args& a) { a.srcLen = 0; }},
    {"Null buffer pointer", [](Args& a) { a.srcP = nullptr; }},
    {"Null buffer pointer", [](Args& a) { a.dstP = nullptr; }},
    {"Null dstLen pointer", [](Args& a) { a.dstLenP = nullptr; }},
    {"Null phase pointer", [](Args& a) { a.phaseP = nullptr; }},
    {"Invalid factor value", [](Args& a) { a.factor = 0; }},
    {"Invalid phase value", [](Args& a) { a.phase = -1; }},
    {"Invalid factor value", [](Args& a) { a.phase = 3; }},
};

// Runs one call with the faults of checks [first, last]; returns the line.
int32_t runWithFaults(bool down, const char* op, size_t first, size_t last) {
    Args a;
    // Faults are applied in ascending order, so a later one replaces an earlier one on the same
    // field: after 6 and 7 the phase is 3, not -1.
    for (size_t i = first; i <= last; ++i) kChecks[i].fault(a);
    // Read after the faults, since two of them change the phase themselves.
    const int32_t phaseBefore = a.phase;
    ErrorRecorder rec;
    (down ? tovsDownSample : tovsUpSample)(a.srcP, a.srcLen, a.dstP, a.dstLenP, a.factor, a.phaseP);
    // With several faults present, exactly one report is expected, and it belongs to the first of
    // them.
    EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, op, kChecks[first].context, "tovsampl"))
        << op << " faults " << first << ".." << last;
    // Looks at the member and not through dstLenP, which one of the faults sets to null.
    EXPECT_EQ(a.dstLen, -77);
    EXPECT_EQ(a.phase, phaseBefore);
    for (size_t i = 0; i < a.dst.size(); ++i) EXPECT_TRUE(a.dst.untouched(i)) << i;
    // The -1 avoids indexing an empty list when nothing was reported; the expectation above has
    // failed by then.
    return rec.reports().empty() ? -1 : rec.reports()[0].line;
}

TEST(ResampleChecks, EveryCheckInOrderWithNothingWritten) {
    for (bool down : {false, true}) {
        const char* op = down ? "tovsDownSample" : "tovsUpSample";
        std::vector<int32_t> lines;
        // First each fault alone, to learn which source line reports it. The lines are gathered
        // separately for each operation.
        for (size_t i = 0; i < kChecks.size(); ++i) lines.push_back(runWithFaults(down, op, i, i));
        for (size_t i = 0; i < kChecks.size(); ++i) {
            // Distinct lines show that entries with the same text come from separate checks.
            for (size_t j = i + 1; j < kChecks.size(); ++j) EXPECT_NE(lines[i], lines[j]) << op << " " << i << "/" << j;
            // A phase cannot be both negative and factor or more: the faults
            // from check 6 on are that one alone.
            const size_t last = i == 6 ? 6 : kChecks.size() - 1;
            // Faults i to last together must report from the line that i alone does, which places
            // check i ahead of the later ones. For i = 5 the factor is 0 and the phase ends as 3,
            // and the factor's own check must answer.
            EXPECT_EQ(runWithFaults(down, op, i, last), lines[i]) << op << " from " << i;
        }
    }
}

// Extreme values go through the same checks. A negative factor paired with phase -5 must be
// reported as the factor, since that check precedes the one on the phase.
TEST(ResampleChecks, NegativeLengthsAndFactors) {
    struct Case {
        int32_t srcLen, factor, phase;
        const char* context;
    } cases[] = {
        {-1, 2, 0, "Invalid src array length"}, {INT32_MIN, 2, 0, "Invalid src array length"},
        {4, -3, 0, "Invalid factor value"},     {4, INT32_MIN, -5, "Invalid factor value"},
        {4, 2, INT32_MIN, "Invalid phase value"}, {4, 2, INT32_MAX, "Invalid factor value"},
    };
    for (bool down : {false, true}) {
        for (const Case& c : cases) {
            Args a;
            a.phase = c.phase;
            ErrorRecorder rec;
            (down ? tovsDownSample : tovsUpSample)(a.srcP, c.srcLen, a.dstP, &a.dstLen, c.factor, &a.phase);
            EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, down ? "tovsDownSample" : "tovsUpSample",
                                           c.context, "tovsampl"));
            EXPECT_EQ(a.dstLen, -77);
            EXPECT_TRUE(a.dst.untouched(0));
        }
    }
}

// An output count of srcLen * factor beyond a 32-bit count could be neither
// handed back nor held by any buffer: refused, nothing written (the source
// here is far shorter than srcLen, which proves nothing is read either).
TEST(UpSample, RefusesAnOutputCountBeyond32Bits) {
    // The products are 2^31, 2^32 - 2, 2^31 + 1 and 2^32 - 2. In 32 bits the second and fourth
    // would wrap to -2 and the others to large negative numbers. Length and factor are each valid
    // alone, and the report names the factor.
    struct Case {
        int32_t srcLen, factor, phase;
    } cases[] = {
        {1 << 16, 1 << 15, 0}, {INT32_MAX, 2, 1}, {(INT32_MAX / 3) + 1, 3, 2}, {2, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        Args a;
        a.phase = c.phase;
        ErrorRecorder rec;
        tovsUpSample(a.srcP, c.srcLen, a.dstP, &a.dstLen, c.factor, &a.phase);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsUpSample", "Invalid factor value", "tovsampl"))
            << c.srcLen << "*" << c.factor;
        EXPECT_EQ(a.dstLen, -77);
        EXPECT_EQ(a.phase, c.phase);
        for (size_t i = 0; i < a.dst.size(); ++i) EXPECT_TRUE(a.dst.untouched(i));
        EXPECT_TRUE(a.dst.guardsIntact());
    }
    // The largest count that fits is accepted (phase and length only; a
    // one-sample source keeps the output to `factor` floats).
    std::vector<float> big(static_cast<size_t>(1) << 20);
    // The one sample belongs at 0 * factor + 5, the slot read back below.
    int32_t len = 0, phase = 5;
    const float one = 1.0f;
    tovsUpSample(&one, 1, big.data(), &len, 1 << 20, &phase);
    EXPECT_EQ(len, 1 << 20);
    EXPECT_EQ(big[5], 1.0f);
}

// The input index runs up to factor - 1 past srcLen, so near the top of the
// 32-bit range it must not wrap: a wrapped index would keep the loop going
// below the array.  The source is a lazily committed mapping of 8 GiB of
// which two pages are touched; 64-bit builds only.
TEST(DownSample, InputIndexNearTheTopOfTheRangeDoesNotWrap) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    // The kept indices are 3 and 3 + 2147483637 = 2147483640, still below srcLen. The next,
    // 4294967277, does not fit in 32 bits, and the returned phase is 4294967277 - 2147483647 =
    // 2147483630. The expected value is therefore computed in 64 bits and narrowed only after the
    // subtraction.
    const int32_t srcLen = INT32_MAX, factor = INT32_MAX - 10;
    // Widened before multiplying, because srcLen * 4 overflows a 32-bit int.
    const size_t bytes = static_cast<size_t>(srcLen) * 4;
    test::LazyPages map(bytes);
    // Stops the test if the mapping was refused, since the next lines write through the pointer.
    ASSERT_NE(map.data(), nullptr);
    float* src = map.floats();
    src[3] = 1.5f;
    src[3 + static_cast<size_t>(factor)] = -2.5f;
    GuardedFloats dst(2);
    int32_t dstLen = 0, phase = 3;
    ErrorRecorder rec;
    tovsDownSample(src, srcLen, dst.data(), &dstLen, factor, &phase);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(dstLen, 2);
    EXPECT_EQ(dst.values(), (std::vector<float>{1.5f, -2.5f}));
    EXPECT_TRUE(dst.guardsIntact());
    // 3 + 2 factor - srcLen: the first index to keep in the next block.
    EXPECT_EQ(phase, static_cast<int32_t>(3 + 2 * static_cast<int64_t>(factor) - srcLen));
#else
    GTEST_SKIP() << "a 32-bit address space cannot hold 2^31 floats";
#endif
}

}  // namespace
}  // namespace velkor
