/*
 * velkor: compact single-precision signal processing.
 *
 * One shared library, a C ABI, 27 operations on float buffers the caller owns.
 *
 * Conventions that hold for every operation below:
 *  - Lengths are signed 32-bit counts of elements (floats, or complex values of
 *    two floats where noted), never bytes.
 *  - Every operation checks its arguments first.  A failed check is reported
 *    through the library's error frame, whose default handler ends the process
 *    with exit code 1 and writes nothing.  "On failure" below says what has been
 *    written when a check fails (it matters only to in-process test harnesses
 *    that install a returning handler).
 *  - Complex values are two floats, real part first.
 *  - Threading: the library takes no locks.  The FFT operations share one
 *    process-wide table cache and must not run concurrently.  Filter records may
 *    be used on different threads as long as no record is used by two calls at
 *    once.  The error status word is process-wide.
 *
 * The records below are plain 32-bit-field records in the caller's memory.  On
 * a 32-bit build they have exactly the documented sizes (checked at compile
 * time); on a 64-bit build the pointer fields widen to 8 bytes and the records
 * grow accordingly, field order unchanged.
 */
#ifndef VELKOR_VELKOR_H
#define VELKOR_VELKOR_H

#include <stdint.h>
#include <stddef.h>

#if defined(_WIN32) && defined(VELKOR_BUILDING)
#define VELKOR_API __declspec(dllexport)
#elif defined(_WIN32)
#define VELKOR_API __declspec(dllimport)
#elif defined(__GNUC__)
#define VELKOR_API __attribute__((visibility("default")))
#else
#define VELKOR_API
#endif

/* Calling convention of every operation: the C default (cdecl: arguments
 * pushed right to left, the caller pops them, names undecorated in the
 * module's export directory).  Change it here and only here. */
#if defined(_WIN32)
#define VELKOR_CALL __cdecl
#else
#define VELKOR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- FFT flags (tovsRealFft, tovsCcsFft) -------------------------------- */
#define FFT_FORWARD     1  /* forward transform, exp(-j 2 pi k m / n)            */
#define FFT_INVERSE     2  /* inverse transform, exp(+j 2 pi k m / n), times 1/n  */
#define FFT_TABLES_ONLY 4  /* build the order's tables and the work buffer, return */
#define FFT_RELEASE     8  /* release the order's tables and the work buffer       */
#define FFT_UNSCALED   16  /* with FFT_INVERSE: leave out the 1/n scaling          */

/* ---- IIR set-up --------------------------------------------------------- */
/* iirType of the low-level set-up: 0 and 1 normalise the caller's array in
 * place; IIR_TYPE_LIBRARY_COPY copies it into a library buffer with SIMD tables. */
#define IIR_TYPE_IN_PLACE      0
#define IIR_TYPE_IN_PLACE_ALT  1
#define IIR_TYPE_LIBRARY_COPY  2

/* IirTapState.layout */
#define IIR_ARB_PLAIN   0  /* arbitrary order, normalised in the caller's array   */
#define IIR_ARB_TABLES  1  /* arbitrary order, library buffer with SIMD tables    */
#define IIR_BQ_PLAIN    2  /* biquad cascade, packed in the caller's array         */
#define IIR_BQ_TABLES   3  /* biquad cascade, library buffer with SIMD tables      */

/* IirState.mark of an initialised filter object */
#define IIR_INIT_MARK 31725

/* ---- tovsbThresh1 relation ---------------------------------------------- */
#define CLIP_BELOW 0  /* raise elements below the level to the level           */
#define CLIP_ABOVE 1  /* (any non-zero value) lower elements above the level    */

/* ---- Caller-owned records ----------------------------------------------- */

/* Low-level IIR tap state (16 bytes on 32-bit). */
typedef struct IirTapState {
    int32_t order;   /* filter order, or 2 x number of biquads; delay-line length */
    float*  taps;    /* coefficient array in use; null: not set up               */
    int32_t iirType; /* iirType given to the set-up                              */
    int32_t layout;  /* IIR_ARB_PLAIN .. IIR_BQ_TABLES; other: not set up         */
} IirTapState;

/* Low-level IIR delay state (4 bytes on 32-bit). */
typedef struct IirDlyState {
    float* dlyl;     /* delay line of `order` floats (complex data: 2 x order)   */
} IirDlyState;

/* Self-contained IIR filter object (28 bytes on 32-bit).  Start from a
 * zero-filled record; the library owns its buffers until tovIirFree. */
typedef struct IirState {
    IirTapState tapState;  /* offset 0  */
    int32_t     reserved;  /* offset 16; never read or written */
    IirDlyState dlyState;  /* offset 20 */
    int32_t     mark;      /* offset 24; IIR_INIT_MARK while initialised */
} IirState;

/* Low-level FIR tap record (36 bytes on 32-bit). */
typedef struct FirTapState {
    float*  taps;        /* caller's tap array, tapsLen floats, used in place   */
    int32_t tapsLen;     /* number of taps, >= 1                                */
    int32_t upFactor;    /* multi-rate: up-sampling factor U >= 1                */
    int32_t upPhase;     /* multi-rate: 0 .. U-1                                 */
    int32_t downFactor;  /* multi-rate: down-sampling factor D >= 1              */
    int32_t downPhase;   /* multi-rate: 0 .. D-1                                 */
    int32_t multiRate;   /* 0: single-rate; non-zero: the four fields above apply */
    int32_t filterMode;  /* 1 once the taps are set                              */
    int32_t reserved;    /* written 0 by tovsFirlInit                            */
} FirTapState;

/* Low-level FIR delay record (12 bytes on 32-bit). */
typedef struct FirDlyState {
    float*  dlyl;        /* caller's delay array, dlylLen floats                 */
    int32_t dlylLen;     /* set by tovsFirlInitDlyl                              */
    int32_t filterMode;  /* 0 after tovsFirlInitDlyl, 1 after tovsFirlSetDlyl    */
} FirDlyState;

#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit builds: the records have exactly the documented layouts. */
#if defined(__cplusplus)
#define VELKOR_STATIC_ASSERT(c, name) static_assert(c, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VELKOR_STATIC_ASSERT(c, name) _Static_assert(c, #name)
#else /* C99: a negative array size stops the compilation */
#define VELKOR_STATIC_ASSERT(c, name) typedef char velkor_layout_##name[(c) ? 1 : -1]
#endif
VELKOR_STATIC_ASSERT(sizeof(IirTapState) == 16, IirTapState_size);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, taps) == 4, IirTapState_taps);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, iirType) == 8, IirTapState_iirType);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, layout) == 12, IirTapState_layout);
VELKOR_STATIC_ASSERT(sizeof(IirDlyState) == 4, IirDlyState_size);
VELKOR_STATIC_ASSERT(sizeof(IirState) == 28, IirState_size);
VELKOR_STATIC_ASSERT(offsetof(IirState, reserved) == 16, IirState_reserved);
VELKOR_STATIC_ASSERT(offsetof(IirState, dlyState) == 20, IirState_dlyState);
VELKOR_STATIC_ASSERT(offsetof(IirState, mark) == 24, IirState_mark);
VELKOR_STATIC_ASSERT(sizeof(FirTapState) == 36, FirTapState_size);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, tapsLen) == 4, FirTapState_tapsLen);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, upFactor) == 8, FirTapState_upFactor);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, downPhase) == 20, FirTapState_downPhase);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, multiRate) == 24, FirTapState_multiRate);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, filterMode) == 28, FirTapState_filterMode);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, reserved) == 32, FirTapState_reserved);
VELKOR_STATIC_ASSERT(sizeof(FirDlyState) == 12, FirDlyState_size);
VELKOR_STATIC_ASSERT(offsetof(FirDlyState, dlylLen) == 4, FirDlyState_dlylLen);
VELKOR_STATIC_ASSERT(offsetof(FirDlyState, filterMode) == 8, FirDlyState_filterMode);
#endif

/* ======================================================================== */
/* FFT.  n = 2^order real samples, order 0..31.  In place.                   */
/* ======================================================================== */

/* Real samples -> packed spectrum (CCS layout: X[0..n/2] as n+2 floats, Im X[0]
 * and Im X[n/2] written +0.0).  samps: n+2 floats (2 for order 0).  flags: one
 * of FFT_FORWARD / FFT_INVERSE, optionally FFT_UNSCALED; or FFT_TABLES_ONLY
 * (samps may be null) or FFT_RELEASE (nothing checked).  Alignment free; 16-byte
 * aligned arrays avoid a pass through the work buffer, results are identical.
 * On failure: samps untouched (tables of a valid order may have been built). */
VELKOR_API void VELKOR_CALL tovsRealFft(float* samps, int32_t order, int32_t flags);

/* Packed spectrum (CCS) -> n real samples.  Reads floats 0..n except 1; writes
 * floats 0..n-1, leaves n and n+1 alone; samps holds at least n+1 floats.
 * FFT_INVERSE undoes tovsRealFft(FFT_FORWARD).  Flags and failures as above. */
VELKOR_API void VELKOR_CALL tovsCcsFft(float* samps, int32_t order, int32_t flags);

/* ======================================================================== */
/* Low-level IIR (caller-owned records).                                     */
/* ======================================================================== */

/* Arbitrary-order set-up.  iirType 0/1: taps is a float array of 2*order+2
 * coefficients (b0..bN, a0..aN), normalised in place and kept in use.
 * iirType 2: taps is the address of a float* variable holding such an array;
 * the library allocates its own 32-byte aligned buffer, writes its address into
 * that variable and leaves the caller's coefficients unchanged.
 * On failure: the record may hold the failed attempt's fields; with a zero or
 * NaN a0 the coefficient array is unchanged. */
VELKOR_API void VELKOR_CALL tovsIirlInit(int32_t iirType, void* taps, int32_t order, IirTapState* tapStPtr);

/* Biquad-cascade set-up: 6*numQuads coefficients, b0 b1 b2 a0 a1 a2 per section,
 * numQuads >= 1.  taps / iirType as for tovsIirlInit. */
VELKOR_API void VELKOR_CALL tovsIirlInitBq(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapStPtr);

/* Attach the delay line (tapStPtr->order floats; may be null for order 0) and
 * clear it.  On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr);

/* Filter numIters real samples (numIters >= 0; 0 does nothing).  outSamps may
 * equal inSamps (in place); other overlaps are not supported.  The delay line
 * carries over to the next call.  On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr,
                          const float* inSamps, float* outSamps, int32_t numIters);

/* ======================================================================== */
/* IIR filter object.                                                        */
/* ======================================================================== */

/* iirType 0 or 1 (stored only).  tapVals: 2*order+2 coefficients, only read.
 * statePtr must not hold IIR_INIT_MARK (start from a zero-filled record).
 * On failure: record unchanged, or mark 0 and no live buffer after a failed
 * coefficient set-up. */
VELKOR_API void VELKOR_CALL tovsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr);

/* As tovsIirInit for 6*numQuads biquad coefficients, numQuads >= 1. */
VELKOR_API void VELKOR_CALL tovsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr);

/* Filter numIters real samples through a real-data object; in place allowed. */
VELKOR_API void VELKOR_CALL tovsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters);

/* Release the object's buffers and clear its mark (real or complex data). */
VELKOR_API void VELKOR_CALL tovIirFree(IirState* statePtr);

/* ======================================================================== */
/* Complex-data IIR (real coefficients, complex samples).                    */
/* ======================================================================== */

/* As tovsIirInit; the delay line holds `order` complex values. */
VELKOR_API void VELKOR_CALL tovcsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr);

/* As tovsIirInitBq; the delay line holds 2*numQuads complex values. */
VELKOR_API void VELKOR_CALL tovcsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr);

/* Filter numIters complex samples (2*numIters floats) through an object set up
 * by tovcsIirInit / tovcsIirInitBq; in place allowed. */
VELKOR_API void VELKOR_CALL tovcsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters);

/* ======================================================================== */
/* Low-level FIR (caller-owned records and arrays, nothing allocated).       */
/* ======================================================================== */

/* Single-rate tap record over the caller's array of tapsLen (>= 1) taps,
 * used in place.  On failure the record is unchanged. */
VELKOR_API void VELKOR_CALL tovsFirlInit(float* taps, int32_t tapsLen, FirTapState* tapStPtr);

/* Write new taps into the record's array: null zeroes it; the record's own
 * array copies nothing; any other array (not partly overlapping) is copied. */
VELKOR_API void VELKOR_CALL tovsFirlSetTaps(const float* taps, FirTapState* tapStPtr);

/* Attach the delay array: dlylLen = tapsLen (single-rate) or ceil(tapsLen /
 * upFactor) (multi-rate) floats.  Leaves the record out of filter mode until
 * tovsFirlSetDlyl.  On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsFirlInitDlyl(FirTapState* tapStPtr, float* dlyl, FirDlyState* dlyStPtr);

/* Load the history, given in chronological order (oldest first): null zeroes
 * the whole delay array.  Single-rate reads dlylLen-1 values, multi-rate
 * dlylLen. */
VELKOR_API void VELKOR_CALL tovsFirlSetDlyl(FirTapState* tapStPtr, const float* dlyl, FirDlyState* dlyStPtr);

/* Filter a block: single-rate reads and writes numIters samples; multi-rate
 * reads numIters*D and writes numIters (U = 1) or numIters*U samples.  dst must
 * not overlap src.  On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsbFirl(FirTapState* tapStPtr, FirDlyState* dlyStPtr,
                          const float* src, float* dst, int32_t numIters);

/* ======================================================================== */
/* Integer-factor resampling (no filtering).                                 */
/* ======================================================================== */

/* dst[k*factor + *phase] = src[k], zeros elsewhere; dst holds srcLen*factor
 * floats and may equal src.  *dstLen = srcLen*factor; *phase unchanged.
 * On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsUpSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen,
                             int32_t factor, int32_t* phase);

/* Keep src[*phase], src[*phase + factor], ...; dst may equal src.  Writes the
 * count into *dstLen and the phase for the next block into *phase.
 * On failure nothing is written. */
VELKOR_API void VELKOR_CALL tovsDownSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen,
                               int32_t factor, int32_t* phase);

/* ======================================================================== */
/* Vector functions.                                                         */
/* ======================================================================== */

/* dst[i] *= val for n elements, in place, any alignment.  On failure nothing
 * is written. */
VELKOR_API void VELKOR_CALL tovsbMpy1(float val, float* dst, int32_t n);

/* Clear the sign bit of len elements in place (a bit operation). */
VELKOR_API void VELKOR_CALL tovsbAbs1(float* vec, int32_t len);

/* Square root of len elements in place.  Negative elements and NaNs become
 * +0.0, -0.0 stays; an element with its sign bit set is reported after the
 * whole vector has been written. */
VELKOR_API void VELKOR_CALL tovsbSqrt1(float* vec, int32_t len);

/* relation CLIP_BELOW (0): x = x > level ? x : level; any other relation:
 * x = x < level ? x : level.  In place. */
VELKOR_API void VELKOR_CALL tovsbThresh1(float* vec, int32_t len, float level, int32_t relation);

/* dst[i] = ln(src[i]) for len elements; dst may equal src (no other overlap). */
VELKOR_API void VELKOR_CALL tovsbLn2(const float* src, float* dst, int32_t len);

/* src: length complex values -> mag and phase (radians, -pi..pi), length floats
 * each.  Outputs must not overlap the input. */
VELKOR_API void VELKOR_CALL tovcbCartToPolar(const float* src, float* mag, float* phase, int32_t length);

/* mag, phase: length floats each -> dst: length complex values.  The output
 * must not overlap the inputs. */
VELKOR_API void VELKOR_CALL tovcbPolarToCart(const float* mag, const float* phase, float* dst, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* VELKOR_VELKOR_H */
