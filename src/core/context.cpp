#include "core/context.h"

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

StatusCode defaultErrorHandler(StatusCode status, const char*, const char*, const char*, int32_t) {
    if (getErrorMode() == 0) std::exit(1);
    return status;
}

const char* statusMessage(StatusCode status) {
    uint32_t index = static_cast<uint32_t>(status) + 14u;
    if (index > 14u) return kUnknown;
    return kMessages[index];
}

}  // namespace velkor
