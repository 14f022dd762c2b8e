// The process-wide error frame and FFT cache record.
#pragma once

#include <cstdint>

// The exported operations are entered from host code that may keep the stack
// aligned to 4 bytes only (32-bit Windows programs built by other compilers);
// their prologue realigns it to 16, so nothing below depends on the caller.
#if defined(__i386__)
#define VELKOR_FRONT __attribute__((force_align_arg_pointer))
#else
#define VELKOR_FRONT
#endif

namespace velkor {

using StatusCode = int32_t;

constexpr StatusCode STATUS_OK = 0;
constexpr StatusCode STATUS_BACKTRACE = -1;
constexpr StatusCode STATUS_INTERNAL_ERROR = -3;
constexpr StatusCode STATUS_OUT_OF_MEMORY = -4;
constexpr StatusCode STATUS_BAD_ARGUMENT = -5;
constexpr StatusCode STATUS_UNSUPPORTED_FUNCTION = -6;
constexpr StatusCode STATUS_NO_CONVERGENCE = -7;
constexpr StatusCode STATUS_AUTOTRACE = -8;
constexpr StatusCode STATUS_NULL_POINTER = -10;
constexpr StatusCode STATUS_BAD_POINTER = -12;
constexpr StatusCode STATUS_BAD_DATA_STRUCTURE = -13;
constexpr StatusCode STATUS_BAD_VECTOR_LENGTH = -14;

using ErrorHandler = StatusCode (*)(StatusCode status, const char* name, const char* context,
                                    const char* module, int32_t line);

constexpr int kFftSlots = 32;
constexpr int kWorkBufferKinds = 5;

struct LibContext {
    int32_t status;
    int32_t errorMode;
    ErrorHandler errorHandler;
    int32_t reservedWord;        // 32 from the start; nothing reads it
    uint32_t reservedWords[10];  // 0 from the start; nothing reads them
    double reservedReals[2];     // 0.0 from the start; nothing reads them
    int32_t* bitReversalTables[kFftSlots];
    float* longTwiddleTables[kFftSlots];
    float* stageTwiddleTables[kFftSlots];
    float* realSplitTables[kFftSlots];
    float* ccsSplitTables[kFftSlots];
    int32_t workBufferSizes[kWorkBufferKinds];
    float* workBuffers[kWorkBufferKinds];
};

LibContext* getContext();
// Gives a zero-filled block the start values of the record (the per-thread
// blocks of the entry hook); the FFT fields stay as they are.
void initContext(LibContext* block);
StatusCode getStatus();
void setStatus(StatusCode status);
int32_t getErrorMode();
StatusCode reportError(StatusCode status, const char* name, const char* context, const char* module,
                       int32_t line);
StatusCode defaultErrorHandler(StatusCode status, const char* name, const char* context,
                               const char* module, int32_t line);
const char* statusMessage(StatusCode status);

}  // namespace velkor
