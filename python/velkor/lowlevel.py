"""The 27 operations one to one, for callers who want the C interface.

Every function here has the name, the arguments and the argument order of
the operation in ``velkor.h``:

* float arrays are numpy ``float32`` arrays (``complex64`` where the
  operation takes complex values), C-contiguous, used in place; ``None``
  stands for a null pointer;
* records are instances of the ctypes structures :class:`IirTapState`,
  :class:`IirDlyState`, :class:`IirState`, :class:`FirTapState` and
  :class:`FirDlyState` (or ``None``);
* the in/out integers of the resampling operations are ``ctypes.c_int32``
  objects (or ``None``);
* the ``taps`` argument of ``tovsIirlInit`` / ``tovsIirlInitBq`` with
  ``iirType`` 2 is a ``ctypes.POINTER(ctypes.c_float)`` variable, as in C.

Before calling, each function makes the checks the library makes, in the
library's order, and raises :class:`velkor.ArgumentError` with the library's
operation name and context text for the first one that fails, so that the
call never reaches a check that would end the process.  It also refuses
arrays too short for the counts given, which the library cannot see.

Records hold raw addresses: the arrays they point to must stay alive as
long as the records are used.  The functions keep a reference to each array
they store in a record, on the record object, for that reason.
"""

import ctypes
import math

import numpy as np

from . import _library
from ._checks import INT32_MAX, ArgumentError, first_sign_bit, int32, overlaps, same_start
from ._library import (CLIP_ABOVE, CLIP_BELOW, FFT_FORWARD, FFT_INVERSE, FFT_RELEASE,  # noqa: F401
                       FFT_TABLES_ONLY, FFT_UNSCALED, IIR_ARB_PLAIN, IIR_ARB_TABLES, IIR_BQ_PLAIN,
                       IIR_BQ_TABLES, IIR_INIT_MARK, IIR_TYPE_IN_PLACE, IIR_TYPE_IN_PLACE_ALT,
                       IIR_TYPE_LIBRARY_COPY, FirDlyState, FirTapState, IirDlyState, IirState,
                       IirTapState)

# Tests switch this off in a child process to show that the library itself
# would refuse each argument the checks here refuse.  Nothing else touches it.
_VALIDATE = True

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _lib():
    return _library.lib


def _fail(op, context, hint=None):
    raise ArgumentError(op, context, hint)


def _buffer(a, op, name, complex_ok=False, writable=False):
    """(address or None, length in floats) of an array argument."""
    if a is None:
        return None, 0
    if not isinstance(a, np.ndarray):
        raise TypeError(f"{op}: {name} must be a numpy float32 array or None, got {type(a).__name__}")
    if a.dtype != _F32 and not (complex_ok and a.dtype == _C64):
        want = "float32 or complex64" if complex_ok else "float32"
        raise TypeError(f"{op}: {name} must be {want}, got {a.dtype}")
    if not (a.flags.c_contiguous and a.flags.aligned):
        raise ValueError(f"{op}: {name} must be C-contiguous and 4-byte aligned (it is used in place)")
    if writable and not a.flags.writeable:
        raise ValueError(f"{op}: {name} is read-only")
    return a.ctypes.data, a.size * (2 if a.dtype == _C64 else 1)


def _record(rec, cls, op, name):
    if rec is None:
        return None
    if not isinstance(rec, cls):
        raise TypeError(f"{op}: {name} must be a {cls.__name__} or None, got {type(rec).__name__}")
    return ctypes.byref(rec)


def _int_ref(ref, op, name):
    if ref is None:
        return None
    if not isinstance(ref, ctypes.c_int32):
        raise TypeError(f"{op}: {name} must be a ctypes.c_int32 or None, got {type(ref).__name__}")
    return ctypes.byref(ref)


def _need(op, name, have, need):
    if have < need:
        raise ValueError(f"{op}: {name} holds {have} floats, the call needs {need}")


def _keep(rec, key, value):
    # Records carry raw addresses; keep what they point to alive with them.
    if rec is not None:
        refs = rec.__dict__.setdefault("_velkor_refs", {})
        refs[key] = value


def _zero_or_nan(v):
    return v == 0.0 or math.isnan(v)


def _alias_rule(op, src, dst, in_place_ok, src_name, dst_name):
    if src is None or dst is None or not overlaps(src, dst):
        return
    if in_place_ok and same_start(src, dst):
        return
    rule = "may equal" if in_place_ok else "must not overlap"
    raise ValueError(f"{op}: {dst_name} {rule} {src_name}" + (" but must not partly overlap it" if in_place_ok else ""))


# ---- FFT --------------------------------------------------------------------

def _fft(op, samps, order, flags, need_floats):
    order = int32(order, op, "order")
    flags = int32(flags, op, "flags")
    addr, have = _buffer(samps, op, "samps", writable=True)
    if _VALIDATE and not flags & FFT_RELEASE:
        if order < 0:
            _fail(op, "order<0")
        if order > 31:
            _fail(op, "order>31")
        if not flags & FFT_TABLES_ONLY:
            if addr is None:
                _fail(op, "samps==0")
            if flags & 1 and flags & 2:
                _fail(op, "(flags & 1) && (flags & 2)")
            if not flags & 1 and not flags & 2:
                _fail(op, "(flags & 1)==0 && (flags & 2)==0")
            _need(op, "samps", have, need_floats(1 << order))
    getattr(_lib(), op)(addr, order, flags)


def tovsRealFft(samps, order, flags):
    """Real samples -> CCS spectrum in place; samps holds n+2 floats."""
    _fft("tovsRealFft", samps, order, flags, lambda n: n + 2)


def tovsCcsFft(samps, order, flags):
    """CCS spectrum -> real samples in place; samps holds at least n+1 floats."""
    _fft("tovsCcsFft", samps, order, flags, lambda n: n + 1 if n > 1 else 1)


# ---- low-level IIR ------------------------------------------------------------

def _tap_source(op, iir_type, taps, count):
    """The coefficient values the set-up will normalise, for the leading-term
    check, or None when they cannot be read."""
    if taps is None:
        return None
    if iir_type == 2:
        if not isinstance(taps, ctypes.POINTER(ctypes.c_float)):
            raise TypeError(f"{op}: with iirType 2, taps must be a ctypes.POINTER(ctypes.c_float) variable")
        return taps if taps else None
    _, have = _buffer(taps, op, "taps", writable=True)
    _need(op, "taps", have, count)
    return taps


def _iirl_setup(op, iir_type, taps, size, tap_state, biquad):
    iir_type = int32(iir_type, op, "iirType")
    size = int32(size, op, "numQuads" if biquad else "order")
    rec = _record(tap_state, IirTapState, op, "tapStPtr")
    if taps is not None and iir_type != 2:
        _buffer(taps, op, "taps", writable=True)
    if _VALIDATE:
        if rec is None:
            _fail(op, "tapStPtr==0")
        if taps is None:
            _fail(op, "taps==0")
        if biquad and size <= 0:
            _fail(op, "NumQuads <= 0")
        if not biquad and size < 0:
            _fail(op, "Order < 0")
        if iir_type == 2:
            if not isinstance(taps, ctypes.POINTER(ctypes.c_float)):
                raise TypeError(f"{op}: with iirType 2, taps must be a ctypes.POINTER(ctypes.c_float) variable")
            if not taps:
                _fail(op, "*((float**)taps)==0")
        elif iir_type not in (0, 1):
            _fail(op, "iirType out of range")
        values = _tap_source(op, iir_type, taps, 6 * size if biquad else 2 * size + 2)
        _check_leading(op, values, size, biquad)
    if iir_type == 2:
        arg = ctypes.addressof(taps)
    else:
        arg = None if taps is None else taps.ctypes.data
    getattr(_lib(), op)(iir_type, arg, size, rec)
    if iir_type != 2:
        _keep(tap_state, "taps", taps)


def _check_leading(op, values, size, biquad, reporter=None):
    """The set-up divides by the leading terms: a0 of the polynomial form, b0
    and a0 of every biquad section, all as float32 values."""
    reporter = reporter or op
    if biquad:
        for k in range(size):
            if _zero_or_nan(float(values[6 * k])):
                _fail(reporter, "taps[?] equals zero", f"b0 of section {k} is {float(values[6 * k])}")
            if _zero_or_nan(float(values[6 * k + 3])):
                _fail(reporter, "taps[?] equals zero", f"a0 of section {k} is {float(values[6 * k + 3])}")
    elif _zero_or_nan(float(values[size + 1])):
        _fail(reporter, "taps[?] equals zero", f"a0 is {float(values[size + 1])}")


def tovsIirlInit(iirType, taps, order, tapStPtr):
    """Arbitrary-order tap state from 2*order+2 coefficients b0..bN, a0..aN."""
    _iirl_setup("tovsIirlInit", iirType, taps, order, tapStPtr, biquad=False)


def tovsIirlInitBq(iirType, taps, numQuads, tapStPtr):
    """Biquad tap state from 6*numQuads coefficients b0 b1 b2 a0 a1 a2."""
    _iirl_setup("tovsIirlInitBq", iirType, taps, numQuads, tapStPtr, biquad=True)


def _tap_state_ready(ts):
    return bool(ts.taps) and 0 <= ts.layout <= 3


def tovsIirlInitDlyl(tapStPtr, dlyl, dlyStPtr):
    """Attach the delay line (tapStPtr.order floats) and clear it."""
    op = "tovsIirlInitDlyl"
    trec = _record(tapStPtr, IirTapState, op, "tapStPtr")
    drec = _record(dlyStPtr, IirDlyState, op, "dlyStPtr")
    addr, have = _buffer(dlyl, op, "dlyl", writable=True)
    if _VALIDATE:
        if trec is None:
            _fail(op, "tapStPtr==0")
        if drec is None:
            _fail(op, "dlyStPtr==0")
        if not _tap_state_ready(tapStPtr):
            _fail(op, "structure *tapStPtr wasn't initialized")
        if tapStPtr.order > 0 and addr is None:
            _fail(op, "dlyl==0")
        if addr is not None:
            _need(op, "dlyl", have, tapStPtr.order)
    _lib().tovsIirlInitDlyl(trec, addr, drec)
    _keep(dlyStPtr, "dlyl", dlyl)


def _block_checks(op, trec, drec, tap_state, dly_state, src_addr, dst_addr, num_iters):
    """The checks of tovsbIirl / tovcsbIirl, in their order."""
    if trec is None:
        _fail(op, "tapStPtr==0")
    if drec is None:
        _fail(op, "dlyStPtr==0")
    if src_addr is None:
        _fail(op, "inSamps==0")
    if dst_addr is None:
        _fail(op, "outSamps==0")
    if not _tap_state_ready(tap_state):
        _fail(op, "structure *tapStPtr wasn't initialized")
    if tap_state.order > 0 and not dly_state.dlyl:
        _fail(op, "structure *dlyStPtr wasn't initialized")
    if num_iters < 0:
        _fail(op, "numIters < 0")


def _samples(op, src, dst, num_iters, floats_per_sample):
    sa, shave = _buffer(src, op, "inSamps", complex_ok=floats_per_sample == 2)
    da, dhave = _buffer(dst, op, "outSamps", complex_ok=floats_per_sample == 2, writable=True)
    return sa, shave, da, dhave


def _sizes(op, src, dst, shave, dhave, need):
    _need(op, "inSamps", shave, need)
    _need(op, "outSamps", dhave, need)
    _alias_rule(op, src, dst, True, "inSamps", "outSamps")


def tovsbIirl(tapStPtr, dlyStPtr, inSamps, outSamps, numIters):
    """Filter numIters real samples; outSamps may be inSamps."""
    op = "tovsbIirl"
    numIters = int32(numIters, op, "numIters")
    trec = _record(tapStPtr, IirTapState, op, "tapStPtr")
    drec = _record(dlyStPtr, IirDlyState, op, "dlyStPtr")
    sa, shave, da, dhave = _samples(op, inSamps, outSamps, numIters, 1)
    if _VALIDATE:
        _block_checks(op, trec, drec, tapStPtr, dlyStPtr, sa, da, numIters)
        _sizes(op, inSamps, outSamps, shave, dhave, numIters)
    _lib().tovsbIirl(trec, drec, sa, da, numIters)


# ---- IIR filter object ------------------------------------------------------------

_ALREADY = "IIR filter state structure is already initialized! Use tovIirFree to free it"
_NOT_INIT = "IIR filter wasn't initialized"


def _object_init(op, inner, iir_type, tap_vals, size, state, biquad, kind):
    iir_type = int32(iir_type, op, "iirType")
    size = int32(size, op, "numQuads" if biquad else "order")
    rec = _record(state, IirState, op, "statePtr")
    addr, have = _buffer(tap_vals, op, "tapVals")
    if _VALIDATE:
        if rec is None:
            _fail(op, "statePtr==0")
        if addr is None:
            _fail(op, "tapVals==0")
        if biquad and size <= 0:
            _fail(op, "numQuads <= 0")
        if not biquad and size < 0:
            _fail(op, "order < 0")
        if iir_type not in (0, 1):
            _fail(op, "iirType is out of range")
        if state.mark == IIR_INIT_MARK:
            _fail(op, _ALREADY)
        _need(op, "tapVals", have, 6 * size if biquad else 2 * size + 2)
        # The set-up inside reports under the low-level name first.
        _check_leading(op, tap_vals, size, biquad, reporter=inner)
    getattr(_lib(), op)(iir_type, addr, size, rec)
    if state is not None and state.mark == IIR_INIT_MARK:
        state.__dict__["_velkor_kind"] = kind


def tovsIirInit(iirType, tapVals, order, statePtr):
    _object_init("tovsIirInit", "tovsIirlInit", iirType, tapVals, order, statePtr, False, "real")


def tovsIirInitBq(iirType, tapVals, numQuads, statePtr):
    _object_init("tovsIirInitBq", "tovsIirlInitBq", iirType, tapVals, numQuads, statePtr, True, "real")


def tovcsIirInit(iirType, tapVals, order, statePtr):
    _object_init("tovcsIirInit", "tovsIirlInit", iirType, tapVals, order, statePtr, False, "complex")


def tovcsIirInitBq(iirType, tapVals, numQuads, statePtr):
    _object_init("tovcsIirInitBq", "tovsIirlInitBq", iirType, tapVals, numQuads, statePtr, True, "complex")


def _object_filter(op, inner, state, src, dst, num_iters, kind):
    num_iters = int32(num_iters, op, "numIters")
    rec = _record(state, IirState, op, "statePtr")
    per = 2 if kind == "complex" else 1
    sa, shave, da, dhave = _samples(op, src, dst, num_iters, per)
    if _VALIDATE:
        if rec is None:
            _fail(op, "statePtr==0")
        if state.mark != IIR_INIT_MARK:
            _fail(op, _NOT_INIT)
        _block_checks(inner, True, True, state.tapState, state.dlyState, sa, da, num_iters)
        _sizes(op, src, dst, shave, dhave, per * num_iters)
        other = state.__dict__.get("_velkor_kind")
        if other is not None and other != kind:
            # Not checked by the library (no field tells the two apart), but
            # a real record's delay line is half the length a complex call uses.
            raise ValueError(f"{op}: statePtr was set up for {other} data")
    getattr(_lib(), op)(rec, sa, da, num_iters)


def tovsbIir(statePtr, inSamps, outSamps, numIters):
    _object_filter("tovsbIir", "tovsbIirl", statePtr, inSamps, outSamps, numIters, "real")


def tovcsbIir(statePtr, inSamps, outSamps, numIters):
    """numIters complex samples: 2*numIters floats (or numIters complex64)."""
    _object_filter("tovcsbIir", "tovcsbIirl", statePtr, inSamps, outSamps, numIters, "complex")


def tovIirFree(statePtr):
    op = "tovIirFree"
    rec = _record(statePtr, IirState, op, "statePtr")
    if _VALIDATE:
        if rec is None:
            _fail(op, "statePtr==0")
        if statePtr.mark != IIR_INIT_MARK:
            _fail(op, _NOT_INIT)
    _lib().tovIirFree(rec)


# ---- low-level FIR ----------------------------------------------------------------

_NULL = "Null buffer pointer"


def _rate_fields(op, ts):
    if ts.multiRate == 0:
        return
    if ts.upFactor < 1:
        _fail(op, "Invalid factor value", f"upFactor is {ts.upFactor}")
    if ts.downFactor < 1:
        _fail(op, "Invalid factor value", f"downFactor is {ts.downFactor}")
    if not 0 <= ts.upPhase < ts.upFactor:
        _fail(op, "Invalid phase value", f"upPhase {ts.upPhase} is not in 0..{ts.upFactor - 1}")
    if not 0 <= ts.downPhase < ts.downFactor:
        _fail(op, "Invalid phase value", f"downPhase {ts.downPhase} is not in 0..{ts.downFactor - 1}")


def _fir_dlyl_len(ts):
    if ts.multiRate == 0:
        return ts.tapsLen
    return -(-ts.tapsLen // ts.upFactor)


def tovsFirlInit(taps, tapsLen, tapStPtr):
    """Single-rate tap record over the caller's array, used in place."""
    op = "tovsFirlInit"
    tapsLen = int32(tapsLen, op, "tapsLen")
    addr, have = _buffer(taps, op, "taps", writable=True)
    rec = _record(tapStPtr, FirTapState, op, "tapStPtr")
    if _VALIDATE:
        if addr is None:
            _fail(op, _NULL)
        if rec is None:
            _fail(op, _NULL)
        if tapsLen <= 0:
            _fail(op, "Invalid array length")
        _need(op, "taps", have, tapsLen)
    _lib().tovsFirlInit(addr, tapsLen, rec)
    _keep(tapStPtr, "taps", taps)


def tovsFirlSetTaps(taps, tapStPtr):
    """Write new taps into the record's array (None zeroes it)."""
    op = "tovsFirlSetTaps"
    addr, have = _buffer(taps, op, "taps")
    rec = _record(tapStPtr, FirTapState, op, "tapStPtr")
    if _VALIDATE:
        if rec is None:
            _fail(op, _NULL)
        if addr is not None and addr != ctypes.cast(tapStPtr.taps, ctypes.c_void_p).value:
            _need(op, "taps", have, tapStPtr.tapsLen)
    _lib().tovsFirlSetTaps(addr, rec)


def tovsFirlInitDlyl(tapStPtr, dlyl, dlyStPtr):
    """Attach the delay array; tovsFirlSetDlyl must follow before filtering."""
    op = "tovsFirlInitDlyl"
    addr, have = _buffer(dlyl, op, "dlyl", writable=True)
    trec = _record(tapStPtr, FirTapState, op, "tapStPtr")
    drec = _record(dlyStPtr, FirDlyState, op, "dlyStPtr")
    if _VALIDATE:
        if addr is None:
            _fail(op, _NULL)
        if drec is None:
            _fail(op, _NULL)
        if trec is None:
            _fail(op, _NULL)
        _rate_fields(op, tapStPtr)
        _need(op, "dlyl", have, _fir_dlyl_len(tapStPtr))
    _lib().tovsFirlInitDlyl(trec, addr, drec)
    _keep(dlyStPtr, "dlyl", dlyl)


def tovsFirlSetDlyl(tapStPtr, dlyl, dlyStPtr):
    """Load the history, oldest first (None zeroes the delay array)."""
    op = "tovsFirlSetDlyl"
    addr, have = _buffer(dlyl, op, "dlyl")
    trec = _record(tapStPtr, FirTapState, op, "tapStPtr")
    drec = _record(dlyStPtr, FirDlyState, op, "dlyStPtr")
    if _VALIDATE:
        if drec is None:
            _fail(op, _NULL)
        if trec is None:
            _fail(op, _NULL)
        if addr is not None:
            n = dlyStPtr.dlylLen - (1 if tapStPtr.multiRate == 0 else 0)
            _need(op, "dlyl", have, n)
    _lib().tovsFirlSetDlyl(trec, addr, drec)


def tovsbFirl(tapStPtr, dlyStPtr, src, dst, numIters):
    """Filter a block: reads numIters*D inputs, writes numIters*U outputs
    (single-rate: numIters each); dst must not overlap src."""
    op = "tovsbFirl"
    numIters = int32(numIters, op, "numIters")
    trec = _record(tapStPtr, FirTapState, op, "tapStPtr")
    drec = _record(dlyStPtr, FirDlyState, op, "dlyStPtr")
    sa, shave = _buffer(src, op, "src")
    da, dhave = _buffer(dst, op, "dst", writable=True)
    if _VALIDATE:
        if drec is None:
            _fail(op, _NULL)
        if trec is None:
            _fail(op, _NULL)
        if sa is None:
            _fail(op, _NULL)
        if da is None:
            _fail(op, _NULL)
        if numIters <= 0:
            _fail(op, "Invalid array length")
        if dlyStPtr.filterMode != 1:
            _fail(op, "Not filter mode", "the delay record needs tovsFirlSetDlyl")
        if tapStPtr.filterMode != 1:
            _fail(op, "Not filter mode", "the tap record is not set up")
        _rate_fields(op, tapStPtr)
        multi = tapStPtr.multiRate != 0
        _need(op, "src", shave, numIters * (tapStPtr.downFactor if multi else 1))
        _need(op, "dst", dhave, numIters * (tapStPtr.upFactor if multi else 1))
        _alias_rule(op, src, dst, False, "src", "dst")
    _lib().tovsbFirl(trec, drec, sa, da, numIters)


# ---- resampling -----------------------------------------------------------------

def _resample(op, src, srcLen, dst, dstLen, factor, phase, up):
    srcLen = int32(srcLen, op, "srcLen")
    factor = int32(factor, op, "factor")
    sa, shave = _buffer(src, op, "src")
    da, dhave = _buffer(dst, op, "dst", writable=True)
    lref = _int_ref(dstLen, op, "dstLen")
    pref = _int_ref(phase, op, "phase")
    if _VALIDATE:
        if srcLen <= 0:
            _fail(op, "Invalid src array length")
        if sa is None:
            _fail(op, _NULL)
        if da is None:
            _fail(op, _NULL)
        if lref is None:
            _fail(op, "Null dstLen pointer")
        if pref is None:
            _fail(op, "Null phase pointer")
        if factor <= 0:
            _fail(op, "Invalid factor value")
        if phase.value < 0:
            _fail(op, "Invalid phase value")
        if phase.value >= factor:
            _fail(op, "Invalid factor value", f"phase {phase.value} is not below the factor")
        if up and srcLen * factor > INT32_MAX:
            _fail(op, "Invalid factor value", "srcLen*factor does not fit in 32 bits")
        _need(op, "src", shave, srcLen)
        out = srcLen * factor if up else max(0, -(-(srcLen - phase.value) // factor))
        _need(op, "dst", dhave, out)
        _alias_rule(op, src, dst, True, "src", "dst")
    getattr(_lib(), op)(sa, srcLen, da, lref, factor, pref)


def tovsUpSample(src, srcLen, dst, dstLen, factor, phase):
    """dst[k*factor + phase] = src[k], zeros elsewhere; dst may be src."""
    _resample("tovsUpSample", src, srcLen, dst, dstLen, factor, phase, True)


def tovsDownSample(src, srcLen, dst, dstLen, factor, phase):
    """Keep src[phase], src[phase+factor], ...; writes the next phase back."""
    _resample("tovsDownSample", src, srcLen, dst, dstLen, factor, phase, False)


# ---- vector functions ------------------------------------------------------------

def _vector(op, vec, length, vec_name="vec", len_name="len"):
    length = int32(length, op, len_name)
    addr, have = _buffer(vec, op, vec_name, writable=True)
    if _VALIDATE:
        if length <= 0:
            _fail(op, f"{len_name}<=0")
        if addr is None:
            _fail(op, f"{vec_name}==0")
        _need(op, vec_name, have, length)
    return addr, length


def tovsbMpy1(val, dst, n):
    """dst[i] *= val for n elements, in place."""
    addr, n = _vector("tovsbMpy1", dst, n, "dst", "n")
    _lib().tovsbMpy1(float(val), addr, n)


def tovsbAbs1(vec, len):  # noqa: A002 - the header's argument name
    addr, n = _vector("tovsbAbs1", vec, len)
    _lib().tovsbAbs1(addr, n)


def tovsbSqrt1(vec, len):  # noqa: A002
    """Square root in place; an element with its sign bit set is refused."""
    op = "tovsbSqrt1"
    addr, n = _vector(op, vec, len)
    if _VALIDATE:
        bad = first_sign_bit(vec.reshape(-1)[:n])
        if bad >= 0:
            _fail(op, "Element of input vector is negative",
                  f"element {bad} is {float(vec.reshape(-1)[bad])!r}")
    _lib().tovsbSqrt1(addr, n)


def tovsbThresh1(vec, len, level, relation):  # noqa: A002
    addr, n = _vector("tovsbThresh1", vec, len)
    _lib().tovsbThresh1(addr, n, float(level), int32(relation, "tovsbThresh1", "relation"))


def tovsbLn2(src, dst, len):  # noqa: A002
    """dst[i] = ln(src[i]); dst may be src."""
    op = "tovsbLn2"
    length = int32(len, op, "len")
    sa, shave = _buffer(src, op, "src")
    da, dhave = _buffer(dst, op, "dst", writable=True)
    if _VALIDATE:
        if length <= 0:
            _fail(op, "len<=0")
        if sa is None:
            _fail(op, "src==0")
        if da is None:
            _fail(op, "dst==0")
        _need(op, "src", shave, length)
        _need(op, "dst", dhave, length)
        _alias_rule(op, src, dst, True, "src", "dst")
    _lib().tovsbLn2(sa, da, length)


def tovcbCartToPolar(src, mag, phase, length):
    """length complex values -> magnitude and phase; no overlap."""
    op = "tovcbCartToPolar"
    length = int32(length, op, "length")
    sa, shave = _buffer(src, op, "src", complex_ok=True)
    ma, mhave = _buffer(mag, op, "mag", writable=True)
    pa, phave = _buffer(phase, op, "phase", writable=True)
    if _VALIDATE:
        if length <= 0:
            _fail(op, "length<=0")
        if sa is None:
            _fail(op, "src==0")
        if ma is None:
            _fail(op, "mag==0")
        if pa is None:
            _fail(op, "phase==0")
        _need(op, "src", shave, 2 * length)
        _need(op, "mag", mhave, length)
        _need(op, "phase", phave, length)
        _alias_rule(op, src, mag, False, "src", "mag")
        _alias_rule(op, src, phase, False, "src", "phase")
        _alias_rule(op, mag, phase, False, "mag", "phase")
    _lib().tovcbCartToPolar(sa, ma, pa, length)


def tovcbPolarToCart(mag, phase, dst, length):
    """magnitude and phase -> length complex values; no overlap."""
    op = "tovcbPolarToCart"
    length = int32(length, op, "length")
    ma, mhave = _buffer(mag, op, "mag")
    pa, phave = _buffer(phase, op, "phase")
    da, dhave = _buffer(dst, op, "dst", complex_ok=True, writable=True)
    if _VALIDATE:
        if length <= 0:
            _fail(op, "length<=0")
        if ma is None:
            _fail(op, "mag==0")
        if pa is None:
            _fail(op, "phase==0")
        if da is None:
            _fail(op, "dst==0")
        _need(op, "mag", mhave, length)
        _need(op, "phase", phave, length)
        _need(op, "dst", dhave, 2 * length)
        _alias_rule(op, mag, dst, False, "mag", "dst")
        _alias_rule(op, phase, dst, False, "phase", "dst")
    _lib().tovcbPolarToCart(ma, pa, da, length)


__all__ = [name for name in _library.OPERATIONS] + [
    "IirTapState", "IirDlyState", "IirState", "FirTapState", "FirDlyState"]
