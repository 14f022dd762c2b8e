/*
 * Checks the in-place kernels tovsbAbs1, tovsbSqrt1 and tovsbThresh1, largely bit by bit, over
 * many short lengths and start addresses, with guards around the buffers to catch stray writes.
 * The square root has a fast estimate path and an exact path, and neighbouring elements are
 * handled in groups that share one path. Helpers here rebuild both results and the grouping, so
 * the bits of an element show which path it took. Where error reports matter, a fresh
 * ErrorRecorder is built before the kernel call, so its count belongs to that call alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/simd.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/fp_modes.h"
#include "vector/vector_checks.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;
using test::ShiftedFloats;
using test::ulpError;

constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- absolute value ------------------------------------------------------

TEST(Abs1, ClearsTheSignBitAndNothingElseAtEveryLengthAndAlignment) {
    // Signalling NaNs too: the operation moves bits, it does no arithmetic.
    const uint32_t patterns[] = {0x80000000u, 0xFF800000u, 0xFFC12345u, 0xFF800001u, 0xBF800000u, 0x3F800000u,
                                 0x80000001u, 0x7FA00000u, 0xC2F6E979u, 0x00000000u, 0x7F800000u};
    const size_t kinds = sizeof patterns / sizeof patterns[0];
    for (int32_t n = 1; n <= 40; ++n) {
        for (size_t offset = 0; offset < 4; ++offset) {
            GuardedFloats buf(static_cast<size_t>(n), offset);
            // The step 7 shares no factor with the 11 patterns, so any 11 neighbours hold each
            // pattern once, and adding n moves the pattern to another lane as the length changes.
            // For n=1 the only element is patterns[1], 0xFF800000, which must become 0x7F800000.
            // Copying bytes keeps a signalling NaN as it is, which a float assignment need not do.
            for (int32_t i = 0; i < n; ++i) std::memcpy(&buf[static_cast<size_t>(i)], &patterns[(i * 7 + n) % kinds], 4);
            tovsbAbs1(buf.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                uint32_t got;
                std::memcpy(&got, &buf[static_cast<size_t>(i)], 4);
                ASSERT_EQ(got, patterns[(i * 7 + n) % kinds] & 0x7FFFFFFFu) << n << "/" << offset << " @" << i;
            }
            ASSERT_TRUE(buf.guardsIntact()) << n << "/" << offset;
        }
        // Starts that are not a multiple of 4 bytes can never be brought to a vector boundary by
        // stepping over whole floats, so they need their own run.
        for (size_t shift : {1u, 2u, 3u}) {
            ShiftedFloats buf(static_cast<size_t>(n), shift);
            for (int32_t i = 0; i < n; ++i) buf.setBits(static_cast<size_t>(i), patterns[(i * 5 + n) % kinds]);
            tovsbAbs1(buf.data(), n);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(buf.bits(static_cast<size_t>(i)), patterns[(i * 5 + n) % kinds] & 0x7FFFFFFFu)
                    << n << " shifted " << shift << " @" << i;
            ASSERT_TRUE(buf.guardsIntact()) << n << " shifted " << shift;
        }
    }
}

// ---- square root ---------------------------------------------------------

// The estimate path's arithmetic step by step, evaluated here with the layer's
// reciprocal-square-root estimate (which differs between processors).
float estimatePathRoot(float x) {
    float y = simd::lane<0>(simd::rsqrtEstimate(simd::splat(x)));
    volatile float p = x * y;
    volatile float q = y * p;
    volatile float r = (3.0f - q) * 0.5f;
    return r * p;
}
// Rooting in double and then narrowing still gives the correctly rounded float, because 53 bits of
// precision exceed the 2*24+2 needed for the second rounding to do no harm. A subnormal float is
// an ordinary number in double, so it loses nothing on the way in.
float exactRoot(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

// Elements grouped as the kernel must group them: (first index, count).
// Blocks of 8 are one group, since a bad lane in either half sends both.
std::vector<std::pair<int32_t, int32_t>> expectedGroups(uintptr_t address, int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> groups;
    int32_t at = 0, left = n;
    // Advances address together with at and left, because each later alignment test must see the
    // address after the groups already taken.
    auto take = [&](int32_t count) {
        groups.push_back({at, count});
        at += count;
        left -= count;
        address += 4u * static_cast<uintptr_t>(count);
    };
    // Whole-float steps cannot repair this misalignment, so there is no lead-in and there are no
    // blocks of 8: n=11 gives 4, 4, 2, 1.
    if (address % 4 != 0) {
        while (left >= 4) take(4);
        if (left >= 2) take(2);
        if (left == 1) take(1);
        return groups;
    }
    if (address % 8 == 4 && left > 0) take(1);
    if (address % 16 == 8 && left > 0) {
        // A pair is needed to reach the 16-byte boundary, but only one element remains. Taking 2
        // here would make left negative and name an element past the end.
        if (left == 1) {
            take(1);
            return groups;
        }
        take(2);
    }
    // With fewer than 4 elements left the boundary is not reached, and the pair and single at the
    // end pick up the rest.
    if (address % 32 == 16 && left >= 4) take(4);
    if (address % 32 == 0)
        while (left >= 8) take(8);
    // Fewer than 8 elements remain here, so each of the three tail sizes is needed at most once.
    if (left >= 4) take(4);
    if (left >= 2) take(2);
    if (left == 1) take(1);
    return groups;
}

// Positive values whose estimate-path root differs from the correctly
// rounded one, so that the result shows the path the element took.
std::vector<float> pathRevealingValues() {
    std::vector<float> found;
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(0.01f, 1000.0f);
    while (found.size() < 64) {
        float x = d(gen);
        if (bitsOf(estimatePathRoot(x)) != bitsOf(exactRoot(x))) found.push_back(x);
    }
    return found;
}

// The two inputs differ only in the third element. The zero moves all four elements to the exact
// path, giving exactly 2, 3, 0, 4, while a 1 in its place leaves them on the estimate path, where
// the roots are only close.
TEST(Sqrt1, WorkedGroupOfFourTakesThePathItsElementsChoose) {
    // At a 32-byte boundary a vector of 4 is one group of the tail.
    struct Case {
        float in[4];
        float root[4];
        bool exact;
    } cases[] = {
        {{4.0f, 9.0f, 0.0f, 16.0f}, {2.0f, 3.0f, 0.0f, 4.0f}, true},
        {{4.0f, 9.0f, 1.0f, 16.0f}, {2.0f, 3.0f, 1.0f, 4.0f}, false},
    };
    for (const Case& c : cases) {
        ErrorRecorder rec;
        GuardedFloats buf(4, 0);
        buf.fill({c.in[0], c.in[1], c.in[2], c.in[3]});
        tovsbSqrt1(buf.data(), 4);
        // A positive zero changes the path but is not an error, so neither case may report.
        EXPECT_TRUE(rec.empty());
        for (size_t i = 0; i < 4; ++i) {
            if (c.exact)
                EXPECT_EQ(bitsOf(buf[i]), bitsOf(c.root[i])) << i;
            else
                EXPECT_LE(ulpError(buf[i], c.root[i]), 5.0) << i << ": " << buf[i];
            // Stronger than the tolerance above: the bits must be those of the expected path, so a
            // result from the wrong path fails wherever the two differ.
            EXPECT_EQ(bitsOf(buf[i]), bitsOf(c.exact ? exactRoot(c.in[i]) : estimatePathRoot(c.in[i]))) << i;
        }
    }
}

// The exact path's documented result for one element: elements that are
// not >= 0 (negatives, NaNs of either sign) give +0.0, -0.0 gives -0.0, and
// everything else (zero, subnormals, +inf) its correctly rounded root.
uint32_t exactPathRoot(uint32_t in) {
    if (in == 0x80000000u) return in;
    if ((in & 0x80000000u) || (in & 0x7FFFFFFFu) > 0x7F800000u) return 0;
    return bitsOf(exactRoot(floatOf(in)));
}

// Elements that are not positive normal numbers, each of which sends its
// group to the exact path: zeros, negatives, NaNs (quiet and signalling, of
// either sign), infinities, subnormals of either sign (the smallest, the
// largest, one between).
const uint32_t kNotForEstimate[] = {0x00000000u, 0x80000000u, 0xBF800000u, 0x7FC00000u, 0xFFC00001u, 0x7F800001u,
                                    0x7F800000u, 0xFF800000u, 0x00000001u, 0x007FFFFFu, 0x00123456u, 0x80000001u,
                                    0x807FFFFFu};

TEST(Sqrt1, EachGroupTakesItsOwnPath) {
    // One element that is not a positive number sends its own group, and no
    // other, to the exact path; every other group keeps the estimate.
    const std::vector<float> pool = pathRevealingValues();
    for (uint32_t oddBits : kNotForEstimate) {
      for (int32_t n = 1; n <= 40; ++n) {
        for (size_t offset = 0; offset < 5; ++offset) {  // offset 4: off the 4-byte grid
            for (int32_t j = 0; j < n; ++j) {
                // Built anew for each position of the odd element, so the report count at the end
                // covers one kernel call.
                ErrorRecorder rec;
                GuardedFloats aligned(static_cast<size_t>(n), offset % 4);
                ShiftedFloats shifted(static_cast<size_t>(n), 2);
                const bool onGrid = offset < 4;
                float* data = onGrid ? aligned.data() : shifted.data();
                // Writes raw bits into whichever buffer this offset uses, so that signalling NaNs
                // and the sign of zero arrive unchanged.
                auto put = [&](int32_t i, uint32_t b) {
                    if (onGrid) std::memcpy(&aligned[static_cast<size_t>(i)], &b, 4);
                    else shifted.setBits(static_cast<size_t>(i), b);
                };
                auto got = [&](int32_t i) {
                    return onGrid ? bitsOf(aligned[static_cast<size_t>(i)]) : shifted.bits(static_cast<size_t>(i));
                };
                // Shifting by 3*j gives the odd element different neighbours at each position. The
                // modulo is needed because the index reaches 39+117=156 and the pool holds 64
                // values.
                for (int32_t i = 0; i < n; ++i) put(i, bitsOf(pool[static_cast<size_t>(i + 3 * j) % pool.size()]));
                // Must follow the fill, which also writes element j.
                put(j, oddBits);
                tovsbSqrt1(data, n);
                // The groups come from the real address of the data, since the same n splits
                // differently at each alignment.
                for (auto [first, count] : expectedGroups(reinterpret_cast<uintptr_t>(data), n)) {
                    // True for the one group that holds j. With groups starting at 0, 1, 3, 7 and
                    // 11 and j=5, elements 3 to 6 must have exact roots and all others must keep
                    // the estimate.
                    const bool exactGroup = j >= first && j < first + count;
                    for (int32_t i = first; i < first + count; ++i) {
                        // The odd element follows the rules of exactPathRoot and is checked after
                        // the loop.
                        if (i == j) continue;
                        float x = pool[static_cast<size_t>(i + 3 * j) % pool.size()];
                        uint32_t want = bitsOf(exactGroup ? exactRoot(x) : estimatePathRoot(x));
                        ASSERT_EQ(got(i), want) << std::hex << oddBits << std::dec << " n=" << n << " offset="
                                                << offset << " odd@" << j << " i=" << i
                                                << (exactGroup ? " (exact group)" : " (estimate group)");
                    }
                }
                ASSERT_EQ(got(j), exactPathRoot(oddBits)) << std::hex << oddBits << std::dec << " " << n << "/"
                                                          << offset << " @" << j;
                ASSERT_TRUE(onGrid ? aligned.guardsIntact() : shifted.guardsIntact()) << n << "/" << offset;
                // Reporting goes by the sign bit alone: -0.0 and a NaN with the sign set count, a
                // positive NaN does not.
                ASSERT_EQ(rec.reports().size(), (oddBits & 0x80000000u) ? 1u : 0u) << n << "/" << offset << " @" << j;
            }
        }
      }
    }
}

TEST(Sqrt1, VectorsOfSpecialValuesOnly) {
    // Every group on the exact path, with every class next to every other
    // (zeros of both signs beside subnormals, in singles and pairs as well
    // as groups and blocks), and subnormals only; at every start modulo 32
    // bytes and off the 4-byte grid.
    std::mt19937 gen(31);
    for (bool subnormalsOnly : {false, true}) {
        for (int32_t n = 1; n <= 40; ++n) {
            for (size_t offset = 0; offset < 9; ++offset) {  // offset 8: off the 4-byte grid
                std::vector<uint32_t> in(static_cast<size_t>(n));
                // The subnormal draw runs from 1 to 0x007FFFFF, so it never yields zero. The other
                // branch picks from the whole table, where each entry forces the exact path;
                // expectedGroups is therefore not needed here.
                for (uint32_t& b : in)
                    b = subnormalsOnly ? 1u + static_cast<uint32_t>(gen() % 0x007FFFFFu)
                                       : kNotForEstimate[gen() % std::size(kNotForEstimate)];
                // One report is expected per call however many elements carry the sign, so a flag
                // is enough and no count is kept.
                bool anySign = false;
                for (uint32_t b : in) anySign |= (b & 0x80000000u) != 0;
                ErrorRecorder rec;
                GuardedFloats aligned(static_cast<size_t>(n), offset % 8);
                ShiftedFloats shifted(static_cast<size_t>(n), 1);
                const bool onGrid = offset < 8;
                for (int32_t i = 0; i < n; ++i) {
                    if (onGrid) std::memcpy(&aligned[static_cast<size_t>(i)], &in[static_cast<size_t>(i)], 4);
                    else shifted.setBits(static_cast<size_t>(i), in[static_cast<size_t>(i)]);
                }
                tovsbSqrt1(onGrid ? aligned.data() : shifted.data(), n);
                for (int32_t i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    const uint32_t got = onGrid ? bitsOf(aligned[k]) : shifted.bits(k);
                    ASSERT_EQ(got, exactPathRoot(in[k])) << std::hex << "sqrt(0x" << in[k] << ")" << std::dec << ", n "
                                                         << n << ", offset " << offset << ", element " << i;
                }
                ASSERT_TRUE(onGrid ? aligned.guardsIntact() : shifted.guardsIntact()) << n << "/" << offset;
                ASSERT_EQ(rec.reports().size(), anySign ? 1u : 0u) << n << "/" << offset;
            }
        }
    }
}

TEST(Sqrt1, EverySubnormalGetsItsCorrectlyRoundedRoot) {
    // All 2^23 - 1 positive subnormals, then their negatives, which become
    // +0.0 and are reported once.
    for (uint32_t sign : {0u, 0x80000000u}) {
        const size_t count = 0x007FFFFFu;
        // The buffer holds element m-1 for mantissa m, because m=0 would be zero and not a
        // subnormal. The 8388607 elements fit easily in the int32_t length.
        GuardedFloats buf(count, 3);
        for (uint32_t m = 1; m <= count; ++m) {
            const uint32_t b = sign | m;
            std::memcpy(&buf[m - 1], &b, 4);
        }
        ErrorRecorder rec;
        tovsbSqrt1(buf.data(), static_cast<int32_t>(count));
        // Even the smallest input, 2^-149, has a root near 5.3e-23, which is a normal float, so
        // each expected root has full precision.
        for (uint32_t m = 1; m <= count; ++m)
            ASSERT_EQ(bitsOf(buf[m - 1]), exactPathRoot(sign | m)) << std::hex << "sqrt(0x" << (sign | m) << ")";
        EXPECT_EQ(rec.reports().size(), sign ? 1u : 0u);
        EXPECT_TRUE(buf.guardsIntact());
    }
}

TEST(Sqrt1, LeavesTheCallersFlushModesAndHonoursThem) {
    // With subnormal operands read as zero (the caller's choice), a
    // subnormal is the zero the processor reads, of its sign: +0.0, or -0.0
    // and a report; the control word is the caller's afterwards.
    using test::kDenormalsAreZero;
    using test::kFlushToZero;
    // The control word as the test found it. It serves as the base for each mode and is put back
    // after every kernel call.
    const unsigned int saved = test::fpControl();
    for (unsigned int mode : test::flushModes()) {
        for (uint32_t sign : {0u, 0x80000000u}) {
#if defined(VELKOR_SIMD_SCALAR)
            // The scalar twin follows the instructions' rules for NaN results
            // in its own code, which knows nothing of the mode.
            if (sign && (mode & kDenormalsAreZero)) continue;
#endif
            // With 1 all 37 elements are subnormal. With 3 they stand at 0, 3, up to 36 with 4.0
            // between them, which mixes ordinary values into their groups.
            for (int32_t every : {1, 3}) {
                const int32_t n = 37;
                GuardedFloats buf(static_cast<size_t>(n), 1);
                std::vector<uint32_t> in(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i) {
                    const uint32_t subnormal = sign | (0x00023456u + static_cast<uint32_t>(i));
                    in[static_cast<size_t>(i)] = i % every == 0 ? subnormal : 0x40800000u;
                    std::memcpy(&buf[static_cast<size_t>(i)], &in[static_cast<size_t>(i)], 4);
                }
                ErrorRecorder rec;
                // Both flush bits are cleared before the mode is added, so a setting already
                // present in saved cannot leak into the case; the other control bits stay as they
                // were.
                test::setFpControl((saved & ~(kFlushToZero | kDenormalsAreZero)) | mode);
                // Status bits are masked out because arithmetic may raise sticky exception flags
                // in the same word, which is not a change of the caller's settings.
                const unsigned int before = test::fpControl() & ~test::kFpStatusBits;
                tovsbSqrt1(buf.data(), n);
                const unsigned int after = test::fpControl() & ~test::kFpStatusBits;
                // Restored before any check, for two reasons: a failing ASSERT returns from the
                // test at once and would leave the mode set, and the expected roots below must be
                // worked out without subnormals being read as zero.
                test::setFpControl(saved);
                ASSERT_EQ(after, before) << "mode " << std::hex << mode;
                for (int32_t i = 0; i < n; ++i) {
                    const uint32_t x = in[static_cast<size_t>(i)], got = bitsOf(buf[static_cast<size_t>(i)]);
                    if (x == 0x40800000u) {  // 4.0, in a group of either path
                        // The grouping is not rebuilt here, so either path's answer for 4.0 is
                        // accepted.
                        ASSERT_TRUE(got == bitsOf(exactRoot(4.0f)) || got == bitsOf(estimatePathRoot(4.0f))) << i;
                        continue;
                    }
                    // When operands are read as zero the expected bits equal sign itself, 0 or
                    // 0x80000000, which are +0.0 and -0.0. Flushing results alone changes nothing,
                    // since these roots are normal numbers.
                    ASSERT_EQ(got, (mode & kDenormalsAreZero) ? sign : exactPathRoot(x))
                        << "mode " << std::hex << mode << ", sqrt(0x" << x << ")" << std::dec << " @" << i;
                }
                // The count does not depend on the mode: a negative subnormal read as -0.0 still
                // has its sign bit.
                ASSERT_EQ(rec.reports().size(), sign ? 1u : 0u) << "mode " << std::hex << mode;
            }
        }
    }
}

TEST(Sqrt1, SingleElementsTakeTheEstimatePathWhenPositive) {
    // The spare lanes of a single or a pair never send it to the exact path.
    const std::vector<float> pool = pathRevealingValues();
    // Up to three elements never form a group of 4, so only singles and pairs occur: n=3 splits
    // into 2 and 1 at offset 0, and into 1 and 2 at offset 1. An unused lane counted as zero would
    // give the exact root and fail the bit comparison.
    for (size_t offset = 0; offset < 4; ++offset) {
        for (int32_t n : {1, 2, 3}) {
            GuardedFloats buf(static_cast<size_t>(n), offset);
            for (int32_t i = 0; i < n; ++i) buf[static_cast<size_t>(i)] = pool[static_cast<size_t>(i)];
            tovsbSqrt1(buf.data(), n);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(bitsOf(buf[static_cast<size_t>(i)]), bitsOf(estimatePathRoot(pool[static_cast<size_t>(i)])))
                    << n << "/" << offset << " @" << i;
        }
    }
}

// The recording handler, plus a copy of the vector as it stands when the
// report is made.
struct SnapshotAtReport {
    static inline const float* vec = nullptr;
    static inline int32_t len = 0;
    static inline std::vector<uint32_t> seen;
    static StatusCode handler(StatusCode status, const char*, const char*, const char*, int32_t) {
        seen.resize(static_cast<size_t>(len));
        std::memcpy(seen.data(), vec, seen.size() * 4);
        // Hands the status back unchanged.
        return status;
    }
};

TEST(Sqrt1, ElementsWithTheSignBitAreReportedAfterTheWholeVectorIsWritten) {
    struct Case {
        const char* what;
        uint32_t in;
        uint32_t out;
        bool reported;
    } cases[] = {
        {"-1.0", 0xBF800000u, 0x00000000u, true},     {"-0.0", 0x80000000u, 0x80000000u, true},
        {"NaN", 0x7FC00000u, 0x00000000u, false},     {"-NaN", 0xFFC00001u, 0x00000000u, true},
        {"-inf", 0xFF800000u, 0x00000000u, true},     {"-denormal", 0x80000001u, 0x00000000u, true},
        {"+0.0", 0x00000000u, 0x00000000u, false},
    };
    for (const Case& c : cases) {
        // At offset 1 the 13 elements split into 1, 2, 4, 4, 2, so these positions are the leading
        // single, the end of the first group of 4, and the last element of the closing pair.
        for (int32_t at : {0, 6, 12}) {
            const int32_t n = 13;
            GuardedFloats buf(n, 1);
            // Squares from 1 to 169, so element i has the root i+1 and is never itself a cause for
            // a report.
            for (int32_t i = 0; i < n; ++i) buf[static_cast<size_t>(i)] = static_cast<float>((i + 1) * (i + 1));
            std::memcpy(&buf[static_cast<size_t>(at)], &c.in, 4);
            ErrorRecorder rec;
            SnapshotAtReport::vec = buf.data();
            SnapshotAtReport::len = n;
            SnapshotAtReport::seen.clear();
            // Set after rec is constructed so that this handler is the one in force during the
            // call. The outcome is then read from getStatus and the snapshot, not from rec.
            getContext()->errorHandler = &SnapshotAtReport::handler;
            tovsbSqrt1(buf.data(), n);
            EXPECT_EQ(bitsOf(buf[static_cast<size_t>(at)]), c.out) << c.what << " @" << at;
            for (int32_t i = 0; i < n; ++i)
                if (i != at) {
                    // A neighbour may share the odd element's group or not, so the tolerance
                    // allows for both paths.
                    EXPECT_LE(ulpError(buf[static_cast<size_t>(i)], i + 1), 5.0) << c.what << " @" << i;
                }
            if (c.reported) {
                EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT) << c.what;
                // An ASSERT, because the loop below indexes seen, which is empty if the handler
                // did not run.
                ASSERT_EQ(SnapshotAtReport::seen.size(), static_cast<size_t>(n)) << c.what << ": no report";
                // Equal bits in the snapshot and in the final vector mean that the elements had
                // their final values when the report was made, including those after the offending
                // one.
                for (int32_t i = 0; i < n; ++i)
                    EXPECT_EQ(SnapshotAtReport::seen[static_cast<size_t>(i)], bitsOf(buf[static_cast<size_t>(i)]))
                        << c.what << ": element " << i << " not yet written at the report";
            } else {
                EXPECT_EQ(getStatus(), STATUS_OK) << c.what;
                // The handler fills seen, so an empty snapshot shows that it was not called.
                EXPECT_TRUE(SnapshotAtReport::seen.empty()) << c.what;
            }
        }
    }
}

// Two negative elements, at 2 and 4, must still give a single report, and both must become +0.0.
TEST(Sqrt1, ReportsNegativeElementsWithItsNamesAndText) {
    ErrorRecorder rec;
    float v[6] = {1.0f, 4.0f, -9.0f, 16.0f, -25.0f, 36.0f};
    tovsbSqrt1(v, 6);
    EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbSqrt1", "Element of input vector is negative",
                                   "tovvec"));
    EXPECT_EQ(bitsOf(v[2]), 0u);
    EXPECT_EQ(bitsOf(v[4]), 0u);
}

TEST(Sqrt1, InfinityAndSubnormalsGetTheirIeeeRoots) {
    // Their groups take the exact path (the estimate path has no meaning for
    // them), so every element of those groups is correctly rounded.
    const uint32_t specials[] = {0x7F800000u, 0x00000001u, 0x007FFFFFu, 0x00400000u};
    for (uint32_t s : specials) {
        // Tries all eight lanes, so the special value falls in each half of the block and must
        // send the other half to the exact path as well.
        for (int32_t at = 0; at < 8; ++at) {
            GuardedFloats buf(8, 0);  // one block of 8
            const std::vector<float> pool = pathRevealingValues();
            for (size_t i = 0; i < 8; ++i) buf[i] = pool[i];
            std::memcpy(&buf[static_cast<size_t>(at)], &s, 4);
            ErrorRecorder rec;
            tovsbSqrt1(buf.data(), 8);
            // None of these specials has the sign bit, so taking the exact path must not cause a
            // report.
            EXPECT_TRUE(rec.empty());
            for (size_t i = 0; i < 8; ++i) {
                float x = static_cast<int32_t>(i) == at ? floatOf(s) : pool[i];
                EXPECT_EQ(bitsOf(buf[i]), bitsOf(exactRoot(x))) << std::hex << s << " @" << at << " i=" << i;
            }
        }
    }
}

// ---- threshold -----------------------------------------------------------

TEST(Thresh1, WorkedValuesForEachRelation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t relation;
        float out[3];
    } cases[] = {
        {CLIP_BELOW, {0.0f, 2.0f, 0.0f}},
        {CLIP_ABOVE, {-1.0f, 0.0f, 0.0f}},
        {7, {-1.0f, 0.0f, 0.0f}},
        {-1, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        float v[3] = {-1.0f, 2.0f, nan};
        ErrorRecorder rec;
        tovsbThresh1(v, 3, 0.0f, c.relation);
        EXPECT_TRUE(rec.empty());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bitsOf(v[i]), bitsOf(c.out[i])) << "relation " << c.relation << " @" << i;
    }
}

TEST(Thresh1, GivesTheComparisonResultBitForBitAtEveryLengthAndAlignment) {
    // Equal elements (a zero of the other sign included), NaN elements and a
    // NaN level all come out as the level's own bits.
    const uint32_t values[] = {0xBF800000u, 0x40000000u, 0x7FC00000u, 0x80000000u, 0x00000000u, 0x3F000000u,
                               0xFF800000u, 0x7F800000u, 0xFFC0DEADu, 0x3E800000u, 0x00000001u, 0xC1200000u};
    const uint32_t levels[] = {0x00000000u, 0x80000000u, 0x3F000000u, 0x7FC01234u, 0xFF800000u};
    const size_t kinds = sizeof values / sizeof values[0];
    for (uint32_t levelBits : levels) {
        const float level = floatOf(levelBits);
        for (int32_t relation : {0, 1, 7, INT32_MIN}) {
            for (int32_t n = 1; n <= 40; ++n) {
                for (size_t offset = 0; offset < 5; ++offset) {
                    GuardedFloats buf(static_cast<size_t>(n), offset % 4);
                    ShiftedFloats shifted(static_cast<size_t>(n), 3);
                    for (int32_t i = 0; i < n; ++i) {
                        // The step 5 shares no factor with the 12 values, so any 12 neighbours
                        // hold each value once, and n shifts the lanes they land in.
                        uint32_t b = values[static_cast<size_t>(i * 5 + n) % kinds];
                        std::memcpy(&buf[static_cast<size_t>(i)], &b, 4);
                        shifted.setBits(static_cast<size_t>(i), b);
                    }
                    tovsbThresh1(offset < 4 ? buf.data() : shifted.data(), n, level, relation);
                    for (int32_t i = 0; i < n; ++i) {
                        uint32_t b = values[static_cast<size_t>(i * 5 + n) % kinds];
                        float x = floatOf(b);
                        // Both comparisons are strict, so an equal element is replaced. With level
                        // -0.0, an element +0.0 compares equal and must come out as 0x80000000,
                        // which only a comparison of bits can show. With a NaN level nothing is
                        // kept.
                        bool keep = relation == 0 ? x > level : x < level;
                        uint32_t got = offset < 4 ? bitsOf(buf[static_cast<size_t>(i)]) : shifted.bits(static_cast<size_t>(i));
                        // Compared as bits so that a NaN level must arrive with its payload
                        // intact; comparing floats would fail on any NaN.
                        ASSERT_EQ(got, keep ? b : levelBits)
                            << std::hex << "level " << levelBits << " relation " << std::dec << relation << " n=" << n
                            << " offset " << offset << " @" << i;
                    }
                    ASSERT_TRUE(offset < 4 ? buf.guardsIntact() : shifted.guardsIntact());
                }
            }
        }
    }
}

// ---- checks --------------------------------------------------------------

TEST(VecChecks, LengthThenPointerAndNothingWritten) {
    enum Op { Abs, Sqrt, Thresh };
    struct Case {
        Op op;
        const char* name;
        int32_t len;
        bool nullVec;
        const char* context;
    } cases[] = {
        {Abs, "tovsbAbs1", 0, true, "len<=0"},       {Abs, "tovsbAbs1", -3, false, "len<=0"},
        {Abs, "tovsbAbs1", INT_MIN, false, "len<=0"}, {Abs, "tovsbAbs1", 4, true, "vec==0"},
        {Sqrt, "tovsbSqrt1", 0, true, "len<=0"},     {Sqrt, "tovsbSqrt1", -1, false, "len<=0"},
        {Sqrt, "tovsbSqrt1", 4, true, "vec==0"},     {Thresh, "tovsbThresh1", 0, true, "len<=0"},
        {Thresh, "tovsbThresh1", INT_MIN, false, "len<=0"}, {Thresh, "tovsbThresh1", 4, true, "vec==0"},
    };
    for (const Case& c : cases) {
        ErrorRecorder rec;
        // Negative values, so that any pass of a kernel would show.
        GuardedFloats buf(4);
        buf.fill({-1.0f, -2.0f, -3.0f, -4.0f});
        float* vec = c.nullVec ? nullptr : buf.data();
        switch (c.op) {
            case Abs: tovsbAbs1(vec, c.len); break;
            case Sqrt: tovsbSqrt1(vec, c.len); break;
            case Thresh: tovsbThresh1(vec, c.len, 0.0f, CLIP_BELOW); break;
        }
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, c.name, c.context, "tovvec")) << c.name;
        EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT);
        // The buffer is compared even when null was passed. Its values -1 to -4 would be changed
        // by any of the three operations, so equality shows that the call stopped at the check.
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(buf[i], -1.0f - static_cast<float>(i)) << c.name;
        EXPECT_TRUE(buf.guardsIntact());
    }
}

}  // namespace
}  // namespace velkor
