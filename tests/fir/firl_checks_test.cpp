// Every check of the FIR operations: status, name, text, module, the order
// in which they are made, and that a refused call writes nothing.
//
// The null-pointer checks share one text, so their order is read from the
// line numbers: a call with one fault gives that check's line, and a call
// whose faults start at check i must give the line of check i.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedFloats;

// A ready single-rate or multi-rate pair with a 5-tap filter, its arrays,
// and snapshots to prove that a refused call wrote nothing.
struct Pair {
    std::vector<float> taps{0.5f, 0.25f, -1.0f, 2.0f, 0.125f};
    GuardedFloats dly{8};
    GuardedFloats src{64};
    GuardedFloats dst{64};
    FirTapState ts;
    FirDlyState ds;
    explicit Pair(bool multiRate = false) {
        tovsFirlInit(taps.data(), 5, &ts);
        if (multiRate) {
            test::setMultiRate(ts, 2, 1, 3, 2);
        }
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        tovsFirlSetDlyl(&ts, nullptr, &ds);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i);
        dst.fillMarker();
    }
};

struct Snapshot {
    FirTapState ts;
    FirDlyState ds;
    std::vector<float> taps, dly;
    explicit Snapshot(const Pair& p) : ts(p.ts), ds(p.ds), taps(p.taps), dly(p.dly.values()) {}
    ::testing::AssertionResult unchanged(const Pair& p) const {
        if (std::memcmp(&ts, &p.ts, sizeof ts) != 0) return ::testing::AssertionFailure() << "tap record written";
        if (std::memcmp(&ds, &p.ds, sizeof ds) != 0) return ::testing::AssertionFailure() << "delay record written";
        if (std::memcmp(taps.data(), p.taps.data(), taps.size() * 4) != 0)
            return ::testing::AssertionFailure() << "taps written";
        std::vector<float> now = p.dly.values();
        if (std::memcmp(dly.data(), now.data(), dly.size() * 4) != 0)
            return ::testing::AssertionFailure() << "delay array written";
        for (size_t i = 0; i < p.dst.size(); ++i)
            if (!p.dst.untouched(i)) return ::testing::AssertionFailure() << "dst written @" << i;
        if (!p.dly.guardsIntact() || !p.dst.guardsIntact()) return ::testing::AssertionFailure() << "guard written";
        return ::testing::AssertionSuccess();
    }
};

// One way to make a call fail: field changes made to the ready pair first
// (they are part of the fault, not something the call wrote), then the call.
struct Form {
    std::function<void(Pair&)> prep;
    std::function<void(Pair&)> call;
};

// One check of an operation: its fault alone, and its fault together with
// a fault for every later check.
struct Check {
    const char* context;
    Form alone;
    Form withLater;
};

const auto kNoPrep = [](Pair&) {};

// Runs each check in both forms, proving the text and that nothing was
// written, and that the line of a call with several faults is that of the
// first check in the documented order.
void verifyChecks(const char* op, const std::vector<Check>& checks, bool multiRate = false) {
    std::vector<int32_t> lines;
    auto run = [&](const Form& form, size_t i) -> int32_t {
        Pair p(multiRate);
        form.prep(p);
        Snapshot before(p);
        ErrorRecorder rec;
        form.call(p);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, op, checks[i].context, "tovfirl")) << op << " #" << i;
        EXPECT_EQ(getStatus(), STATUS_BAD_ARGUMENT);
        EXPECT_TRUE(before.unchanged(p)) << op << " #" << i;
        return rec.reports().empty() ? -1 : rec.reports()[0].line;
    };
    for (size_t i = 0; i < checks.size(); ++i) lines.push_back(run(checks[i].alone, i));
    for (size_t i = 0; i < checks.size(); ++i) {
        for (size_t j = i + 1; j < checks.size(); ++j) EXPECT_NE(lines[i], lines[j]) << op << " #" << i << "/#" << j;
        EXPECT_EQ(run(checks[i].withLater, i), lines[i]) << op << ": faults from check #" << i << " on";
    }
}

TEST(FirlChecks, Init) {
    verifyChecks("tovsFirlInit", {
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlInit(nullptr, 5, &p.ts); }},
                                {kNoPrep, [](Pair&) { tovsFirlInit(nullptr, 0, nullptr); }}},
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlInit(p.taps.data(), 5, nullptr); }},
                                {kNoPrep, [](Pair& p) { tovsFirlInit(p.taps.data(), -1, nullptr); }}},
        {"Invalid array length", {kNoPrep, [](Pair& p) { tovsFirlInit(p.taps.data(), 0, &p.ts); }},
                                 {kNoPrep, [](Pair& p) { tovsFirlInit(p.taps.data(), INT32_MIN, &p.ts); }}},
    });
}

TEST(FirlChecks, SetTaps) {
    verifyChecks("tovsFirlSetTaps", {
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlSetTaps(p.taps.data(), nullptr); }},
                                {kNoPrep, [](Pair&) { tovsFirlSetTaps(nullptr, nullptr); }}},
    });
}

TEST(FirlChecks, InitDlyl) {
    verifyChecks("tovsFirlInitDlyl", {
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlInitDlyl(&p.ts, nullptr, &p.ds); }},
                                {kNoPrep, [](Pair&) { tovsFirlInitDlyl(nullptr, nullptr, nullptr); }}},
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlInitDlyl(&p.ts, p.dly.data(), nullptr); }},
                                {kNoPrep, [](Pair& p) { tovsFirlInitDlyl(nullptr, p.dly.data(), nullptr); }}},
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlInitDlyl(nullptr, p.dly.data(), &p.ds); }},
                                {kNoPrep, [](Pair& p) { tovsFirlInitDlyl(nullptr, p.dly.data(), &p.ds); }}},
    });
}

TEST(FirlChecks, SetDlyl) {
    verifyChecks("tovsFirlSetDlyl", {
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlSetDlyl(&p.ts, p.dly.data(), nullptr); }},
                                {kNoPrep, [](Pair&) { tovsFirlSetDlyl(nullptr, nullptr, nullptr); }}},
        {"Null buffer pointer", {kNoPrep, [](Pair& p) { tovsFirlSetDlyl(nullptr, p.dly.data(), &p.ds); }},
                                {kNoPrep, [](Pair& p) { tovsFirlSetDlyl(nullptr, nullptr, &p.ds); }}},
    });
}

void filter(Pair& p, int32_t n) { tovsbFirl(&p.ts, &p.ds, p.src.data(), p.dst.data(), n); }

TEST(FirlChecks, BlockFilter) {
    for (bool multiRate : {false, true}) {
        verifyChecks("tovsbFirl", {
            {"Null buffer pointer",
             {kNoPrep, [](Pair& p) { tovsbFirl(&p.ts, nullptr, p.src.data(), p.dst.data(), 4); }},
             {[](Pair& p) { p.ts.filterMode = 0; }, [](Pair&) { tovsbFirl(nullptr, nullptr, nullptr, nullptr, 0); }}},
            {"Null buffer pointer",
             {kNoPrep, [](Pair& p) { tovsbFirl(nullptr, &p.ds, p.src.data(), p.dst.data(), 4); }},
             {[](Pair& p) { p.ds.filterMode = 0; }, [](Pair& p) { tovsbFirl(nullptr, &p.ds, nullptr, nullptr, 0); }}},
            {"Null buffer pointer",
             {kNoPrep, [](Pair& p) { tovsbFirl(&p.ts, &p.ds, nullptr, p.dst.data(), 4); }},
             {[](Pair& p) { p.ts.filterMode = 0; }, [](Pair& p) { tovsbFirl(&p.ts, &p.ds, nullptr, nullptr, -2); }}},
            {"Null buffer pointer",
             {kNoPrep, [](Pair& p) { tovsbFirl(&p.ts, &p.ds, p.src.data(), nullptr, 4); }},
             {[](Pair& p) { p.ds.filterMode = 0; p.ts.filterMode = 0; },
              [](Pair& p) { tovsbFirl(&p.ts, &p.ds, p.src.data(), nullptr, 0); }}},
            {"Invalid array length",
             {kNoPrep, [](Pair& p) { filter(p, 0); }},
             {[](Pair& p) { p.ds.filterMode = 0; p.ts.filterMode = 2; p.ts.upFactor = 0; }, [](Pair& p) { filter(p, INT32_MIN); }}},
            {"Not filter mode",
             {[](Pair& p) { p.ds.filterMode = 2; }, [](Pair& p) { filter(p, 4); }},
             {[](Pair& p) { p.ds.filterMode = 0; p.ts.filterMode = 0; p.ts.downFactor = 0; }, [](Pair& p) { filter(p, 4); }}},
            {"Not filter mode",
             {[](Pair& p) { p.ts.filterMode = 0; }, [](Pair& p) { filter(p, 4); }},
             {[](Pair& p) { p.ts.filterMode = -1; p.ts.upPhase = 7; }, [](Pair& p) { filter(p, 4); }}},
        }, multiRate);
    }
}

TEST(FirlChecks, FreshDelayRecordIsRefusedUntilItsHistoryIsSet) {
    std::vector<float> taps = {1, 2, 3};
    std::vector<float> dly(3, 5.0f), src = {1, 2, 3, 4}, dst(4, -7.0f);
    FirTapState ts;
    FirDlyState ds;
    tovsFirlInit(taps.data(), 3, &ts);
    tovsFirlInitDlyl(&ts, dly.data(), &ds);
    {
        ErrorRecorder rec;
        tovsbFirl(&ts, &ds, src.data(), dst.data(), 4);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbFirl", "Not filter mode", "tovfirl"));
        EXPECT_EQ(dst, std::vector<float>(4, -7.0f));
        EXPECT_EQ(dly, std::vector<float>(3, 5.0f));
    }
    tovsFirlSetDlyl(&ts, nullptr, &ds);
    ErrorRecorder rec;
    tovsbFirl(&ts, &ds, src.data(), dst.data(), 4);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(dst, (std::vector<float>{1, 4, 10, 16}));
}

// Multi-rate rate fields outside their ranges would divide by zero or index
// outside the arrays: both operations that use them refuse the record, after
// their documented checks, and write nothing.
TEST(FirlChecks, MultiRateRecordWithRateFieldsOutOfRangeIsRefused) {
    struct Case {
        int32_t up, upPhase, down, downPhase;
        const char* context;
    } cases[] = {
        {0, 0, 1, 0, "Invalid factor value"},  {-2, 0, 1, 0, "Invalid factor value"},
        {1, 0, 0, 0, "Invalid factor value"},  {3, 1, INT32_MIN, 0, "Invalid factor value"},
        {0, 5, 0, 5, "Invalid factor value"},  {2, 5, 0, 0, "Invalid factor value"},
        {2, -1, 1, 0, "Invalid phase value"},
        {2, 2, 1, 0, "Invalid phase value"},   {1, 1, 3, 0, "Invalid phase value"},
        {3, 0, 3, 3, "Invalid phase value"},   {3, 0, 3, -1, "Invalid phase value"},
        {4, 4, 2, 2, "Invalid phase value"},
    };
    for (const Case& c : cases) {
        auto setRates = [&](Pair& p) {
            p.ts.upFactor = c.up;
            p.ts.upPhase = c.upPhase;
            p.ts.downFactor = c.down;
            p.ts.downPhase = c.downPhase;
        };
        {
            Pair p(true);
            setRates(p);
            Snapshot before(p);
            ErrorRecorder rec;
            tovsFirlInitDlyl(&p.ts, p.dly.data(), &p.ds);
            EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", c.context, "tovfirl"))
                << c.up << "," << c.upPhase << "," << c.down << "," << c.downPhase;
            EXPECT_TRUE(before.unchanged(p));
        }
        {
            Pair p(true);
            setRates(p);
            Snapshot before(p);
            ErrorRecorder rec;
            filter(p, 4);
            EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbFirl", c.context, "tovfirl"))
                << c.up << "," << c.upPhase << "," << c.down << "," << c.downPhase;
            EXPECT_TRUE(before.unchanged(p));
        }
        {
            // The documented checks come first.
            Pair p(true);
            setRates(p);
            p.ds.filterMode = 0;
            ErrorRecorder rec;
            filter(p, 4);
            EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbFirl", "Not filter mode", "tovfirl"));
            ErrorRecorder rec2;
            tovsFirlInitDlyl(&p.ts, p.dly.data(), nullptr);
            EXPECT_TRUE(test::onlyReportIs(rec2, STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", "Null buffer pointer", "tovfirl"));
        }
        {
            // In a single-rate record the rate fields are not used and not checked.
            Pair p(false);
            setRates(p);
            ErrorRecorder rec;
            tovsFirlInitDlyl(&p.ts, p.dly.data(), &p.ds);
            tovsFirlSetDlyl(&p.ts, nullptr, &p.ds);
            filter(p, 4);
            EXPECT_TRUE(rec.empty());
            EXPECT_EQ(p.ds.dlylLen, 5);
            EXPECT_EQ(p.dst[3], 0.5f * 3 + 0.25f * 2 - 1.0f * 1);
        }
    }
}

}  // namespace
}  // namespace velkor
