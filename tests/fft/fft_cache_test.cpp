// The per-order table cache and the work buffer as the two transforms use
// them: what a call builds, shares, keeps and releases, the flush and retry
// after a failed allocation, the out-of-memory report, and the argument
// checks with their order.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "fft/fft_reference.h"
#include "fft/fft_tables.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::GuardedFloats;

using FftFn = void (*)(float*, int32_t, int32_t);

struct Op {
    const char* name;
    FftFn fn;
    bool real;
};
const Op kOps[] = {{"tovsRealFft", tovsRealFft, true}, {"tovsCcsFft", tovsCcsFft, false}};

// Every cache entry and the FFT work buffer at one moment.
struct Snapshot {
    const void* entries[5][kFftSlots];
    const float* work;
    int32_t workSize;

    static Snapshot take() {
        const LibContext* c = getContext();
        Snapshot s{};
        for (int i = 0; i < kFftSlots; ++i) {
            s.entries[0][i] = c->bitReversalTables[i];
            s.entries[1][i] = c->stageTwiddleTables[i];
            s.entries[2][i] = c->longTwiddleTables[i];
            s.entries[3][i] = c->realSplitTables[i];
            s.entries[4][i] = c->ccsSplitTables[i];
        }
        s.work = c->workBuffers[fft::FFT_WORK_KIND];
        s.workSize = c->workBufferSizes[fft::FFT_WORK_KIND];
        return s;
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(entries, o.entries, sizeof entries) == 0 && work == o.work && workSize == o.workSize;
    }
};
const char* const kArrayNames[5] = {"bitReversal", "stageTwiddle", "longTwiddle", "realSplit", "ccsSplit"};

// The entries a first transform of `order` fills: (array, index) pairs.
std::vector<std::pair<int, int>> entriesOf(int order, bool real) {
    const int L = order - 1;
    std::vector<std::pair<int, int>> e = {{0, L}, {real ? 3 : 4, order}};
    if (L <= 14) {
        e.push_back({1, L});
    } else {
        e.push_back({2, L});
        e.push_back({1, 14});
    }
    return e;
}

// Which entries are set, as text, for readable failures.
std::string filled(const Snapshot& s) {
    std::string out;
    for (int a = 0; a < 5; ++a)
        for (int i = 0; i < kFftSlots; ++i)
            if (s.entries[a][i]) out += std::string(kArrayNames[a]) + "[" + std::to_string(i) + "] ";
    return out + "work " + std::to_string(s.workSize);
}

std::string expected(const std::vector<std::pair<int, int>>& e, int32_t workSize) {
    Snapshot s{};
    for (auto [a, i] : e) s.entries[a][i] = &s;  // any non-null mark
    s.workSize = workSize;
    return filled(s);
}

class FftCache : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        alloc_testing::reset();
        clear();
    }
    static void clear() {
        fft::flushFftTables();
        fft::releaseWorkBuffer(fft::FFT_WORK_KIND);
    }
    // A transform on fresh data in a buffer of its own.
    static void transform(const Op& op, int32_t order, int32_t flags = FFT_FORWARD, size_t offset = 0) {
        const size_t n = size_t{1} << order;
        GuardedFloats buf(n + 2, offset);
        buf.fill(test::randomSignal(n + 2, 5));
        op.fn(buf.data(), order, flags);
    }
    test::AllocGuard alloc_;
    ErrorRecorder rec_;
};

TEST_F(FftCache, OrdersZeroAndOneAllocateNothing) {
    for (const Op& op : kOps) {
        for (int32_t order : {0, 1}) {
            for (int32_t flags : {FFT_FORWARD, FFT_INVERSE, FFT_TABLES_ONLY}) {
                float v[4] = {1, 2, 3, 4};
                const uint64_t calls = alloc_testing::mallocCalls();
                op.fn(flags == FFT_TABLES_ONLY ? nullptr : v, order, flags);
                EXPECT_EQ(alloc_testing::mallocCalls(), calls) << op.name << " order " << order;
                EXPECT_EQ(filled(Snapshot::take()), "work 0") << op.name << " order " << order;
            }
        }
    }
    EXPECT_TRUE(rec_.empty());
}

// First call: exactly the order's entries and the 16384-point work buffer.
// Second call: nothing changes and nothing is allocated.  The other operation
// of the same order adds only its own split table.
TEST_F(FftCache, FirstCallBuildsTheOrdersEntriesAndTheSecondReusesThem) {
    for (int32_t order : {2, 3, 4, 6, 11, 15, 16, 17}) {
        for (int first = 0; first < 2; ++first) {
            clear();
            const Op& a = kOps[first];
            const Op& b = kOps[1 - first];
            transform(a, order);
            const Snapshot afterFirst = Snapshot::take();
            EXPECT_EQ(filled(afterFirst), expected(entriesOf(order, a.real), fft::FFT_WORK_MIN))
                << a.name << " order " << order;

            const uint64_t calls = alloc_testing::mallocCalls();
            transform(a, order, FFT_INVERSE);
            transform(a, order, FFT_FORWARD, 1);  // misaligned: the work buffer, no allocation
            EXPECT_EQ(alloc_testing::mallocCalls(), calls) << a.name << " order " << order;
            EXPECT_TRUE(Snapshot::take() == afterFirst) << a.name << " order " << order;

            transform(b, order);
            const Snapshot both = Snapshot::take();
            std::vector<std::pair<int, int>> e = entriesOf(order, a.real);
            e.push_back({b.real ? 3 : 4, order});
            EXPECT_EQ(filled(both), expected(e, fft::FFT_WORK_MIN)) << order;
            // Shared list and twiddles: the very same blocks.
            EXPECT_EQ(both.entries[0][order - 1], afterFirst.entries[0][order - 1]);
            EXPECT_EQ(both.entries[1][order <= 15 ? order - 1 : 14], afterFirst.entries[1][order <= 15 ? order - 1 : 14]);
        }
    }
    EXPECT_TRUE(rec_.empty());
}

TEST_F(FftCache, ReleaseEmptiesTheOrdersEntriesAndTheWorkBuffer) {
    struct Case {
        int32_t order;
        const Op& op;
    } cases[] = {{10, kOps[0]}, {10, kOps[1]}, {3, kOps[0]}, {16, kOps[1]}, {17, kOps[0]}};
    for (const Case& c : cases) {
        clear();
        // Another order, and the other operation of the same order.
        transform(kOps[0], 6);
        transform(kOps[0], c.order);
        transform(kOps[1], c.order);
        const Snapshot before = Snapshot::take();
        const int64_t live = alloc_testing::liveBlocks();
        c.op.fn(nullptr, c.order, FFT_RELEASE | FFT_FORWARD);
        const Snapshot after = Snapshot::take();

        std::vector<std::pair<int, int>> gone = entriesOf(c.order, c.op.real);
        std::vector<std::pair<int, int>> kept;
        for (auto e : entriesOf(6, true)) kept.push_back(e);
        kept.push_back({c.op.real ? 4 : 3, c.order});
        EXPECT_EQ(filled(after), expected(kept, 0)) << c.op.name << " " << c.order;
        EXPECT_EQ(alloc_testing::liveBlocks(), live - static_cast<int64_t>(gone.size()) - 1);
        for (auto [a, i] : kept) EXPECT_EQ(after.entries[a][i], before.entries[a][i]);

        // The next transform rebuilds exactly what was released.
        transform(c.op, c.order);
        kept.insert(kept.end(), gone.begin(), gone.end());
        EXPECT_EQ(filled(Snapshot::take()), expected(kept, fft::FFT_WORK_MIN)) << c.op.name << " " << c.order;
    }
    EXPECT_TRUE(rec_.empty());
}

TEST_F(FftCache, ReleaseOfALargeOrderAlsoEmptiesTheStageTwiddlesOfTheKernel) {
    transform(kOps[0], 15);  // uses stageTwiddleTables[14] directly
    transform(kOps[0], 16);
    tovsRealFft(nullptr, 16, FFT_RELEASE);
    const Snapshot s = Snapshot::take();
    EXPECT_EQ(s.entries[1][14], nullptr);
    EXPECT_EQ(s.entries[2][15], nullptr);
    EXPECT_NE(s.entries[0][14], nullptr);  // order 15's list stays
    // Order 15 then builds its twiddles again and still transforms correctly.
    GuardedFloats buf(size_t{1} << 15 | 2);
    buf.fill(std::vector<float>(size_t{1} << 15, 1.0f));
    tovsRealFft(buf.data(), 15, FFT_FORWARD);
    EXPECT_NE(getContext()->stageTwiddleTables[14], nullptr);
    EXPECT_EQ(buf[0], 32768.0f);
    EXPECT_EQ(buf[2], 0.0f);
    EXPECT_TRUE(rec_.empty());
}

TEST_F(FftCache, ReleaseAcceptsAnyOrderAndChecksNothing) {
    for (const Op& op : kOps) {
        for (int32_t order : {INT_MIN, -1, 0, 1, 5, 31, 32, 33, INT_MAX}) {
            transform(op, 5);
            op.fn(nullptr, order, FFT_RELEASE);
            op.fn(nullptr, order, FFT_RELEASE | FFT_TABLES_ONLY | FFT_FORWARD | FFT_INVERSE);
            EXPECT_EQ(getContext()->workBuffers[fft::FFT_WORK_KIND], nullptr) << order;
        }
    }
    EXPECT_TRUE(rec_.empty());
}

// The acquisition of order 10 with another order cached, failing at each of
// its allocations in turn: the call succeeds with the same bits, the other
// order's tables are flushed, nothing leaks.
TEST_F(FftCache, AFailedTableAllocationFlushesEverythingAndRetriesOnce) {
    const int32_t order = 10;
    const size_t n = size_t{1} << order;
    const std::vector<float> x = test::randomSignal(n + 2, 9);
    for (const Op& op : kOps) {
        clear();
        transform(kOps[0], 6);
        std::vector<float> want = x;
        const uint64_t before = alloc_testing::mallocCalls();
        op.fn(want.data(), order, FFT_FORWARD);
        const uint64_t tableAllocs = alloc_testing::mallocCalls() - before;  // the work buffer exists already
        const int64_t liveWhenDone = alloc_testing::liveBlocks();
        ASSERT_GE(tableAllocs, 3u);
        for (uint64_t fail = 1; fail <= tableAllocs; ++fail) {
            clear();
            transform(kOps[0], 6);
            alloc_testing::failNthMalloc(static_cast<int64_t>(fail));
            std::vector<float> got = x;
            op.fn(got.data(), order, FFT_FORWARD);
            EXPECT_TRUE(rec_.empty()) << op.name << " failing allocation " << fail;
            EXPECT_EQ(std::memcmp(got.data(), want.data(), (n + 2) * 4), 0) << op.name << " failing " << fail;
            const Snapshot s = Snapshot::take();
            EXPECT_EQ(filled(s), expected(entriesOf(order, op.real), fft::FFT_WORK_MIN))
                << op.name << " failing allocation " << fail << ": order 6 flushed";
            EXPECT_EQ(alloc_testing::liveBlocks(), liveWhenDone - 3) << op.name << " failing " << fail;
        }
    }
}

// Every allocation from the k-th on fails: the retry fails too, which is the
// out-of-memory report; samps is untouched and nothing is left allocated.
TEST_F(FftCache, ARetryThatFailsTooIsReportedAsOutOfMemory) {
    const int32_t order = 12;
    const size_t n = size_t{1} << order;
    for (const Op& op : kOps) {
        clear();
        const uint64_t before = alloc_testing::mallocCalls();
        transform(op, order);
        const uint64_t allocs = alloc_testing::mallocCalls() - before;
        for (uint64_t k = 1; k < allocs; ++k) {  // the last one is the work buffer
            clear();
            rec_.clear();
            const int64_t live = alloc_testing::liveBlocks();
            GuardedFloats buf(n + 2);
            const std::vector<float> x = test::randomSignal(n + 2, 4);
            buf.fill(x);
            alloc_testing::failFromNthMalloc(static_cast<int64_t>(k));
            op.fn(buf.data(), order, FFT_FORWARD);
            alloc_testing::reset();
            EXPECT_TRUE(test::onlyReportIs(rec_, STATUS_OUT_OF_MEMORY, op.name, "No working Twd memory", "tovffts"))
                << "failing from allocation " << k;
            EXPECT_EQ(std::memcmp(buf.data(), x.data(), (n + 2) * 4), 0);
            EXPECT_EQ(alloc_testing::liveBlocks(), live) << "failing from allocation " << k;
            EXPECT_EQ(filled(Snapshot::take()), "work 0");
        }
    }
}

// The work buffer is not retried: the report comes at once and the tables
// stay cached; the next call succeeds.
TEST_F(FftCache, AFailedWorkBufferIsReportedAtOnce) {
    for (const Op& op : kOps) {
        clear();
        const uint64_t before = alloc_testing::mallocCalls();
        transform(op, 9);
        const uint64_t allocs = alloc_testing::mallocCalls() - before;
        clear();
        rec_.clear();
        alloc_testing::failNthMalloc(static_cast<int64_t>(allocs));
        float* none = nullptr;
        op.fn(none, 9, FFT_TABLES_ONLY);
        EXPECT_TRUE(test::onlyReportIs(rec_, STATUS_OUT_OF_MEMORY, op.name, "No working Twd memory", "tovffts"));
        EXPECT_EQ(filled(Snapshot::take()), expected(entriesOf(9, op.real), 0));
        rec_.clear();
        transform(op, 9);
        EXPECT_TRUE(rec_.empty());
        EXPECT_EQ(filled(Snapshot::take()), expected(entriesOf(9, op.real), fft::FFT_WORK_MIN));
    }
}

// Tables of the largest orders need blocks of up to several GiB; with the
// allocator limited to 16 MiB every order from 24 on has a table it cannot
// take.  Each must end in the out-of-memory report, never in a smaller block
// that is then filled past its end, and leave no block behind once flushed.
TEST_F(FftCache, TablesTooLargeForTheAllocatorAreFailedAllocations) {
    const int64_t live = alloc_testing::liveBlocks();
    for (const Op& op : kOps) {
        for (int32_t order = 24; order <= 31; ++order) {
            rec_.clear();
            alloc_testing::setMaxBytes(16u << 20);
            op.fn(nullptr, order, FFT_TABLES_ONLY);
            alloc_testing::reset();
            EXPECT_TRUE(test::onlyReportIs(rec_, STATUS_OUT_OF_MEMORY, op.name, "No working Twd memory", "tovffts"))
                << op.name << " order " << order;
            clear();
            EXPECT_EQ(alloc_testing::liveBlocks(), live) << op.name << " order " << order;
        }
    }
}

// The checks in their order; the tables of a valid order are built before the
// checks of samps and flags.  A failed check leaves samps as it was.
TEST_F(FftCache, ChecksComeInTheirOrder) {
    struct Case {
        bool nullSamps;
        int32_t order;
        int32_t flags;
        const char* context;  // null: no report
        bool tablesBuilt;
    } cases[] = {
        {false, -1, FFT_FORWARD, "order<0", false},
        {true, INT_MIN, 0, "order<0", false},
        {false, 32, FFT_FORWARD, "order>31", false},
        {true, INT_MAX, 3, "order>31", false},
        {true, 7, FFT_TABLES_ONLY, nullptr, true},
        {true, 7, FFT_TABLES_ONLY | 3, nullptr, true},
        {true, 7, FFT_FORWARD, "samps==0", true},
        {true, 7, 0, "samps==0", true},
        {false, 7, FFT_FORWARD | FFT_INVERSE, "(flags & 1) && (flags & 2)", true},
        {false, 7, FFT_FORWARD | FFT_INVERSE | FFT_UNSCALED, "(flags & 1) && (flags & 2)", true},
        {false, 7, 0, "(flags & 1)==0 && (flags & 2)==0", true},
        {false, 7, FFT_UNSCALED | 0x40, "(flags & 1)==0 && (flags & 2)==0", true},
        {false, 1, 0, "(flags & 1)==0 && (flags & 2)==0", false},
        {false, 0, 3, "(flags & 1) && (flags & 2)", false},
        {true, 0, FFT_INVERSE, "samps==0", false},
    };
    for (const Op& op : kOps) {
        for (const Case& c : cases) {
            clear();
            rec_.clear();
            GuardedFloats buf(130);
            const std::vector<float> x = test::randomSignal(130, 3);
            buf.fill(x);
            op.fn(c.nullSamps ? nullptr : buf.data(), c.order, c.flags);
            const std::string what = std::string(op.name) + " order " + std::to_string(c.order) + " flags " +
                                     std::to_string(c.flags);
            if (c.context) {
                EXPECT_TRUE(test::onlyReportIs(rec_, STATUS_BAD_ARGUMENT, op.name, c.context, "tovffts")) << what;
                EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT) << what;
            } else {
                EXPECT_TRUE(rec_.empty()) << what;
            }
            EXPECT_EQ(std::memcmp(buf.data(), x.data(), 130 * 4), 0) << what;
            EXPECT_TRUE(buf.guardsIntact()) << what;
            EXPECT_EQ(filled(Snapshot::take()),
                      c.tablesBuilt ? expected(entriesOf(c.order, op.real), fft::FFT_WORK_MIN) : "work 0")
                << what;
        }
    }
}

}  // namespace
}  // namespace velkor
