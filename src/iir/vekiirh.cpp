// Module "vekiirh": the initialisers of the IIR filter object, for real and
// for complex data.
//
// The object owns two blocks: the delay line, allocated here, and the
// coefficient buffer, which the low-level set-up allocates when it is called
// with IIR_TYPE_LIBRARY_COPY on a local copy of the caller's pointer (so the
// caller's pointer and coefficients are never written).  Either both blocks
// are live and `mark` says so, or neither is.
#include "core/context.h"
#include "iir/iir_texts.h"
#include "core/memory.h"
#include "iir/toviirl.h"
#include "iir/vekiirl_setup.h"
#include "velkor/velkor.h"

namespace {

using namespace velkor;

constexpr const char* kModule = "vekiirh";
constexpr const char* kNoMemory = velkor::iir::kNoMemoryText;
constexpr const char* kAlreadyInitialised =
    "IIR filter state structure is already initialized! Use tovIirFree to free it";

enum class Data { Real, Complex };
enum class Form { Arbitrary, Biquad };

// Everything after the argument checks: delay line, coefficient set-up (with
// its back-trace), delay-line attach, mark.
void initialiseObject(const char* name, Data data, Form form, int32_t iirType, const float* tapVals, int32_t size,
                      IirState* statePtr) {
    // The delay line holds `order` entries: N, or 2 per section.  Counted in
    // 64 bits, and the allocator takes 64-bit counts, so no size wraps.
    const int64_t entries = form == Form::Arbitrary ? static_cast<int64_t>(size) : 2 * static_cast<int64_t>(size);
    float* dlyl = data == Data::Real ? alignedAllocFloats(entries) : alignedAllocComplex(entries);
    if (!dlyl) { reportError(STATUS_OUT_OF_MEMORY, name, kNoMemory, kModule, __LINE__); return; }

    IirTapState* tapSt = &statePtr->tapState;
    float* localTaps = const_cast<float*>(tapVals);  // only read: the set-up copies from it
    if (form == Form::Arbitrary)
        tovsIirlInit(IIR_TYPE_LIBRARY_COPY, &localTaps, size, tapSt);
    else
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &localTaps, size, tapSt);
    if (getStatus() != 0) {
        // A buffer refused for a zero leading coefficient is already gone.
        reportError(STATUS_BACKTRACE, name, nullptr, kModule, __LINE__);
        alignedFree(dlyl);
        statePtr->mark = 0;
        return;
    }

    tapSt->iirType = iirType;
    if (data == Data::Real)
        tovsIirlInitDlyl(tapSt, dlyl, &statePtr->dlyState);
    else
        iir::tovcIirlInitDlyl(tapSt, dlyl, &statePtr->dlyState);
    statePtr->mark = IIR_INIT_MARK;
}

// The checks of all four initialisers, in their order (each returns at
// once), then the work.  `size` is the order or the section count.
void checkedInitialise(const char* name, Data data, Form form, int32_t iirType, const float* tapVals, int32_t size,
                       IirState* statePtr) {
    if (!statePtr) { reportError(STATUS_BAD_ARGUMENT, name, "statePtr==0", kModule, __LINE__); return; }
    if (!tapVals) { reportError(STATUS_BAD_ARGUMENT, name, "tapVals==0", kModule, __LINE__); return; }
    if (form == Form::Arbitrary && size < 0) { reportError(STATUS_BAD_ARGUMENT, name, "order < 0", kModule, __LINE__); return; }
    if (form == Form::Biquad && size <= 0) { reportError(STATUS_BAD_ARGUMENT, name, "numQuads <= 0", kModule, __LINE__); return; }
    // Refused before the delay line of 2 * numQuads floats is allocated.
    if (form == Form::Biquad && size > iir::kMaxSections) { reportError(STATUS_BAD_ARGUMENT, name, "numQuads > 1073741823", kModule, __LINE__); return; }
    if (iirType != 0 && iirType != 1) { reportError(STATUS_BAD_ARGUMENT, name, "iirType is out of range", kModule, __LINE__); return; }
    if (statePtr->mark == IIR_INIT_MARK) { reportError(STATUS_BAD_ARGUMENT, name, kAlreadyInitialised, kModule, __LINE__); return; }
    initialiseObject(name, data, form, iirType, tapVals, size, statePtr);
}

}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr) {
    checkedInitialise("tovsIirInit", Data::Real, Form::Arbitrary, iirType, tapVals, order, statePtr);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr) {
    checkedInitialise("tovsIirInitBq", Data::Real, Form::Biquad, iirType, tapVals, numQuads, statePtr);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovcsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr) {
    checkedInitialise("tovcsIirInit", Data::Complex, Form::Arbitrary, iirType, tapVals, order, statePtr);
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovcsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr) {
    checkedInitialise("tovcsIirInitBq", Data::Complex, Form::Biquad, iirType, tapVals, numQuads, statePtr);
}
