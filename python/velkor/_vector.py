"""Element-wise vector functions on float32 (and complex64) arrays.

Each function takes arrays of any shape and returns a new array of that
shape, or fills ``out``; ``out`` may be the input itself (in place) where
the function says so.  Inputs may be any real array-like (complex ones for
``cart_to_polar``), converted to float32 (complex64) once; a C-contiguous
float32 (complex64) array is read where it is.  ``out`` must already have
the result's dtype.  Empty arrays give empty results without a library call.
"""

import numpy as np

from . import _checks, _library
from ._checks import ArgumentError
from ._library import CLIP_ABOVE, CLIP_BELOW

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _in_place_result(op, x, out):
    """x copied into the array the in-place operation will run on."""
    x = _checks.real_signal(x, op, "x")
    if out is None:
        return x, x.copy()
    y = _checks.output(out, x.shape, _F32, op)
    _checks.check_alias(x, y, op, in_place_ok=True, src_name="x")
    if not _checks.same_start(x, y) or y.size == 0:
        np.copyto(y, x)
    return x, y


def _run(fn, y, *extra):
    flat = y.reshape(-1)
    for start, stop in _checks.chunks(flat.size, _checks.CALL_LIMIT):
        fn(flat[start:].ctypes.data, stop - start, *extra)
    return y


def scale(x, factor, out=None):
    """``x * factor`` in float32 (one rounding per element)."""
    _, y = _in_place_result("tovsbMpy1", x, out)
    flat = y.reshape(-1)
    fn = _library.lib.tovsbMpy1
    for start, stop in _checks.chunks(flat.size, _checks.CALL_LIMIT):
        fn(float(factor), flat[start:].ctypes.data, stop - start)
    return y


def absolute(x, out=None):
    """``|x|`` by clearing the sign bit (NaNs keep their payload)."""
    _, y = _in_place_result("tovsbAbs1", x, out)
    return _run(_library.lib.tovsbAbs1, y)


abs = absolute  # noqa: A001 - numpy's spelling


def sqrt(x, out=None):
    """Square root.  Every element must have a clear sign bit: negative
    numbers, -0.0 and NaNs with the sign bit set are refused before anything
    is written (the library reports them as negative elements).

    Unlike ``numpy.sqrt``, a NaN without the sign bit (a positive NaN, such
    as ``np.nan``) gives +0.0, not NaN: the library replaces it before
    taking the root.  +inf gives +inf.  Results of positive normal numbers
    come from an estimate refined by one Newton step: within a few units in
    the last place, not always correctly rounded."""
    op = "tovsbSqrt1"
    x = _checks.real_signal(x, op, "x")
    bad = _checks.first_sign_bit(x.reshape(-1))
    if bad >= 0:
        i = np.unravel_index(bad, x.shape) if x.ndim else ()
        raise ArgumentError(op, "Element of input vector is negative",
                            f"x[{', '.join(map(str, i))}] is {float(x[i])!r}")
    _, y = _in_place_result(op, x, out)
    return _run(_library.lib.tovsbSqrt1, y)


_RELATIONS = {"below": CLIP_BELOW, "above": CLIP_ABOVE}


def threshold(x, level, relation="below", out=None):
    """Clip at ``level``: ``"below"`` raises elements below it to it (like
    ``maximum``), ``"above"`` lowers elements above it (like ``minimum``).
    Elements equal to ``level`` and NaNs become ``level``."""
    op = "tovsbThresh1"
    if isinstance(relation, str):
        if relation not in _RELATIONS:
            raise ValueError(f"{op}: relation must be 'below' or 'above', got {relation!r}")
        relation = _RELATIONS[relation]
    relation = _checks.int32(relation, op, "relation")
    _, y = _in_place_result(op, x, out)
    return _run(_library.lib.tovsbThresh1, y, float(level), relation)


def log(x, out=None):
    """Natural logarithm (``out`` may be ``x``).  +0.0 gives -inf, negative
    elements give NaN; no element is refused."""
    op = "tovsbLn2"
    x = _checks.real_signal(x, op, "x")
    if out is None:
        y = np.empty_like(x)
    else:
        y = _checks.output(out, x.shape, _F32, op)
        _checks.check_alias(x, y, op, in_place_ok=True, src_name="x")
    src, dst = x.reshape(-1), y.reshape(-1)
    fn = _library.lib.tovsbLn2
    for start, stop in _checks.chunks(src.size, _checks.CALL_LIMIT):
        fn(src[start:].ctypes.data, dst[start:].ctypes.data, stop - start)
    return y


def cart_to_polar(z, mag=None, phase=None):
    """Magnitude and phase (radians, -pi..pi) of complex values.

    ``z`` is any real or complex array-like, converted to complex64.
    Returns ``(mag, phase)``, float32 arrays of ``z``'s shape; ``mag`` and
    ``phase`` may be given and must not overlap ``z`` or each other.
    """
    op = "tovcbCartToPolar"
    z = _checks.complex_signal(z, op, "z")
    m = np.empty(z.shape, _F32) if mag is None else _checks.output(mag, z.shape, _F32, op, "mag")
    p = np.empty(z.shape, _F32) if phase is None else _checks.output(phase, z.shape, _F32, op, "phase")
    _checks.check_alias(z, m, op, False, "z", "mag")
    _checks.check_alias(z, p, op, False, "z", "phase")
    _checks.check_alias(m, p, op, False, "mag", "phase")
    zf, mf, pf = z.reshape(-1), m.reshape(-1), p.reshape(-1)
    fn = _library.lib.tovcbCartToPolar
    for start, stop in _checks.chunks(zf.size, _checks.CALL_LIMIT):
        fn(zf[start:].ctypes.data, mf[start:].ctypes.data, pf[start:].ctypes.data, stop - start)
    return m, p


def polar_to_cart(mag, phase, out=None):
    """``mag * exp(1j*phase)`` as complex64; ``mag`` and ``phase`` are real
    array-likes of one shape (converted to float32), ``out`` must not
    overlap them."""
    op = "tovcbPolarToCart"
    m = _checks.real_signal(mag, op, "mag")
    p = _checks.real_signal(phase, op, "phase")
    if m.shape != p.shape:
        raise ValueError(f"{op}: mag and phase have shapes {m.shape} and {p.shape}")
    z = np.empty(m.shape, _C64) if out is None else _checks.output(out, m.shape, _C64, op)
    _checks.check_alias(m, z, op, False, "mag", "out")
    _checks.check_alias(p, z, op, False, "phase", "out")
    mf, pf, zf = m.reshape(-1), p.reshape(-1), z.reshape(-1)
    fn = _library.lib.tovcbPolarToCart
    for start, stop in _checks.chunks(mf.size, _checks.CALL_LIMIT):
        fn(mf[start:].ctypes.data, pf[start:].ctypes.data, zf[start:].ctypes.data, stop - start)
    return z


__all__ = ["scale", "absolute", "abs", "sqrt", "threshold", "log", "cart_to_polar",
           "polar_to_cart", "CLIP_BELOW", "CLIP_ABOVE"]
