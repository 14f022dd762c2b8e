/*
 * Checks the shared library context, the path of an error report and the table of status messages.
 * A report goes through reportError, which updates the status held in the context and hands the
 * report to the context's handler. ErrorRecorder stands in as that handler in the tests that must
 * survive a report, while the death test leaves the default one in place and lets it end a child
 * process. Since one context serves the whole process, the test of its start values depends on
 * running before the tests that change it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "core/context.h"
#include "support/death_test_style.h"
#include "support/error_recorder.h"

namespace velkor {
namespace {

using test::ErrorRecorder;

// Must stay ahead of the other suites in this file. GoogleTest moves suites whose names end in
// DeathTest to the front, but their reports happen in a child process and leave this context
// alone.
TEST(ContextStartValues, HoldTheDocumentedValues) {
    // Nothing in this program has reported yet or touched the FFT cache.
    const LibContext* ctx = getContext();
    EXPECT_EQ(ctx->status, 0);
    EXPECT_EQ(ctx->errorMode, 0);
    EXPECT_EQ(ctx->errorHandler, &defaultErrorHandler);
    EXPECT_EQ(ctx->reservedWord, 32);
    for (uint32_t w : ctx->reservedWords) EXPECT_EQ(w, 0u);
    EXPECT_EQ(ctx->reservedReals[0], 0.0);
    EXPECT_EQ(ctx->reservedReals[1], 0.0);
    for (int i = 0; i < kFftSlots; ++i) {
        EXPECT_EQ(ctx->bitReversalTables[i], nullptr);
        EXPECT_EQ(ctx->longTwiddleTables[i], nullptr);
        EXPECT_EQ(ctx->stageTwiddleTables[i], nullptr);
        EXPECT_EQ(ctx->realSplitTables[i], nullptr);
        EXPECT_EQ(ctx->ccsSplitTables[i], nullptr);
    }
    for (int k = 0; k < kWorkBufferKinds; ++k) {
        EXPECT_EQ(ctx->workBufferSizes[k], 0);
        EXPECT_EQ(ctx->workBuffers[k], nullptr);
    }
}

TEST(Context, IsTheSameRecordOnEveryThread) {
    LibContext* here = getContext();
    LibContext* there = nullptr;
    std::thread t([&] { there = getContext(); });
    // Joining first orders the other thread's write to `there` before the read below.
    t.join();
    EXPECT_EQ(here, there);
    EXPECT_EQ(getContext(), here);
}

TEST(ReportError, StatusZeroClearsAndCallsNoHandler) {
    ErrorRecorder rec;
    // A non-zero status is planted first, so that reading 0 afterwards proves the clearing.
    setStatus(-5);
    EXPECT_EQ(reportError(0, "op", "ctx", "mod", 1), 0);
    EXPECT_EQ(getStatus(), 0);
    EXPECT_TRUE(rec.empty());
}

TEST(ReportError, TracesReachTheHandlerButKeepTheStoredStatus) {
    for (StatusCode trace : {STATUS_BACKTRACE, STATUS_AUTOTRACE}) {
        ErrorRecorder rec;
        // The earlier error has to survive the trace: a trace only tells which callers the error
        // passed through, so storing it would hide the cause.
        setStatus(-13);
        EXPECT_EQ(reportError(trace, "outer", nullptr, "mod", 7), trace);
        EXPECT_EQ(getStatus(), -13);
        EXPECT_TRUE(test::onlyReportIs(rec, trace, "outer", nullptr, "mod"));
        EXPECT_EQ(rec.reports()[0].line, 7);
    }
}

// One recorder sees four reports in a row: -5 is stored, the back-trace -1 leaves it in place,
// then -99 and 3 each replace it. All four reach the handler, the trace included, so index 2 below
// is the -99 report with its null texts.
TEST(ReportError, StoresAndDispatchesEveryOtherStatus) {
    ErrorRecorder rec;
    EXPECT_EQ(reportError(-5, "tovsbMpy1", "n<=0", "tovarith", 42), -5);
    EXPECT_EQ(getStatus(), -5);
    EXPECT_EQ(reportError(-1, "outer", nullptr, "mod", 43), -1);
    EXPECT_EQ(getStatus(), -5);
    // Values outside the table and positive values are stored like known ones.
    EXPECT_EQ(reportError(-99, nullptr, nullptr, nullptr, 44), -99);
    EXPECT_EQ(getStatus(), -99);
    EXPECT_EQ(reportError(3, "op", "ctx", "mod", 45), 3);
    EXPECT_EQ(getStatus(), 3);
    ASSERT_EQ(rec.reports().size(), 4u);
    EXPECT_TRUE(test::reportIs(rec, 0, -5, "tovsbMpy1", "n<=0", "tovarith"));
    EXPECT_EQ(rec.reports()[0].line, 42);
    EXPECT_TRUE(rec.reports()[2].contextNull);
}

TEST(DefaultErrorHandler, ReturnsTheStatusWhenTheModeIsNotZero) {
    ErrorRecorder rec;  // mode 1
    // Called directly, without reportError. The recorder's mode matters here: in mode 0 this call
    // would end the test program.
    EXPECT_EQ(defaultErrorHandler(-5, "op", "ctx", "mod", 1), -5);
    EXPECT_EQ(defaultErrorHandler(-4, nullptr, nullptr, nullptr, 0), -4);
}

using DefaultErrorHandlerDeathTest = ::testing::Test;

// Exit code 1 and nothing on stderr; in a diagnostics build (VELKOR_DIAGNOSTICS)
// exactly one line naming the report, with the status message standing in
// for a null context text (a back-trace's) and "?" for other null texts.
TEST_F(DefaultErrorHandlerDeathTest, EndsTheProcessWithCodeOneSilentlyOrWithOneLine) {
    test::useThreadsafeDeathTestsUnlessTold();
    struct Case {
        StatusCode status;
        const char* name;
        const char* context;
        const char* module;
        int32_t line;
        // The whole expected stderr text in a diagnostics build; other builds expect an empty one.
        const char* diagnostic;
    } cases[] = {
        {STATUS_BAD_ARGUMENT, "op", "ctx", "mod", 1, "velkor: op: ctx (mod:1, status -5)\n"},
        {STATUS_BACKTRACE, "op", nullptr, "mod", 20, "velkor: op: Backtrace (mod:20, status -1)\n"},
        {STATUS_OUT_OF_MEMORY, "tovsRealFft", "No working Twd memory", "tovffts", INT32_MAX,
         "velkor: tovsRealFft: No working Twd memory (tovffts:2147483647, status -4)\n"},
        {-15, nullptr, nullptr, nullptr, INT32_MIN,
         "velkor: ?: Unknown error or status code (?:-2147483648, status -15)\n"},
    };
#if VELKOR_DIAGNOSTICS
    constexpr bool kDiagnostics = true;
#else
    constexpr bool kDiagnostics = false;
#endif
    for (const Case& c : cases) {
        // A matcher made from a std::string demands equality with the whole output. A bare string
        // would be taken as a regular expression to search for, and an empty one would then accept
        // any output.
        const ::testing::Matcher<const std::string&> output(std::string(kDiagnostics ? c.diagnostic : ""));
        EXPECT_EXIT(
            {
                std::fflush(nullptr);
                reportError(c.status, c.name, c.context, c.module, c.line);
                std::fputs("handler returned\n", stderr);
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(1), output)
            << "status " << c.status;
    }
}

// Besides the known codes this tries the gaps between them (-2, -9, -11), the first value past the
// end (-15), positive values and both extremes. INT32_MIN matters because negating it overflows,
// so a lookup must check the range before it turns a status into an index.
TEST(StatusMessage, CoversTheTableAndEverythingOutsideIt) {
    struct Case {
        StatusCode status;
        const char* message;
    } cases[] = {
        {0, "No Error"},
        {-1, "Backtrace"},
        {-3, "Internal error (bad state)"},
        {-4, "Out of memory"},
        {-5, "Bad argument"},
        {-6, "Unsupported function"},
        {-7, "Iteration convergence failed"},
        {-8, "Autotrace call"},
        {-10, "Null pointer"},
        {-12, "Bad pointer"},
        {-13, "Bad data structure"},
        {-14, "Bad vector length"},
        {-2, "Unknown error or status code"},
        {-9, "Unknown error or status code"},
        {-11, "Unknown error or status code"},
        {-15, "Unknown error or status code"},
        {1, "Unknown error or status code"},
        {100, "Unknown error or status code"},
        {INT32_MIN, "Unknown error or status code"},
        {INT32_MAX, "Unknown error or status code"},
    };
    for (const Case& c : cases) EXPECT_STREQ(statusMessage(c.status), c.message) << c.status;
}

}  // namespace
}  // namespace velkor
