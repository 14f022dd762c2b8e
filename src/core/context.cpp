#include "core/context.h"

#include <cstdio>
#include <cstdlib>

namespace velkor {

namespace {

// One static record with its start values in place from load on; the FFT
// cache fields start null / 0 through static zero-initialisation.
LibContext g_context = {
    /*status*/ 0,
    /*errorMode*/ 0,
    /*errorHandler*/ &defaultErrorHandler,
    /*reservedWord*/ 32,
    /*reservedWords*/ {},
    /*reservedReals*/ {0.0, 0.0},
    {}, {}, {}, {}, {}, {}, {},
};

const char* const kUnknown = "Unknown error or status code";

// Indexed by status + 14: -14 first, 0 last.
const char* const kMessages[15] = {
    "Bad vector length",             // -14
    "Bad data structure",            // -13
    "Bad pointer",                   // -12
    kUnknown,                        // -11
    "Null pointer",                  // -10
    kUnknown,                        // -9
    "Autotrace call",                // -8
    "Iteration convergence failed",  // -7
    "Unsupported function",          // -6
    "Bad argument",                  // -5
    "Out of memory",                 // -4
    "Internal error (bad state)",    // -3
    kUnknown,                        // -2
    "Backtrace",                     // -1
    "No Error",                      // 0
};

}  // namespace

LibContext* getContext() { return &g_context; }

void initContext(LibContext* block) {
    if (!block) return;
    block->reservedReals[0] = 0.0;
    block->reservedReals[1] = 0.0;
    for (uint32_t& w : block->reservedWords) w = 0;
    block->errorMode = 0;
    block->status = 0;
    block->errorHandler = &defaultErrorHandler;
    block->reservedWord = 32;
}

StatusCode getStatus() { return g_context.status; }

void setStatus(StatusCode status) { g_context.status = status; }

int32_t getErrorMode() { return g_context.errorMode; }

StatusCode reportError(StatusCode status, const char* name, const char* context, const char* module,
                       int32_t line) {
    // Back-traces and auto-traces pass through to the handler but keep the
    // status of the failure that started the chain.
    if (status != STATUS_BACKTRACE && status != STATUS_AUTOTRACE) {
        setStatus(status);
        if (status == STATUS_OK) return STATUS_OK;
    }
    return g_context.errorHandler(status, name, context, module, line);
}

#if VELKOR_DIAGNOSTICS
namespace {

// The diagnostics build's one line before the process ends:
//   velkor: <operation>: <context text> (<module>:<line>, status <status>)
// assembled here by hand (no printf machinery, no locale) and handed to the
// C runtime's stderr in one write, so that it cannot interleave with another
// thread's output and keeps its place after what the host wrote there
// itself.  A back-trace carries no context text: its status message stands
// in for it.
void writeDiagnosticLine(StatusCode status, const char* name, const char* context, const char* module,
                         int32_t line) {
    char text[400];
    size_t used = 0;
    const size_t room = sizeof text - 1;  // the newline always fits
    auto put = [&](const char* s) {
        for (; s && *s && used < room; ++s) text[used++] = *s;
    };
    auto putNumber = [&](int32_t value) {
        char digits[12];
        int n = 0;
        const int64_t wide = value;  // in 64 bits, so that INT32_MIN has a magnitude too
        uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0 && used < room) text[used++] = '-';
        while (n > 0 && used < room) text[used++] = digits[--n];
    };
    put("velkor: ");
    put(name ? name : "?");
    put(": ");
    put(context ? context : statusMessage(status));
    put(" (");
    put(module ? module : "?");
    put(":");
    putNumber(line);
    put(", status ");
    putNumber(status);
    put(")");
    text[used++] = '\n';
    std::fwrite(text, 1, used, stderr);
    std::fflush(stderr);
}

}  // namespace
#endif

// The silent build ignores the four texts: nothing is written anywhere
// before the process ends.  A diagnostics build (VELKOR_DIAGNOSTICS) names
// the failed check in one line on stderr first; a returning mode (the test
// harnesses') writes nothing in either build.
StatusCode defaultErrorHandler(StatusCode status, [[maybe_unused]] const char* name,
                               [[maybe_unused]] const char* context, [[maybe_unused]] const char* module,
                               [[maybe_unused]] int32_t line) {
    if (getErrorMode() == 0) {
#if VELKOR_DIAGNOSTICS
        writeDiagnosticLine(status, name, context, module, line);
#endif
        std::exit(1);
    }
    return status;
}

const char* statusMessage(StatusCode status) {
    uint32_t index = static_cast<uint32_t>(status) + 14u;
    if (index > 14u) return kUnknown;
    return kMessages[index];
}

}  // namespace velkor
