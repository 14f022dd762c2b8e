// Module "tovsampl": integer-factor up- and down-sampling without filtering.
// Samples move as 32-bit words, so every kept sample arrives bit for bit
// (signalling NaNs included) and an inserted zero is +0.0.
#include <cstring>
#include <limits>

#include "core/context.h"
#include "core/memory.h"
#include "core/pieces.h"
#include "velkor/velkor.h"

namespace {

constexpr const char* kModule = "tovsampl";

using namespace velkor;

inline void moveWord(float* dst, const float* src) { std::memcpy(dst, src, 4); }
inline void zeroWord(float* dst) { std::memset(dst, 0, 4); }

// Factor 1: a plain copy unless the arrays coincide.  byteCopy takes a
// 32-bit byte count, so long vectors go in pieces.
void copySamples(const float* src, float* dst, int32_t count) {
    if (dst == src) return;
    forEachPiece(count, kFloatsPerBytePiece,
                 [&](int64_t at, int64_t n) { byteCopy(dst + at, src + at, static_cast<int32_t>(n * 4)); });
}

// The checks both operations make, in their order; a failure is reported
// under `name` and nothing is written.
bool argumentsValid(const float* src, int32_t srcLen, const float* dst, const int32_t* dstLen, int32_t factor,
                    const int32_t* phase, const char* name) {
    if (srcLen <= 0) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid src array length", kModule, __LINE__); return false; }
    if (!src) { reportError(STATUS_BAD_ARGUMENT, name, "Null buffer pointer", kModule, __LINE__); return false; }
    if (!dst) { reportError(STATUS_BAD_ARGUMENT, name, "Null buffer pointer", kModule, __LINE__); return false; }
    if (!dstLen) { reportError(STATUS_BAD_ARGUMENT, name, "Null dstLen pointer", kModule, __LINE__); return false; }
    if (!phase) { reportError(STATUS_BAD_ARGUMENT, name, "Null phase pointer", kModule, __LINE__); return false; }
    if (factor <= 0) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid factor value", kModule, __LINE__); return false; }
    if (*phase < 0) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid phase value", kModule, __LINE__); return false; }
    if (*phase >= factor) { reportError(STATUS_BAD_ARGUMENT, name, "Invalid factor value", kModule, __LINE__); return false; }
    return true;
}

}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsUpSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen, int32_t factor,
                             int32_t* phase) {
    if (!argumentsValid(src, srcLen, dst, dstLen, factor, phase, "tovsUpSample")) return;
    // The output count is a 32-bit count too; a product beyond it could not
    // be handed back and no caller's buffer holds that much.
    const int64_t outCount = static_cast<int64_t>(srcLen) * factor;
    if (outCount > std::numeric_limits<int32_t>::max()) { reportError(STATUS_BAD_ARGUMENT, "tovsUpSample", "Invalid factor value", kModule, __LINE__); return; }

    const int32_t ph = *phase;
    *dstLen = static_cast<int32_t>(outCount);
    if (factor == 1) {
        copySamples(src, dst, srcLen);
        return;
    }
    // From the top down, so that dst may be src: sample k goes to k*factor +
    // phase, at or above where it was read from.
    int32_t out = static_cast<int32_t>(outCount) - 1;
    for (int32_t z = 0; z < factor - ph - 1; ++z) zeroWord(dst + out--);
    for (int32_t k = srcLen - 1; k >= 0; --k) {
        moveWord(dst + out--, src + k);
        if (k == 0) break;
        for (int32_t z = 0; z < factor - 1; ++z) zeroWord(dst + out--);
    }
    for (int32_t z = 0; z < ph; ++z) zeroWord(dst + out--);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsDownSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen, int32_t factor,
                               int32_t* phase) {
    if (!argumentsValid(src, srcLen, dst, dstLen, factor, phase, "tovsDownSample")) return;
    if (factor == 1) {
        *dstLen = srcLen;
        copySamples(src, dst, srcLen);
        return;
    }
    // Forward, so that dst may be src: output index never passes the input
    // index.  The input index is 64-bit: it ends up to factor - 1 past srcLen.
    int64_t in = *phase;
    int32_t out = 0;
    for (; in < srcLen; in += factor) moveWord(dst + out++, src + in);
    *phase = static_cast<int32_t>(in - srcLen);
    *dstLen = out;
}
