// What a host that installs no handler sees when a check fails: the process
// ends with exit code 1, after writing nothing (the default build) or
// exactly one line on stderr (a build with VELKOR_DIAGNOSTICS):
//
//   velkor: <operation>: <context text> (<module>:<line>, status <status>)
//
// One table of failures across every family.  For each row the frame's own
// report (taken with a recording handler) must be the documented one, its
// line must be the line of that very check in the module's source file, and
// the process that makes the same call with the default handler must end
// with exactly that line, or silently.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "core/context.h"
#include "core/memory.h"
#include "support/buffers.h"
#include "support/death_test_style.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;

#if VELKOR_DIAGNOSTICS
// Carrying the macro as a value keeps both outcomes of expectedStderr compiled in either build.
constexpr bool kDiagnostics = true;
#else
constexpr bool kDiagnostics = false;
#endif

// A filter record pair set up for the failing call.
struct LowLevelIir {
    // Order 2 takes 2 * (2 + 1) = 6 coefficients, and taps[3] is the a0 that the set-up insists is
    // not zero. These values pass, so a row using this pair fails only on the fault it adds
    // itself.
    float taps[6] = {1.0f, 0.5f, 0.25f, 1.0f, -0.5f, 0.125f};  // order 2
    float dly[2] = {};
    IirTapState ts{};
    IirDlyState ds{};
    // The tap record must be set up first because the delay set-up takes it as input. Neither call
    // may report anything: a report from here would be recorded ahead of the one the row is about.
    LowLevelIir() {
        tovsIirlInit(IIR_TYPE_IN_PLACE, taps, 2, &ts);
        tovsIirlInitDlyl(&ts, dly, &ds);
    }
};

// One row of the table: a call that must fail, and the report it must produce. The text in what
// also becomes the test's name, so two rows must still differ after everything but letters and
// digits is dropped.
struct FailedCheck {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing and use only their own locals
    // and the two global arrays. The call is made more than once, so each row has to build its
    // starting state afresh.
    void (*call)();
    StatusCode status;
    const char* name;
    const char* context;
    const char* module;
};

std::ostream& operator<<(std::ostream& out, const FailedCheck& c) { return out << c.what; }

// Shared input, read as samples, as coefficients, or as two halves of four (g_in and g_in + 4) in
// the polar conversion. Rows pass it where a valid pointer is needed, so that a null check does
// not fire before the intended one.
float g_in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
float g_out[64];

// Each row keeps its other arguments acceptable, because the first report is the one compared. A
// second fault in the same call could fire earlier and change the expected text.
const FailedCheck kFailures[] = {
    // FFT
    {"real FFT of order 32", [] { tovsRealFft(g_out, 32, FFT_FORWARD); },
     STATUS_BAD_ARGUMENT, "tovsRealFft", "order>31", "tovffts"},
    {"packed-spectrum FFT on a null array", [] { tovsCcsFft(nullptr, 3, FFT_INVERSE); },
     STATUS_BAD_ARGUMENT, "tovsCcsFft", "samps==0", "tovffts"},
    {"FFT with both directions", [] { tovsRealFft(g_out, 3, FFT_FORWARD | FFT_INVERSE); },
     STATUS_BAD_ARGUMENT, "tovsRealFft", "(flags & 1) && (flags & 2)", "tovffts"},
    {"FFT tables out of memory", [] {
         tovsRealFft(nullptr, 5, FFT_RELEASE);  // so that the call must build them
         // Armed only after the release, so that the first allocation to fail is the one made
         // while building the tables for order 5.
         alloc_testing::failFromNthMalloc(1);
         tovsRealFft(g_out, 5, FFT_FORWARD);
         // Reached only when the handler returns, as the recording one does. Without it the forced
         // failure would still be armed for whatever runs next in this process.
         alloc_testing::reset();
     },
     STATUS_OUT_OF_MEMORY, "tovsRealFft", "No working Twd memory", "tovffts"},
    // Low-level IIR
    {"low-level set-up without coefficients", [] {
         IirTapState ts{};
         tovsIirlInit(IIR_TYPE_IN_PLACE, nullptr, 2, &ts);
     },
     STATUS_BAD_ARGUMENT, "tovsIirlInit", "taps==0", "vekiirl"},
    {"low-level biquad set-up of no section", [] {
         float taps[6] = {1, 0, 0, 1, 0, 0};
         IirTapState ts{};
         tovsIirlInitBq(IIR_TYPE_IN_PLACE, taps, 0, &ts);
     },
     STATUS_BAD_ARGUMENT, "tovsIirlInitBq", "NumQuads <= 0", "vekiirl"},
    {"low-level set-up with a zero a0", [] {
         // For order 1 the coefficients are two feed-forward values followed by a0 at index 2,
         // which is the zero here. The question mark in the expected text is literal and stands
         // for no index.
         float taps[4] = {1, 0.5f, 0, 0.5f};
         IirTapState ts{};
         tovsIirlInit(IIR_TYPE_IN_PLACE, taps, 1, &ts);
     },
     STATUS_BAD_ARGUMENT, "tovsIirlInit", "taps[?] equals zero", "vekiirl"},
    {"low-level delay line missing", [] {
         LowLevelIir f;
         // The constructor has already made this call successfully with a real array; this repeat,
         // with a null one, is the call that must report.
         tovsIirlInitDlyl(&f.ts, nullptr, &f.ds);
     },
     STATUS_BAD_ARGUMENT, "tovsIirlInitDlyl", "dlyl==0", "toviirl"},
    {"low-level filter of a negative count", [] {
         LowLevelIir f;
         tovsbIirl(&f.ts, &f.ds, g_in, g_out, -1);
     },
     STATUS_BAD_ARGUMENT, "tovsbIirl", "numIters < 0", "vekiirl"},
    // IIR filter object
    {"filter object of a negative order", [] {
         IirState s{};
         tovsIirInit(IIR_TYPE_IN_PLACE, g_in, -1, &s);
     },
     STATUS_BAD_ARGUMENT, "tovsIirInit", "order < 0", "vekiirh"},
    {"filter object never initialised", [] {
         IirState s{};
         tovsbIir(&s, g_in, g_out, 4);
     },
     STATUS_BAD_ARGUMENT, "tovsbIir", "IIR filter wasn't initialized", "toviirh"},
    // The inner check fails first and ends the process: the line names it,
    // not the outer operation's back-trace.
    {"filter object into a null output", [] {
         // The set-up is valid, so the null output passes through tovsbIir to the low-level
         // filter, whose check reports first. With a returning handler the outer operation can
         // report as well, which is why the test looks at the first report only.
         const float taps[6] = {1, 0.5f, 0.25f, 1, -0.5f, 0.125f};
         IirState s{};
         tovsIirInitBq(IIR_TYPE_IN_PLACE, taps, 1, &s);
         tovsbIir(&s, g_in, nullptr, 4);
         tovIirFree(&s);  // reached only under a returning handler
     },
     STATUS_BAD_ARGUMENT, "tovsbIirl", "outSamps==0", "vekiirl"},
    {"freeing a null record", [] { tovIirFree(nullptr); },
     STATUS_BAD_ARGUMENT, "tovIirFree", "statePtr==0", "toviirh"},
    {"filter object out of memory", [] {
         const float taps[6] = {1, 0.5f, 0.25f, 1, -0.5f, 0.125f};
         IirState s{};
         // No release is needed beforehand, unlike in the FFT row: the set-up of a new object
         // allocates its own state, so failing the first malloc is enough.
         alloc_testing::failFromNthMalloc(1);
         tovsIirInitBq(IIR_TYPE_IN_PLACE, taps, 1, &s);
         alloc_testing::reset();
     },
     STATUS_OUT_OF_MEMORY, "tovsIirInitBq", "insufficiency of memory for IIR filter state", "vekiirh"},
    // Complex-data IIR
    {"complex-data object of type 2", [] {
         const float taps[6] = {1, 0.5f, 0.25f, 1, -0.5f, 0.125f};
         IirState s{};
         tovcsIirInitBq(IIR_TYPE_LIBRARY_COPY, taps, 1, &s);
     },
     STATUS_BAD_ARGUMENT, "tovcsIirInitBq", "iirType is out of range", "vekiirh"},
    {"complex-data filter after the free", [] {
         const float taps[4] = {1, 0.5f, 1, -0.5f};
         IirState s{};
         tovcsIirInit(IIR_TYPE_IN_PLACE, taps, 1, &s);
         // Freeing must leave the record recognisable as uninitialised, so the filter call reports
         // that instead of using released state.
         tovIirFree(&s);
         tovcsbIir(&s, g_in, g_out, 2);
     },
     STATUS_BAD_ARGUMENT, "tovcsbIir", "IIR filter wasn't initialized", "toviirh"},
    // Low-level FIR
    {"FIR record of no taps", [] {
         FirTapState ts{};
         tovsFirlInit(g_in, 0, &ts);
     },
     STATUS_BAD_ARGUMENT, "tovsFirlInit", "Invalid array length", "tovfirl"},
    {"FIR taps into a null record", [] { tovsFirlSetTaps(g_in, nullptr); },
     STATUS_BAD_ARGUMENT, "tovsFirlSetTaps", "Null buffer pointer", "tovfirl"},
    {"multi-rate FIR with a down factor of 0", [] {
         float taps[4] = {1, 2, 3, 4}, dly[4];
         FirTapState ts{};
         FirDlyState ds{};
         tovsFirlInit(taps, 4, &ts);
         // The rate fields are written by hand after the plain set-up. The up factor is a valid 1,
         // which leaves the down factor of 0 as the only bad one.
         ts.multiRate = 1;
         ts.upFactor = 1;
         ts.downFactor = 0;
         tovsFirlInitDlyl(&ts, dly, &ds);
     },
     STATUS_BAD_ARGUMENT, "tovsFirlInitDlyl", "Invalid factor value", "tovfirl"},
    {"FIR filter before its history is loaded", [] {
         float taps[4] = {1, 2, 3, 4}, dly[4];
         FirTapState ts{};
         FirDlyState ds{};
         tovsFirlInit(taps, 4, &ts);
         tovsFirlInitDlyl(&ts, dly, &ds);
         // Both set-ups have succeeded and only the loading of the history is left out, so the
         // mode check is what stops this call.
         tovsbFirl(&ts, &ds, g_in, g_out, 4);
     },
     STATUS_BAD_ARGUMENT, "tovsbFirl", "Not filter mode", "tovfirl"},
    // Resampling
    {"up-sampling by 0", [] {
         int32_t len = 0, phase = 0;
         tovsUpSample(g_in, 4, g_out, &len, 0, &phase);
     },
     STATUS_BAD_ARGUMENT, "tovsUpSample", "Invalid factor value", "tovsampl"},
    {"down-sampling of no samples", [] {
         int32_t len = 0, phase = 0;
         tovsDownSample(g_in, 0, g_out, &len, 2, &phase);
     },
     STATUS_BAD_ARGUMENT, "tovsDownSample", "Invalid src array length", "tovsampl"},
    {"down-sampling without a phase", [] {
         int32_t len = 0;
         tovsDownSample(g_in, 4, g_out, &len, 2, nullptr);
     },
     STATUS_BAD_ARGUMENT, "tovsDownSample", "Null phase pointer", "tovsampl"},
    // Vector functions
    {"scale of no elements", [] { tovsbMpy1(2.0f, g_out, 0); },
     STATUS_BAD_ARGUMENT, "tovsbMpy1", "n<=0", "tovarith"},
    {"absolute value of no elements", [] { tovsbAbs1(g_out, 0); },
     STATUS_BAD_ARGUMENT, "tovsbAbs1", "len<=0", "tovvec"},
    {"square root of a negative element", [] {
         // The negative value sits at index 2 between valid ones, so testing the first or last
         // element alone would miss it.
         float v[5] = {4, 9, -1, 16, 25};
         tovsbSqrt1(v, 5);
     },
     STATUS_BAD_ARGUMENT, "tovsbSqrt1", "Element of input vector is negative", "tovvec"},
    {"threshold of a null vector", [] { tovsbThresh1(nullptr, 4, 0.5f, CLIP_BELOW); },
     STATUS_BAD_ARGUMENT, "tovsbThresh1", "vec==0", "tovvec"},
    {"logarithm into a null output", [] { tovsbLn2(g_in, nullptr, 4); },
     STATUS_BAD_ARGUMENT, "tovsbLn2", "dst==0", "tovlnexp"},
    // Conversions
    {"Cartesian to polar of no values", [] {
         float mag[4], phase[4];
         tovcbCartToPolar(g_in, mag, phase, 0);
     },
     STATUS_BAD_ARGUMENT, "tovcbCartToPolar", "length<=0", "tovcvrts"},
    {"polar to Cartesian into a null output", [] { tovcbPolarToCart(g_in, g_in + 4, nullptr, 4); },
     STATUS_BAD_ARGUMENT, "tovcbPolarToCart", "dst==0", "tovcvrts"},
};

// The result is searched for in the module's source text, so each string must match the
// enumerator's spelling there. A new status used by a row needs a case here.
const char* statusName(StatusCode status) {
    switch (status) {
        case STATUS_BAD_ARGUMENT: return "STATUS_BAD_ARGUMENT";
        case STATUS_OUT_OF_MEMORY: return "STATUS_OUT_OF_MEMORY";
        case STATUS_BACKTRACE: return "STATUS_BACKTRACE";
        default: return "?";
    }
}

// The line a diagnostics build writes for one report.
std::string diagnosticLine(const test::Report& r) {
    std::ostringstream out;
    // The newline is part of the expected text, because the death tests compare the whole of
    // stderr.
    out << "velkor: " << r.name << ": " << r.context << " (" << r.module << ":" << r.line << ", status " << r.status
        << ")\n";
    return out.str();
}

// What the default handler must leave on stderr for this report.
std::string expectedStderr(const test::Report& r) { return kDiagnostics ? diagnosticLine(r) : std::string(); }

// Line n of the file ends up at index n - 1, without its newline. A file that cannot be opened
// gives an empty vector.
std::vector<std::string> readLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The module's source file: src/<subsystem>/<module>.cpp.
std::string moduleSource(const std::string& module, std::string* folder) {
    // The first folder holding the file wins, so module names must be unique across the folders.
    // The folder is written only on success; an empty result means nothing was found.
    for (const char* sub : {"core", "vector", "fft", "iir", "fir", "resample"}) {
        const std::string dir = std::string(VELKOR_SOURCE_DIR) + "/src/" + sub;
        const std::string file = dir + "/" + module + ".cpp";
        if (std::ifstream(file).good()) {
            *folder = dir;
            return file;
        }
    }
    return "";
}

// The report's line is the check itself: a reportError call with the
// report's status, in the module's source file; the context text is one of
// that subsystem's literals (some modules name shared texts through a
// constant).
::testing::AssertionResult lineIsTheCheck(const test::Report& r) {
    std::string folder;
    const std::string file = moduleSource(r.module, &folder);
    if (file.empty()) return ::testing::AssertionFailure() << "no source file for the module " << r.module;
    const std::vector<std::string> lines = readLines(file);
    // Report lines count from 1. Testing for less than 1 first keeps a negative line from turning
    // into a huge unsigned number in the cast.
    if (r.line < 1 || static_cast<size_t>(r.line) > lines.size())
        return ::testing::AssertionFailure() << file << " has no line " << r.line;
    const std::string& text = lines[static_cast<size_t>(r.line) - 1];
    // The call and its status must stand on the one reported line. Wrapping a reportError call in
    // a module so that the status moves to the next line makes this fail.
    if (text.find("reportError(") == std::string::npos || text.find(statusName(r.status)) == std::string::npos)
        return ::testing::AssertionFailure() << file << ":" << r.line << " is not a report of " << statusName(r.status)
                                             << ": " << text;
    // The quotation marks are part of the search, so "len<=0" is not satisfied by a longer literal
    // that merely ends in the same characters.
    const std::string quoted = "\"" + r.context + "\"";
    if (text.find(quoted) != std::string::npos) return ::testing::AssertionSuccess();
    // Reached when the line names its text through a constant. The literal may then be anywhere in
    // the module's source or header, or in iir_texts beside it. A file that does not exist reads
    // as empty and simply does not match.
    for (const char* name : {r.module.c_str(), "iir_texts"}) {
        for (const char* ext : {".cpp", ".h"}) {
            std::ifstream in(folder + "/" + name + ext);
            std::stringstream all;
            all << in.rdbuf();
            if (all.str().find(quoted) != std::string::npos) return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "the text " << quoted << " is not one of " << r.module << "'s";
}

class FailedCheckDeathTest : public ::testing::TestWithParam<FailedCheck> {
  protected:
    // In the threadsafe style the child process runs the test again from its start up to the death
    // statement, so the recorded call happens there too before the one that ends the process.
    void SetUp() override { test::useThreadsafeDeathTestsUnlessTold(); }
};

TEST_P(FailedCheckDeathTest, EndsTheProcessWithTheDocumentedLineOrSilently) {
    const FailedCheck& c = GetParam();
    test::Report first{};
    {
        // The inner block ends the recorder's life before the death test, so the call made there
        // meets the default handler.
        ErrorRecorder rec;
        c.call();
        // Has to be fatal, since the next statement takes element 0 of the reports.
        ASSERT_FALSE(rec.empty()) << "the call reported nothing";
        first = rec.reports()[0];
    }
    EXPECT_EQ(first.status, c.status);
    EXPECT_EQ(first.name, c.name);
    EXPECT_FALSE(first.contextNull);
    EXPECT_EQ(first.context, c.context);
    EXPECT_EQ(first.module, c.module);
    EXPECT_TRUE(lineIsTheCheck(first));

    // The default handler: exit code 1, and on stderr the one line or nothing.
    const ::testing::Matcher<const std::string&> output(expectedStderr(first));
    // A matcher object demands equality with the whole of stderr. A bare string would be taken as
    // a regular expression to be found somewhere, and an empty one would match any output, so
    // silence would go unproved. If the call returns, the extra text and exit code 2 both fail the
    // test.
    EXPECT_EXIT(
        {
            std::fflush(nullptr);
            c.call();
            std::fputs("the call returned\n", stderr);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), output);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FailedCheckDeathTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailedCheck>& info) {
                             std::string name;
                             bool upper = true;
                             // Builds a name from letters and digits only, since test names may
                             // not hold spaces or hyphens. Each dropped character makes the next
                             // letter a capital: "complex-data object of type 2" becomes
                             // "ComplexDataObjectOfType2".
                             for (const char* p = info.param.what; *p; ++p) {
                                 const char ch = *p;
                                 if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
                                     name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

// The shared library itself, loaded by name as a host loads it: the same
// line (or silence) comes out of the module as out of the objects it is
// built from.
using AbsFn = void(VELKOR_CALL*)(float*, int32_t);

// Gives null if either the library or the symbol is not found. The handle is never closed, so the
// returned pointer stays valid until the process ends.
AbsFn loadAbs() {
#ifdef _WIN32
    HMODULE lib = LoadLibraryA("velkor.dll");
    return lib ? reinterpret_cast<AbsFn>(reinterpret_cast<void*>(GetProcAddress(lib, "tovsbAbs1"))) : nullptr;
#else
    // RTLD_NOW resolves the library's references at load time, so an unresolved one shows up here
    // as a null handle. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* lib = dlopen(VELKOR_SHARED_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<AbsFn>(dlsym(lib, "tovsbAbs1")) : nullptr;
#endif
}

TEST(FailedCheckInTheModuleDeathTest, EndsTheHostWithTheSameLineOrSilently) {
    test::useThreadsafeDeathTestsUnlessTold();
    test::Report r{};
    {
        ErrorRecorder rec;
        tovsbAbs1(g_out, 0);
        // Exactly one report is required here, whereas the table test accepts later ones.
        ASSERT_EQ(rec.reports().size(), 1u);
        r = rec.reports()[0];
    }
    // Checked in the parent first, so that a missing library is reported as such and not as a
    // child that ended with code 2.
    ASSERT_NE(loadAbs(), nullptr) << "the library cannot be loaded";
    const ::testing::Matcher<const std::string&> output(expectedStderr(r));
    EXPECT_EXIT(
        {
            std::fflush(nullptr);
            AbsFn abs1 = loadAbs();
            if (abs1) abs1(g_out, 0);
            std::fputs("the call returned\n", stderr);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), output);
    if (kDiagnostics) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. It stops before the line number, which moves whenever the module is edited.
        EXPECT_EQ(diagnosticLine(r).rfind("velkor: tovsbAbs1: len<=0 (tovvec:", 0), 0u);
    }
}

}  // namespace
}  // namespace velkor
