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
 *    with exit code 1 and writes nothing.  A library built with the CMake
 *    option VELKOR_DIAGNOSTICS (the `diagnostics` preset) writes exactly one
 *    line to stderr first, naming the failed check, for example
 *      velkor: tovsbAbs1: len<=0 (tovvec:12, status -5)
 *    (operation, context text as quoted below, source module and the line
 *    of the check in the sources it was built from, status); it exports the
 *    same 27 operations and behaves the same otherwise.  "On failure" below says what has been written when a check
 *    fails (it matters only to in-process test harnesses that install a
 *    returning handler).
 *  - Complex values are two floats, real part first.
 *  - Stack: no operation needs more than 8 KiB of the calling thread's stack,
 *    whatever the sizes, so all of them run on small worker-thread stacks.
 *  - Threading: filter records may be used on different threads as long as no
 *    record is used by two calls at once.  FFT calls may overlap freely: any mix
 *    of orders, directions, table builds, tables-only requests and releases on
 *    any number of threads gives, call for call, the results of the same calls
 *    made one at a time.  The FFT operations share one process-wide table cache
 *    and work buffer: a transform of an order whose tables are cached takes no
 *    lock; building, releasing and flushing tables are serialised among
 *    themselves, and a release frees a table only once every transform that
 *    may be using it has finished (it waits for them).  A transform that
 *    overlaps another works in a spare buffer of its own (131072 bytes,
 *    allocated and freed by that call).  The error status word is
 *    process-wide.
 *
 * The records below are plain 32-bit-field records in the caller's memory.  On
 * a 32-bit build they have exactly the documented sizes; on a 64-bit build
 * (x86-64 Linux, the 64-bit Windows module) the pointer fields widen to 8
 * bytes and sit at multiples of 8, field order unchanged.  Both layouts are
 * given with each record and checked at compile time below.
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
 * module's export directory).  Change it here and only here.  64-bit Windows
 * has a single calling convention (the x64 one: the first four arguments in
 * registers), so there it expands to nothing. */
#if defined(_WIN32) && !defined(_WIN64)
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
/* iirType of the low-level set-up.
 *   IIR_TYPE_IN_PLACE and IIR_TYPE_IN_PLACE_ALT are one and the same set-up:
 *     both normalise the caller's array in place and keep using it, and
 *     filter with the same kernels to the same bits; the value is only kept
 *     in IirTapState.iirType (and, given to the filter object's
 *     initialisers, only stored there).  Either may be used.
 *   IIR_TYPE_LIBRARY_COPY copies the coefficients into a buffer the library
 *     allocates (with SIMD tables; layouts IIR_ARB_TABLES / IIR_BQ_TABLES)
 *     and leaves the caller's array as it was.  No operation releases that
 *     buffer, and it is not a block the caller's free() may take: it stays
 *     allocated until the process ends, and every such set-up allocates a
 *     new one.  Set a tap record up once and keep it, or use the filter
 *     object (tovsIirInit*, tovcsIirInit*), whose tovIirFree releases its
 *     buffers. */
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

/* Field offsets in bytes: 32-bit build / 64-bit build. */

/* Low-level IIR tap state (16 bytes on 32-bit, 24 on 64-bit). */
typedef struct IirTapState {
    int32_t order;   /* 0 / 0: filter order, or 2 x number of biquads; delay-line length */
    float*  taps;    /* 4 / 8: coefficient array in use; null: not set up        */
    int32_t iirType; /* 8 / 16: iirType given to the set-up                      */
    int32_t layout;  /* 12 / 20: IIR_ARB_PLAIN .. IIR_BQ_TABLES; other: not set up */
} IirTapState;

/* Low-level IIR delay state (4 bytes on 32-bit, 8 on 64-bit). */
typedef struct IirDlyState {
    float* dlyl;     /* 0 / 0: delay line of `order` floats (complex data: 2 x order) */
} IirDlyState;

/* Self-contained IIR filter object (28 bytes on 32-bit, 48 on 64-bit).  Start
 * from a zero-filled record; the library owns its buffers until tovIirFree. */
typedef struct IirState {
    IirTapState tapState;  /* 0 / 0  */
    int32_t     reserved;  /* 16 / 24; never read or written */
    IirDlyState dlyState;  /* 20 / 32 (64-bit: 4 bytes of padding before it) */
    int32_t     mark;      /* 24 / 40; IIR_INIT_MARK while initialised (64-bit: 4 bytes of padding after it) */
} IirState;

/* Low-level FIR tap record (36 bytes on 32-bit, 40 on 64-bit). */
typedef struct FirTapState {
    float*  taps;        /* 0 / 0: caller's tap array, tapsLen floats, used in place */
    int32_t tapsLen;     /* 4 / 8: number of taps, >= 1                         */
    int32_t upFactor;    /* 8 / 12: multi-rate: up-sampling factor U >= 1        */
    int32_t upPhase;     /* 12 / 16: multi-rate: 0 .. U-1                        */
    int32_t downFactor;  /* 16 / 20: multi-rate: down-sampling factor D >= 1     */
    int32_t downPhase;   /* 20 / 24: multi-rate: 0 .. D-1                        */
    int32_t multiRate;   /* 24 / 28: 0: single-rate; non-zero: the four fields above apply */
    int32_t filterMode;  /* 28 / 32: 1 once the taps are set                     */
    int32_t reserved;    /* 32 / 36: written 0 by tovsFirlInit                   */
} FirTapState;

/* Low-level FIR delay record (12 bytes on 32-bit, 16 on 64-bit). */
typedef struct FirDlyState {
    float*  dlyl;        /* 0 / 0: caller's delay array, dlylLen floats          */
    int32_t dlylLen;     /* 4 / 8: set by tovsFirlInitDlyl                       */
    int32_t filterMode;  /* 8 / 12: 0 after tovsFirlInitDlyl, 1 after tovsFirlSetDlyl */
} FirDlyState;

/* Both layouts are checked wherever the header is compiled. */
#if defined(__cplusplus)
#define VELKOR_STATIC_ASSERT(c, name) static_assert(c, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VELKOR_STATIC_ASSERT(c, name) _Static_assert(c, #name)
#else /* C99: a negative array size stops the compilation */
#define VELKOR_STATIC_ASSERT(c, name) typedef char velkor_layout_##name[(c) ? 1 : -1]
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit builds: the records have exactly the documented layouts. */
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
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit builds (x86-64 Linux, 64-bit Windows, where long is 32 bits but
 * pointers are 8 bytes all the same): the natural layouts, pointers at
 * multiples of 8. */
VELKOR_STATIC_ASSERT(sizeof(IirTapState) == 24, IirTapState_size64);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, taps) == 8, IirTapState_taps64);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, iirType) == 16, IirTapState_iirType64);
VELKOR_STATIC_ASSERT(offsetof(IirTapState, layout) == 20, IirTapState_layout64);
VELKOR_STATIC_ASSERT(sizeof(IirDlyState) == 8, IirDlyState_size64);
VELKOR_STATIC_ASSERT(sizeof(IirState) == 48, IirState_size64);
VELKOR_STATIC_ASSERT(offsetof(IirState, reserved) == 24, IirState_reserved64);
VELKOR_STATIC_ASSERT(offsetof(IirState, dlyState) == 32, IirState_dlyState64);
VELKOR_STATIC_ASSERT(offsetof(IirState, mark) == 40, IirState_mark64);
VELKOR_STATIC_ASSERT(sizeof(FirTapState) == 40, FirTapState_size64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, tapsLen) == 8, FirTapState_tapsLen64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, upFactor) == 12, FirTapState_upFactor64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, downPhase) == 24, FirTapState_downPhase64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, multiRate) == 28, FirTapState_multiRate64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, filterMode) == 32, FirTapState_filterMode64);
VELKOR_STATIC_ASSERT(offsetof(FirTapState, reserved) == 36, FirTapState_reserved64);
VELKOR_STATIC_ASSERT(sizeof(FirDlyState) == 16, FirDlyState_size64);
VELKOR_STATIC_ASSERT(offsetof(FirDlyState, dlylLen) == 8, FirDlyState_dlylLen64);
VELKOR_STATIC_ASSERT(offsetof(FirDlyState, filterMode) == 12, FirDlyState_filterMode64);
#endif

/* ======================================================================== */
/* The operations.  Each block says:                                         */
/*   Sizes     what the caller provides, in floats (or complex values)       */
/*   Minimum   the smallest valid count                                      */
/*   Aliasing  which arguments may be the same array                         */
/*   Failure   the checks in the order they are made (context text in        */
/*             quotes) and what has been written when one fails              */
/* Alignment is free everywhere: any 4-byte aligned float array works, and   */
/* aligned and misaligned arrays give identical results.                     */
/* ======================================================================== */

/* ---- FFT: n = 2^order real samples, order 0..31, in place ---------------- */

/* tovsRealFft: real samples -> packed spectrum (CCS layout: X[0] .. X[n/2] as
 * n+2 floats, Im X[0] and Im X[n/2] written +0.0).
 *   flags     FFT_FORWARD (exp(-j...), unscaled) or FFT_INVERSE (exp(+j...),
 *             times 1/n; with FFT_UNSCALED no scaling, so an unscaled inverse
 *             of a forward transform gives n*x); or FFT_TABLES_ONLY: build
 *             the order's tables and work buffer and return (samps may be
 *             null); or FFT_RELEASE: free them (nothing else is checked).
 *   Sizes     samps: n+2 floats (2 for order 0).
 *   Minimum   order 0 (one sample).
 *   Aliasing  in place only.
 *   Threads   calls may overlap on any threads (see the conventions above):
 *             each gives the bits of the same call made alone.  A release
 *             waits until transforms already using the order's tables end.
 *   Failure   "order<0", "order>31"; out of table memory ("No working Twd
 *             memory"); "samps==0"; both or neither direction bit.  samps is
 *             untouched (tables of a valid order may have been built). */
VELKOR_API void VELKOR_CALL tovsRealFft(float* samps, int32_t order, int32_t flags);

/* tovsCcsFft: packed spectrum (CCS) -> n real samples.  FFT_INVERSE undoes
 * tovsRealFft(FFT_FORWARD): x[m] = (1/n) sum_k X[k] exp(+j 2 pi k m / n)
 * over the whole spectrum (X[n-k] = conj X[k]).  FFT_FORWARD takes the same
 * sum with exp(-j 2 pi k m / n) and no scaling: applied to the spectrum of x
 * it gives n * x[(n - m) mod n], the signal times n and reversed in time
 * (x[0] stays first).  Flags otherwise as for tovsRealFft.
 *   Sizes     samps: at least n+1 floats; reads floats 0..n except 1 (Im X[0]),
 *             writes floats 0..n-1 and leaves n and n+1 alone.
 *   Minimum, Aliasing, Threads, Failure   as for tovsRealFft. */
VELKOR_API void VELKOR_CALL tovsCcsFft(float* samps, int32_t order, int32_t flags);

/* ---- Low-level IIR: caller-owned records --------------------------------- */

/* tovsIirlInit: arbitrary-order set-up, y = (b0..bN) / (a0..aN), N = order.
 *   iirType   0 or 1 (the same set-up): taps is a float array of 2*order+2
 *             coefficients (b0..bN, a0..aN), normalised by a0 in place and
 *             kept in use;
 *             2: taps is the address of a float* variable holding such an
 *             array; the library allocates a 32-byte aligned buffer of its own
 *             (with SIMD tables), writes its address into that variable and
 *             leaves the caller's coefficients unchanged.  That buffer is
 *             never released (see IIR_TYPE_LIBRARY_COPY above).
 *   Sizes     2*order+2 coefficients.
 *   Minimum   order 0 (a gain).
 *   Failure   "tapStPtr==0", "taps==0", "Order < 0", "*((float**)taps)==0",
 *             "iirType out of range"; out of memory (type 2); a zero or NaN
 *             a0.  The record may hold the failed attempt's fields; with a
 *             zero or NaN a0 the coefficient array is unchanged. */
VELKOR_API void VELKOR_CALL tovsIirlInit(int32_t iirType, void* taps, int32_t order, IirTapState* tapStPtr);

/* tovsIirlInitBq: biquad-cascade set-up, b0 b1 b2 a0 a1 a2 per section.
 *   Sizes     6*numQuads coefficients; iirType and taps as for tovsIirlInit.
 *   Minimum   numQuads 1; maximum 1073741823 (2*numQuads is the record's
 *             32-bit order), above it "NumQuads > 1073741823".
 *   Failure   as tovsIirlInit, with "NumQuads <= 0" for the count; a zero or
 *             NaN a0 in any section. */
VELKOR_API void VELKOR_CALL tovsIirlInitBq(int32_t iirType, void* taps, int32_t numQuads, IirTapState* tapStPtr);

/* tovsIirlInitDlyl: attach the delay line and clear it.
 *   Sizes     dlyl: tapStPtr->order floats (2 per biquad); may be null when
 *             the order is 0.
 *   Failure   "tapStPtr==0", "dlyStPtr==0", taps not set up, "dlyl==0".
 *             Nothing is written. */
VELKOR_API void VELKOR_CALL tovsIirlInitDlyl(IirTapState* tapStPtr, float* dlyl, IirDlyState* dlyStPtr);

/* tovsbIirl: filter numIters real samples; the delay line carries over to
 * the next call.
 *   Blocks    A signal filtered in blocks gives the bits of one call when the
 *             blocks keep the kernel's step groups whole, that is when every
 *             block but the last holds a multiple of
 *               1 sample  (any split): order 0 and 1, and a cascade of two or
 *                         more sections set up with IIR_TYPE_LIBRARY_COPY;
 *               2 samples: order 2 and more set up in place (types 0, 1),
 *                         order 2 with type 2, a cascade set up in place,
 *                         and one section with type 2 (steps of two samples,
 *                         carried in double);
 *               4 samples: order 3 and more with type 2 (the table-driven
 *                         single-precision kernel, steps of four samples).
 *             Other splits change the last bits of some outputs (of most, at
 *             higher orders), each within the filter's rounding: the steps
 *             round at other places.
 *   Sizes     inSamps, outSamps: numIters floats each.
 *   Minimum   numIters 0 (does nothing).
 *   Aliasing  outSamps may equal inSamps (in place); no other overlap.
 *   Threads   records may be used on different threads, one call each.
 *   Failure   "tapStPtr==0", "dlyStPtr==0", "inSamps==0", "outSamps==0",
 *             taps not set up, "structure *dlyStPtr wasn't initialized",
 *             "numIters < 0".  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbIirl(IirTapState* tapStPtr, IirDlyState* dlyStPtr,
                          const float* inSamps, float* outSamps, int32_t numIters);

/* ---- IIR filter object ---------------------------------------------------- */

/* tovsIirInit: a self-contained arbitrary-order filter; the library copies
 * the coefficients and owns its buffers until tovIirFree.
 *   iirType   0 or 1 (stored only).
 *   Sizes     tapVals: 2*order+2 coefficients (b0..bN, a0..aN), only read.
 *   Minimum   order 0.
 *   Failure   "statePtr==0", "tapVals==0", "order < 0", "iirType is out of
 *             range", a record that already holds IIR_INIT_MARK (start from a
 *             zero-filled record); out of memory; a failed coefficient set-up
 *             (zero or NaN a0).  The record is unchanged, or has mark 0 and
 *             no live buffer after a failed set-up. */
VELKOR_API void VELKOR_CALL tovsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr);

/* tovsIirInitBq: as tovsIirInit for 6*numQuads biquad coefficients.
 *   Minimum   numQuads 1 ("numQuads <= 0"); maximum 1073741823
 *             ("numQuads > 1073741823", checked before anything is allocated). */
VELKOR_API void VELKOR_CALL tovsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr);

/* tovsbIir: filter numIters real samples through a real-data object.
 *   Blocks    as for tovsbIirl with IIR_TYPE_LIBRARY_COPY, which the object's
 *             set-up uses: bits of one call for any split at order 0 and 1
 *             and for two or more sections; for blocks of a multiple of 2
 *             samples at order 2 and for one section; of 4 at order 3 and
 *             more.
 *   Sizes, Minimum, Aliasing, Threads   as for tovsbIirl.
 *   Failure   "statePtr==0", an object that is not initialised; then the
 *             checks of tovsbIirl, reported under that name and followed by a
 *             back-trace report under this one.  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters);

/* tovIirFree: release the object's buffers and clear its mark (real- or
 * complex-data object).  The record may then be initialised again.
 *   Failure   "statePtr==0", an object that is not initialised.  Nothing is
 *             released. */
VELKOR_API void VELKOR_CALL tovIirFree(IirState* statePtr);

/* ---- Complex-data IIR: real coefficients, complex samples ---------------- */

/* tovcsIirInit / tovcsIirInitBq: as tovsIirInit / tovsIirInitBq; the delay
 * line holds `order` (2*numQuads) complex values. */
VELKOR_API void VELKOR_CALL tovcsIirInit(int32_t iirType, const float* tapVals, int32_t order, IirState* statePtr);
VELKOR_API void VELKOR_CALL tovcsIirInitBq(int32_t iirType, const float* tapVals, int32_t numQuads, IirState* statePtr);

/* tovcsbIir: filter numIters complex samples through an object set up by
 * tovcsIirInit / tovcsIirInitBq.
 *   Blocks    bits of one call for any split at order 0 and 1 and for every
 *             biquad object; for blocks of a multiple of 2 complex samples
 *             at order 2 and more (steps of two samples); other splits differ
 *             within the rounding, as for tovsbIirl.
 *   Sizes     inSamps, outSamps: numIters complex values (2*numIters floats).
 *   Minimum, Aliasing, Threads, Failure   as for tovsbIir. */
VELKOR_API void VELKOR_CALL tovcsbIir(IirState* statePtr, const float* inSamps, float* outSamps, int32_t numIters);

/* ---- Low-level FIR: caller-owned records and arrays, nothing allocated --- */

/* tovsFirlInit: a single-rate tap record over the caller's array, used in
 * place.  For a multi-rate filter, set multiRate, upFactor, upPhase,
 * downFactor and downPhase in the record afterwards, before
 * tovsFirlInitDlyl.
 *   Sizes     taps: tapsLen floats.
 *   Minimum   tapsLen 1.
 *   Failure   "Null buffer pointer" (taps, then tapStPtr), "Invalid array
 *             length".  The record is unchanged. */
VELKOR_API void VELKOR_CALL tovsFirlInit(float* taps, int32_t tapsLen, FirTapState* tapStPtr);

/* tovsFirlSetTaps: new taps into the record's array: null zeroes it, the
 * record's own array copies nothing, any other array is copied.
 *   Sizes     taps: tapsLen floats.
 *   Aliasing  taps may be the record's own array; no partial overlap.
 *   Failure   "Null buffer pointer" (tapStPtr).  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsFirlSetTaps(const float* taps, FirTapState* tapStPtr);

/* tovsFirlInitDlyl: attach the delay array; leaves the record out of filter
 * mode until tovsFirlSetDlyl.
 *   Sizes     dlyl: dlylLen = tapsLen (single-rate) or ceil(tapsLen/upFactor)
 *             (multi-rate) floats.
 *   Failure   "Null buffer pointer" (dlyl, dlyStPtr, tapStPtr); multi-rate
 *             fields out of range ("Invalid factor value": a factor below 1;
 *             "Invalid phase value": a phase outside 0..factor-1).  Nothing is
 *             written. */
VELKOR_API void VELKOR_CALL tovsFirlInitDlyl(FirTapState* tapStPtr, float* dlyl, FirDlyState* dlyStPtr);

/* tovsFirlSetDlyl: load the history, oldest first; null zeroes the whole
 * delay array.  Single-rate reads dlylLen-1 values, multi-rate dlylLen.
 *   Aliasing  dlyl may be the record's own array (reordered in place while
 *             the record is not yet in filter mode).
 *   Failure   "Null buffer pointer" (dlyStPtr, tapStPtr).  Nothing is
 *             written. */
VELKOR_API void VELKOR_CALL tovsFirlSetDlyl(FirTapState* tapStPtr, const float* dlyl, FirDlyState* dlyStPtr);

/* tovsbFirl: filter a block; the delay array carries over, so a signal
 * filtered in blocks gives the bits of one call.
 *   Sizes     single-rate: src and dst numIters floats; multi-rate: src
 *             numIters*downFactor floats, dst numIters (upFactor 1) or
 *             numIters*upFactor floats.
 *   Minimum   numIters 1: unlike the IIR filters, 0 is a reported failure.
 *   Aliasing  dst must not overlap src, the taps or the delay array.
 *   Threads   records may be used on different threads, one call each.
 *   Failure   "Null buffer pointer" (dlyStPtr, tapStPtr, src, dst), "Invalid
 *             array length" (numIters <= 0), "Not filter mode" (delay record,
 *             then tap record), the multi-rate field checks of
 *             tovsFirlInitDlyl.  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbFirl(FirTapState* tapStPtr, FirDlyState* dlyStPtr,
                          const float* src, float* dst, int32_t numIters);

/* ---- Integer-factor resampling, no filtering ----------------------------- */

/* tovsUpSample: dst[k*factor + *phase] = src[k], +0.0 elsewhere; samples move
 * as bit patterns.  *dstLen = srcLen*factor; *phase unchanged.
 *   Sizes     src: srcLen floats; dst: srcLen*factor floats.
 *   Minimum   srcLen 1, factor 1 (a copy).
 *   Aliasing  dst may equal src; no other overlap.
 *   Failure   "Invalid src array length" (srcLen <= 0), "Null buffer
 *             pointer" (src, dst), "Null dstLen pointer", "Null phase
 *             pointer", "Invalid factor value" (factor <= 0), "Invalid phase
 *             value" (*phase < 0), "Invalid factor value" (*phase >= factor,
 *             or srcLen*factor beyond a 32-bit count).  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsUpSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen,
                             int32_t factor, int32_t* phase);

/* tovsDownSample: keep src[*phase], src[*phase + factor], ...; writes the
 * count into *dstLen and the phase for the next block into *phase, so
 * consecutive blocks give the samples of one call.
 *   Sizes     src: srcLen floats; dst: ceil((srcLen - *phase) / factor)
 *             floats (srcLen/factor + 1 always suffices).
 *   Minimum   srcLen 1, factor 1 (a copy).
 *   Aliasing  dst may equal src; no other overlap.
 *   Failure   as tovsUpSample, without the 32-bit product check.  Nothing is
 *             written. */
VELKOR_API void VELKOR_CALL tovsDownSample(const float* src, int32_t srcLen, float* dst, int32_t* dstLen,
                               int32_t factor, int32_t* phase);

/* ---- Vector functions ------------------------------------------------------ */

/* tovsbMpy1: dst[i] = dst[i] * val.
 *   Sizes     dst: n floats.   Minimum   n 1.   Aliasing  in place.
 *   Failure   "n<=0", "dst==0".  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbMpy1(float val, float* dst, int32_t n);

/* tovsbAbs1: clear the sign bit of every element (a bit operation: -0.0 ->
 * +0.0, NaNs keep their payload).
 *   Sizes     vec: len floats.   Minimum   len 1.   Aliasing  in place.
 *   Failure   "len<=0", "vec==0".  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbAbs1(float* vec, int32_t len);

/* tovsbSqrt1: square root of every element.  Negative elements and NaNs
 * become +0.0, -0.0 stays.  Groups of four positive normal elements take
 * one Newton step from the processor's reciprocal-square-root estimate,
 * within 5 units in the last place of the square root; their last bits
 * depend on the processor (x86 makers and generations differ; every 64-bit
 * ARM processor gives the same bits), so two processors differ there by at
 * most 10 units in the last place.  The other groups are correctly rounded
 * everywhere.
 *   Sizes     vec: len floats.   Minimum   len 1.   Aliasing  in place.
 *   Failure   "len<=0", "vec==0": nothing is written; "Element of input
 *             vector is negative" (any element with its sign bit set) is
 *             reported after the whole vector has been written. */
VELKOR_API void VELKOR_CALL tovsbSqrt1(float* vec, int32_t len);

/* tovsbThresh1: relation CLIP_BELOW (0): x = x > level ? x : level; any other
 * relation: x = x < level ? x : level (an element equal to level and every
 * NaN become level).
 *   Sizes     vec: len floats.   Minimum   len 1.   Aliasing  in place.
 *   Failure   "len<=0", "vec==0".  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbThresh1(float* vec, int32_t len, float level, int32_t relation);

/* tovsbLn2: dst[i] = ln(src[i]).  The first len % 4 elements (indices 0 to
 * len % 4 - 1) take a scalar path, the others a vector path, and the two
 * treat some values differently, element by element (the vector path starts
 * from the processor's reciprocal estimate, so its last bits depend on the
 * processor as tovsbSqrt1's do: two processors differ by at most 14 units in
 * the last place):
 *   src[i]                  first len % 4 elements     the other elements
 *   +0.0                    -inf                       -inf
 *   -0.0                    -inf                       the default NaN
 *   negative, -inf          the default NaN            the default NaN
 *   NaN with the sign bit   the same NaN, made quiet   the default NaN
 *   NaN without it          the same NaN, made quiet   the same NaN, made quiet
 *   +inf                    +inf                       +inf
 *   positive normal         ln in double, rounded      ln within 7 units in the
 *                           once                       last place
 * (the default NaN is 0xFFC00000; so n = 5 turns five -0.0 into -inf, then
 * four default NaNs).  A positive subnormal gives its logarithm rounded once
 * in the first len % 4 elements, and within the error of the other elements
 * elsewhere; where the caller has the processor read subnormal operands as
 * zero, -inf.
 *   Sizes     src, dst: len floats each.   Minimum   len 1.
 *   Aliasing  dst may equal src; no other overlap.
 *   Failure   "len<=0", "src==0", "dst==0".  Nothing is written. */
VELKOR_API void VELKOR_CALL tovsbLn2(const float* src, float* dst, int32_t len);

/* tovcbCartToPolar: complex values -> magnitude and phase (radians, -pi..pi,
 * as the two-argument arc tangent gives them).
 *   Sizes     src: length complex values (2*length floats); mag, phase:
 *             length floats each.
 *   Minimum   length 1.
 *   Aliasing  mag and phase may be the same array (the phase is kept); the
 *             outputs must not overlap src.
 *   Failure   "length<=0", "src==0", "mag==0", "phase==0".  Nothing is
 *             written. */
VELKOR_API void VELKOR_CALL tovcbCartToPolar(const float* src, float* mag, float* phase, int32_t length);

/* tovcbPolarToCart: magnitude and phase -> complex values.
 *   Sizes     mag, phase: length floats each; dst: length complex values.
 *   Minimum   length 1.
 *   Aliasing  dst must not overlap mag or phase.
 *   Failure   "length<=0", "mag==0", "phase==0", "dst==0".  Nothing is
 *             written. */
VELKOR_API void VELKOR_CALL tovcbPolarToCart(const float* mag, const float* phase, float* dst, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* VELKOR_VELKOR_H */
