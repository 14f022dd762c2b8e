"""Every failure the library reports, as calls through velkor.lowlevel.

Each case makes one call that one of the library's checks refuses, with the
operation name and context text the library reports first.  The failure
test runs each case twice: in the test process, where the package must raise
ArgumentError with those words, and in a child process with the package's
checks switched off, where the library itself must end the process with
exit code 1, so a case can only stand here if the library really refuses it.
"""

import ctypes
import math

import numpy as np

from velkor import lowlevel as ll

CASES = {}


def case(name, op, context):
    def register(fn):
        assert name not in CASES, name
        CASES[name] = (fn, op, context)
        return fn
    return register


def f32(*values):
    return np.array(values, dtype=np.float32)


def zeros(n):
    return np.zeros(n, dtype=np.float32)


# ---- FFT ----------------------------------------------------------------------
for _op in ("tovsRealFft", "tovsCcsFft"):
    _fn = getattr(ll, _op)
    case(f"{_op}-order-negative", _op, "order<0")(lambda fn=_fn: fn(zeros(4), -1, ll.FFT_FORWARD))
    case(f"{_op}-order-above-31", _op, "order>31")(lambda fn=_fn: fn(zeros(4), 32, ll.FFT_INVERSE))
    case(f"{_op}-order-before-samps", _op, "order<0")(lambda fn=_fn: fn(None, -3, 0))
    case(f"{_op}-samps-null", _op, "samps==0")(lambda fn=_fn: fn(None, 3, ll.FFT_FORWARD))
    case(f"{_op}-both-directions", _op, "(flags & 1) && (flags & 2)")(
        lambda fn=_fn: fn(zeros(10), 3, ll.FFT_FORWARD | ll.FFT_INVERSE))
    case(f"{_op}-no-direction", _op, "(flags & 1)==0 && (flags & 2)==0")(
        lambda fn=_fn: fn(zeros(10), 3, ll.FFT_UNSCALED))


# ---- low-level IIR set-up -----------------------------------------------------------
def _float_ptr(arr):
    return ctypes.cast(arr.ctypes.data, ctypes.POINTER(ctypes.c_float))


_FIRST_ORDER = (1.0, 0.0, 1.0, -0.5)          # b0 b1 a0 a1
_ONE_SECTION = (1.0, 2.0, 1.0, 2.0, 0.5, 0.25)  # b0 b1 b2 a0 a1 a2

case("tovsIirlInit-tapState-null", "tovsIirlInit", "tapStPtr==0")(
    lambda: ll.tovsIirlInit(0, f32(*_FIRST_ORDER), 1, None))
case("tovsIirlInit-taps-null", "tovsIirlInit", "taps==0")(
    lambda: ll.tovsIirlInit(0, None, 1, ll.IirTapState()))
case("tovsIirlInit-order-negative", "tovsIirlInit", "Order < 0")(
    lambda: ll.tovsIirlInit(1, f32(*_FIRST_ORDER), -1, ll.IirTapState()))
case("tovsIirlInit-copy-of-null", "tovsIirlInit", "*((float**)taps)==0")(
    lambda: ll.tovsIirlInit(2, ctypes.POINTER(ctypes.c_float)(), 1, ll.IirTapState()))
case("tovsIirlInit-iirType-3", "tovsIirlInit", "iirType out of range")(
    lambda: ll.tovsIirlInit(3, f32(*_FIRST_ORDER), 1, ll.IirTapState()))
case("tovsIirlInit-a0-zero", "tovsIirlInit", "taps[?] equals zero")(
    lambda: ll.tovsIirlInit(0, f32(1.0, 0.0, 0.0, -0.5), 1, ll.IirTapState()))
case("tovsIirlInit-a0-nan", "tovsIirlInit", "taps[?] equals zero")(
    lambda: ll.tovsIirlInit(1, f32(1.0, math.nan), 0, ll.IirTapState()))
_neg_zero_a0 = f32(1.0, 0.0, -0.0, -0.5)
case("tovsIirlInit-copy-a0-minus-zero", "tovsIirlInit", "taps[?] equals zero")(
    lambda: ll.tovsIirlInit(2, _float_ptr(_neg_zero_a0), 1, ll.IirTapState()))

case("tovsIirlInitBq-tapState-null", "tovsIirlInitBq", "tapStPtr==0")(
    lambda: ll.tovsIirlInitBq(0, f32(*_ONE_SECTION), 1, None))
case("tovsIirlInitBq-taps-null", "tovsIirlInitBq", "taps==0")(
    lambda: ll.tovsIirlInitBq(0, None, 1, ll.IirTapState()))
case("tovsIirlInitBq-no-sections", "tovsIirlInitBq", "NumQuads <= 0")(
    lambda: ll.tovsIirlInitBq(0, f32(*_ONE_SECTION), 0, ll.IirTapState()))
case("tovsIirlInitBq-copy-of-null", "tovsIirlInitBq", "*((float**)taps)==0")(
    lambda: ll.tovsIirlInitBq(2, ctypes.POINTER(ctypes.c_float)(), 1, ll.IirTapState()))
case("tovsIirlInitBq-iirType-negative", "tovsIirlInitBq", "iirType out of range")(
    lambda: ll.tovsIirlInitBq(-1, f32(*_ONE_SECTION), 1, ll.IirTapState()))
case("tovsIirlInitBq-section1-b0-zero", "tovsIirlInitBq", "taps[?] equals zero")(
    lambda: ll.tovsIirlInitBq(0, f32(*_ONE_SECTION, 0.0, 1, 1, 1, 0, 0, *_ONE_SECTION), 3, ll.IirTapState()))
case("tovsIirlInitBq-a0-nan", "tovsIirlInitBq", "taps[?] equals zero")(
    lambda: ll.tovsIirlInitBq(1, f32(1, 2, 1, math.nan, 0.5, 0.25), 1, ll.IirTapState()))


def _iir_tap_state(order=2):
    ts = ll.IirTapState()
    taps = f32(*([1.0] * (order + 1) + [1.0] + [0.25] * order))
    ll.tovsIirlInit(0, taps, order, ts)
    return ts


case("tovsIirlInitDlyl-tapState-null", "tovsIirlInitDlyl", "tapStPtr==0")(
    lambda: ll.tovsIirlInitDlyl(None, zeros(2), ll.IirDlyState()))
case("tovsIirlInitDlyl-dlyState-null", "tovsIirlInitDlyl", "dlyStPtr==0")(
    lambda: ll.tovsIirlInitDlyl(_iir_tap_state(), zeros(2), None))
case("tovsIirlInitDlyl-taps-not-set", "tovsIirlInitDlyl", "structure *tapStPtr wasn't initialized")(
    lambda: ll.tovsIirlInitDlyl(ll.IirTapState(), zeros(2), ll.IirDlyState()))


def _bad_layout():
    ts = _iir_tap_state()
    ts.layout = 4
    ll.tovsIirlInitDlyl(ts, zeros(2), ll.IirDlyState())


case("tovsIirlInitDlyl-layout-4", "tovsIirlInitDlyl", "structure *tapStPtr wasn't initialized")(_bad_layout)
case("tovsIirlInitDlyl-dlyl-null", "tovsIirlInitDlyl", "dlyl==0")(
    lambda: ll.tovsIirlInitDlyl(_iir_tap_state(), None, ll.IirDlyState()))


def _iirl_ready(order=2):
    ts, ds, d = _iir_tap_state(order), ll.IirDlyState(), zeros(max(order, 1))
    ll.tovsIirlInitDlyl(ts, d, ds)
    return ts, ds


case("tovsbIirl-tapState-null", "tovsbIirl", "tapStPtr==0")(
    lambda: ll.tovsbIirl(None, _iirl_ready()[1], zeros(4), zeros(4), 4))
case("tovsbIirl-dlyState-null", "tovsbIirl", "dlyStPtr==0")(
    lambda: ll.tovsbIirl(_iirl_ready()[0], None, zeros(4), zeros(4), 4))
case("tovsbIirl-inSamps-null", "tovsbIirl", "inSamps==0")(
    lambda: ll.tovsbIirl(*_iirl_ready(), None, zeros(4), 4))
case("tovsbIirl-outSamps-null", "tovsbIirl", "outSamps==0")(
    lambda: ll.tovsbIirl(*_iirl_ready(), zeros(4), None, 4))
case("tovsbIirl-tapState-not-set", "tovsbIirl", "structure *tapStPtr wasn't initialized")(
    lambda: ll.tovsbIirl(ll.IirTapState(), ll.IirDlyState(), zeros(4), zeros(4), 4))
case("tovsbIirl-dlyState-not-set", "tovsbIirl", "structure *dlyStPtr wasn't initialized")(
    lambda: ll.tovsbIirl(_iir_tap_state(), ll.IirDlyState(), zeros(4), zeros(4), 4))
case("tovsbIirl-numIters-negative", "tovsbIirl", "numIters < 0")(
    lambda: ll.tovsbIirl(*_iirl_ready(), zeros(4), zeros(4), -1))


# ---- IIR filter objects ---------------------------------------------------------------
_ALREADY = "IIR filter state structure is already initialized! Use tovIirFree to free it"
_NOT_INIT = "IIR filter wasn't initialized"


def _object(init, coeffs, size):
    st = ll.IirState()
    init(0, f32(*coeffs), size, st)
    return st


_INITS = {
    "tovsIirInit": (ll.tovsIirInit, _FIRST_ORDER, 1, "order < 0", "tovsIirlInit", (1.0, 0.0, 0.0, 0.3)),
    "tovsIirInitBq": (ll.tovsIirInitBq, _ONE_SECTION, 1, "numQuads <= 0", "tovsIirlInitBq", (0, 2, 1, 2, 0.5, 0.25)),
    "tovcsIirInit": (ll.tovcsIirInit, _FIRST_ORDER, 1, "order < 0", "tovsIirlInit", (1.0, math.nan)),
    "tovcsIirInitBq": (ll.tovcsIirInitBq, _ONE_SECTION, 1, "numQuads <= 0", "tovsIirlInitBq",
                       (*_ONE_SECTION, 1, 2, 1, 0.0, 0.5, 0.25)),
}
for _op, (_init, _coeffs, _size, _size_text, _inner, _zero) in _INITS.items():
    case(f"{_op}-state-null", _op, "statePtr==0")(lambda i=_init, c=_coeffs, s=_size: i(0, f32(*c), s, None))
    case(f"{_op}-tapVals-null", _op, "tapVals==0")(lambda i=_init, s=_size: i(0, None, s, ll.IirState()))
    case(f"{_op}-size", _op, _size_text)(lambda i=_init, c=_coeffs: i(0, f32(*c), -1, ll.IirState()))
    case(f"{_op}-iirType-2", _op, "iirType is out of range")(
        lambda i=_init, c=_coeffs, s=_size: i(2, f32(*c), s, ll.IirState()))
    case(f"{_op}-twice", _op, _ALREADY)(lambda i=_init, c=_coeffs, s=_size: i(1, f32(*c), s, _object(i, c, s)))
    _zsize = (len(_zero) - 2) // 2 if "Bq" not in _op else len(_zero) // 6
    case(f"{_op}-leading-zero", _inner, "taps[?] equals zero")(
        lambda i=_init, z=_zero, s=_zsize: i(0, f32(*z), s, ll.IirState()))
case("tovsIirInitBq-no-sections", "tovsIirInitBq", "numQuads <= 0")(
    lambda: ll.tovsIirInitBq(0, f32(*_ONE_SECTION), 0, ll.IirState()))


def _freed(init=ll.tovsIirInit):
    st = _object(init, _FIRST_ORDER, 1)
    ll.tovIirFree(st)
    return st


for _op, _filter, _init, _inner, _per in (("tovsbIir", ll.tovsbIir, ll.tovsIirInit, "tovsbIirl", 1),
                                          ("tovcsbIir", ll.tovcsbIir, ll.tovcsIirInit, "tovcsbIirl", 2)):
    case(f"{_op}-state-null", _op, "statePtr==0")(lambda f=_filter, p=_per: f(None, zeros(4 * p), zeros(4 * p), 4))
    case(f"{_op}-never-initialised", _op, _NOT_INIT)(
        lambda f=_filter, p=_per: f(ll.IirState(), zeros(4 * p), zeros(4 * p), 4))
    case(f"{_op}-after-free", _op, _NOT_INIT)(
        lambda f=_filter, i=_init, p=_per: f(_freed(i), zeros(4 * p), zeros(4 * p), 4))
    case(f"{_op}-inSamps-null", _inner, "inSamps==0")(
        lambda f=_filter, i=_init, p=_per: f(_object(i, _FIRST_ORDER, 1), None, zeros(4 * p), 4))
    case(f"{_op}-outSamps-null", _inner, "outSamps==0")(
        lambda f=_filter, i=_init, p=_per: f(_object(i, _FIRST_ORDER, 1), zeros(4 * p), None, 4))
    case(f"{_op}-numIters-negative", _inner, "numIters < 0")(
        lambda f=_filter, i=_init, p=_per: f(_object(i, _FIRST_ORDER, 1), zeros(4 * p), zeros(4 * p), -1))

case("tovIirFree-state-null", "tovIirFree", "statePtr==0")(lambda: ll.tovIirFree(None))
case("tovIirFree-twice", "tovIirFree", _NOT_INIT)(lambda: ll.tovIirFree(_freed(ll.tovcsIirInit)))


# ---- FIR ----------------------------------------------------------------------------
_NULL = "Null buffer pointer"
_TAPS = (0.5, 0.25, 0.125, 0.0625, 0.03125)


def _fir_taps(**rates):
    ts = ll.FirTapState()
    taps = f32(*_TAPS)
    ll.tovsFirlInit(taps, taps.size, ts)
    for k, v in rates.items():
        setattr(ts, k, v)
    if rates:
        ts.multiRate = 1
    return ts


def _fir_ready(set_history=True, **rates):
    ts, ds = _fir_taps(**rates), ll.FirDlyState()
    ll.tovsFirlInitDlyl(ts, zeros(len(_TAPS)), ds)
    if set_history:
        ll.tovsFirlSetDlyl(ts, None, ds)
    return ts, ds


case("tovsFirlInit-taps-null", "tovsFirlInit", _NULL)(lambda: ll.tovsFirlInit(None, 0, None))
case("tovsFirlInit-record-null", "tovsFirlInit", _NULL)(lambda: ll.tovsFirlInit(zeros(3), 3, None))
case("tovsFirlInit-length-zero", "tovsFirlInit", "Invalid array length")(
    lambda: ll.tovsFirlInit(zeros(3), 0, ll.FirTapState()))
case("tovsFirlSetTaps-record-null", "tovsFirlSetTaps", _NULL)(lambda: ll.tovsFirlSetTaps(zeros(3), None))
case("tovsFirlInitDlyl-dlyl-null", "tovsFirlInitDlyl", _NULL)(lambda: ll.tovsFirlInitDlyl(None, None, None))
case("tovsFirlInitDlyl-dlyState-null", "tovsFirlInitDlyl", _NULL)(
    lambda: ll.tovsFirlInitDlyl(_fir_taps(), zeros(5), None))
case("tovsFirlInitDlyl-tapState-null", "tovsFirlInitDlyl", _NULL)(
    lambda: ll.tovsFirlInitDlyl(None, zeros(5), ll.FirDlyState()))
for _field, _value, _text in (("upFactor", 0, "Invalid factor value"), ("downFactor", -2, "Invalid factor value"),
                              ("upPhase", 1, "Invalid phase value"), ("downPhase", -1, "Invalid phase value")):
    case(f"tovsFirlInitDlyl-{_field}-{_value}", "tovsFirlInitDlyl", _text)(
        lambda f=_field, v=_value: ll.tovsFirlInitDlyl(_fir_taps(**{f: v}), zeros(5), ll.FirDlyState()))
case("tovsFirlSetDlyl-dlyState-null", "tovsFirlSetDlyl", _NULL)(lambda: ll.tovsFirlSetDlyl(None, None, None))
case("tovsFirlSetDlyl-tapState-null", "tovsFirlSetDlyl", _NULL)(
    lambda: ll.tovsFirlSetDlyl(None, None, ll.FirDlyState()))
case("tovsbFirl-dlyState-null", "tovsbFirl", _NULL)(lambda: ll.tovsbFirl(None, None, None, None, 0))
case("tovsbFirl-tapState-null", "tovsbFirl", _NULL)(
    lambda: ll.tovsbFirl(None, _fir_ready()[1], zeros(4), zeros(4), 4))
case("tovsbFirl-src-null", "tovsbFirl", _NULL)(lambda: ll.tovsbFirl(*_fir_ready(), None, zeros(4), 4))
case("tovsbFirl-dst-null", "tovsbFirl", _NULL)(lambda: ll.tovsbFirl(*_fir_ready(), zeros(4), None, 4))
case("tovsbFirl-numIters-zero", "tovsbFirl", "Invalid array length")(
    lambda: ll.tovsbFirl(*_fir_ready(), zeros(4), zeros(4), 0))
case("tovsbFirl-history-not-set", "tovsbFirl", "Not filter mode")(
    lambda: ll.tovsbFirl(*_fir_ready(set_history=False), zeros(4), zeros(4), 4))


def _taps_not_set():
    ts, ds = _fir_ready()
    ts.filterMode = 0
    ll.tovsbFirl(ts, ds, zeros(4), zeros(4), 4)


case("tovsbFirl-taps-not-set", "tovsbFirl", "Not filter mode")(_taps_not_set)


def _rates_broken_after_setup(field, value):
    ts, ds = _fir_ready(upFactor=2, downFactor=3)
    setattr(ts, field, value)
    ll.tovsbFirl(ts, ds, zeros(12), zeros(12), 2)


case("tovsbFirl-downFactor-zero", "tovsbFirl", "Invalid factor value")(
    lambda: _rates_broken_after_setup("downFactor", 0))
case("tovsbFirl-upPhase-too-big", "tovsbFirl", "Invalid phase value")(
    lambda: _rates_broken_after_setup("upPhase", 2))


# ---- resampling ----------------------------------------------------------------------
def _i(v):
    return ctypes.c_int32(v)


for _op in ("tovsUpSample", "tovsDownSample"):
    _fn = getattr(ll, _op)
    case(f"{_op}-srcLen-zero", _op, "Invalid src array length")(
        lambda fn=_fn: fn(None, 0, None, None, 0, None))
    case(f"{_op}-src-null", _op, _NULL)(lambda fn=_fn: fn(None, 3, zeros(12), _i(0), 4, _i(0)))
    case(f"{_op}-dst-null", _op, _NULL)(lambda fn=_fn: fn(zeros(3), 3, None, _i(0), 4, _i(0)))
    case(f"{_op}-dstLen-before-phase", _op, "Null dstLen pointer")(lambda fn=_fn: fn(zeros(3), 3, zeros(12), None, 4, None))
    case(f"{_op}-phase-null", _op, "Null phase pointer")(lambda fn=_fn: fn(zeros(3), 3, zeros(12), _i(0), 4, None))
    case(f"{_op}-factor-zero", _op, "Invalid factor value")(lambda fn=_fn: fn(zeros(3), 3, zeros(12), _i(0), 0, _i(0)))
    case(f"{_op}-phase-negative", _op, "Invalid phase value")(
        lambda fn=_fn: fn(zeros(3), 3, zeros(12), _i(0), 4, _i(-1)))
    case(f"{_op}-phase-equals-factor", _op, "Invalid factor value")(
        lambda fn=_fn: fn(zeros(3), 3, zeros(12), _i(0), 4, _i(4)))
case("tovsUpSample-output-count-overflow", "tovsUpSample", "Invalid factor value")(
    lambda: ll.tovsUpSample(zeros(2), 2, zeros(2), _i(0), 2**30 + 1, _i(0)))


# ---- vector functions ------------------------------------------------------------------
case("tovsbMpy1-n-zero-before-null", "tovsbMpy1", "n<=0")(lambda: ll.tovsbMpy1(2.0, None, 0))
case("tovsbMpy1-dst-null", "tovsbMpy1", "dst==0")(lambda: ll.tovsbMpy1(2.0, None, 3))
for _op in ("tovsbAbs1", "tovsbSqrt1"):
    _fn = getattr(ll, _op)
    case(f"{_op}-len-negative", _op, "len<=0")(lambda fn=_fn: fn(zeros(3), -1))
    case(f"{_op}-vec-null", _op, "vec==0")(lambda fn=_fn: fn(None, 3))
case("tovsbThresh1-len-zero", "tovsbThresh1", "len<=0")(lambda: ll.tovsbThresh1(None, 0, 1.0, 0))
case("tovsbThresh1-vec-null", "tovsbThresh1", "vec==0")(lambda: ll.tovsbThresh1(None, 2, 1.0, 1))
case("tovsbSqrt1-negative-element", "tovsbSqrt1", "Element of input vector is negative")(
    lambda: ll.tovsbSqrt1(f32(4.0, 9.0, -1.0, 16.0, 25.0), 5))
case("tovsbSqrt1-minus-zero", "tovsbSqrt1", "Element of input vector is negative")(
    lambda: ll.tovsbSqrt1(f32(4.0, -0.0), 2))
case("tovsbSqrt1-nan-with-sign", "tovsbSqrt1", "Element of input vector is negative")(
    lambda: ll.tovsbSqrt1(np.array([0x7FC00000 | 0x80000000], dtype=np.uint32).view(np.float32), 1))
case("tovsbLn2-len-zero", "tovsbLn2", "len<=0")(lambda: ll.tovsbLn2(None, None, 0))
case("tovsbLn2-src-null", "tovsbLn2", "src==0")(lambda: ll.tovsbLn2(None, None, 2))
case("tovsbLn2-dst-null", "tovsbLn2", "dst==0")(lambda: ll.tovsbLn2(zeros(2), None, 2))
case("tovcbCartToPolar-length-zero", "tovcbCartToPolar", "length<=0")(
    lambda: ll.tovcbCartToPolar(None, None, None, 0))
case("tovcbCartToPolar-src-null", "tovcbCartToPolar", "src==0")(
    lambda: ll.tovcbCartToPolar(None, zeros(2), zeros(2), 2))
case("tovcbCartToPolar-mag-null", "tovcbCartToPolar", "mag==0")(
    lambda: ll.tovcbCartToPolar(zeros(4), None, None, 2))
case("tovcbCartToPolar-phase-null", "tovcbCartToPolar", "phase==0")(
    lambda: ll.tovcbCartToPolar(zeros(4), zeros(2), None, 2))
case("tovcbPolarToCart-length-zero", "tovcbPolarToCart", "length<=0")(
    lambda: ll.tovcbPolarToCart(zeros(2), zeros(2), zeros(4), -5))
case("tovcbPolarToCart-mag-null", "tovcbPolarToCart", "mag==0")(
    lambda: ll.tovcbPolarToCart(None, None, None, 2))
case("tovcbPolarToCart-phase-null", "tovcbPolarToCart", "phase==0")(
    lambda: ll.tovcbPolarToCart(zeros(2), None, zeros(4), 2))
case("tovcbPolarToCart-dst-null", "tovcbPolarToCart", "dst==0")(
    lambda: ll.tovcbPolarToCart(zeros(2), zeros(2), None, 2))


# Calls at the edge of a check that the library accepts: the package must let
# them through (a check stricter than the library's would refuse them).
def _accepted():
    st = ll.IirState()
    yield "FFT release of any order checks nothing", lambda: ll.tovsRealFft(None, -7, ll.FFT_RELEASE)
    yield "FFT tables only with null samps", lambda: ll.tovsCcsFft(None, 4, ll.FFT_TABLES_ONLY)
    yield "order-0 tap state with null delay line", lambda: ll.tovsIirlInitDlyl(
        _iir_tap_state(0), None, ll.IirDlyState())
    yield "zero samples through a filter object", lambda: (ll.tovsIirInit(0, f32(*_FIRST_ORDER), 1, st),
                                                           ll.tovsbIir(st, zeros(1), zeros(1), 0), ll.tovIirFree(st))
    yield "phase factor-1", lambda: ll.tovsDownSample(zeros(2), 2, zeros(2), _i(0), 5, _i(4))
    yield "sqrt of +0.0 and a NaN without sign", lambda: ll.tovsbSqrt1(f32(0.0, math.nan), 2)
    yield "one-tap FIR with history copied", lambda: _one_tap()


def _one_tap():
    ts, ds = ll.FirTapState(), ll.FirDlyState()
    ll.tovsFirlInit(f32(2.0), 1, ts)
    ll.tovsFirlInitDlyl(ts, zeros(1), ds)
    ll.tovsFirlSetDlyl(ts, zeros(1), ds)
    out = zeros(3)
    ll.tovsbFirl(ts, ds, f32(1, 2, 3), out, 3)
    assert list(out) == [2, 4, 6]


ACCEPTED = list(_accepted())
