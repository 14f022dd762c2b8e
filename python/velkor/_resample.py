"""Integer-factor up- and down-sampling without filtering, phase carried.

Neither function filters: up-sampling leaves the spectral images that the
inserted zeros create, down-sampling lets everything above the new Nyquist
frequency alias.  For interpolation or decimation with a low-pass filter,
use :class:`velkor.FirFilter` with ``up`` or ``down``.
"""

import ctypes

import numpy as np

from . import _checks, _library
from ._checks import ArgumentError

_F32 = np.dtype(np.float32)


def _rate(op, factor, phase):
    factor = _checks.int32(factor, op, "factor")
    phase = _checks.int32(phase, op, "phase")
    if factor <= 0:
        raise ArgumentError(op, "Invalid factor value", f"factor is {factor}")
    if phase < 0:
        raise ArgumentError(op, "Invalid phase value", f"phase is {phase}")
    if phase >= factor:
        raise ArgumentError(op, "Invalid factor value", f"phase {phase} is not below the factor {factor}")
    return factor, phase


def _input(op, x, out):
    x = _checks.real_signal(x, op, "x")
    if x.ndim != 1:
        raise ValueError(f"{op}: x must be 1-D, got shape {x.shape}")
    return x


def upsample(x, factor, phase=0, out=None):
    """Insert ``factor-1`` zeros per sample: ``y[k*factor + phase] = x[k]``.

    This does not filter: the zeros are inserted as they are, so the
    spectrum of ``x`` repeats ``factor`` times (images) in the result; for
    interpolation use ``FirFilter(lowpass_taps, up=factor)``.

    ``x`` is a 1-D real array-like (converted to float32).  Returns
    ``len(x)*factor`` float32 samples (new, or in ``out``, which may start
    where ``x`` starts, for a buffer that holds ``x`` at its front).  Blocks
    of a stream join without a seam: the phase stays the same.
    """
    op = "tovsUpSample"
    factor, phase = _rate(op, factor, phase)
    x = _input(op, x, out)
    total = x.size * factor
    if out is None:
        y = np.empty(total, dtype=_F32)
    else:
        y = _checks.output(out, (total,), _F32, op)
        _checks.check_alias(x, y, op, in_place_ok=True, src_name="x")
    if x.size == 0:
        return y
    if factor > _checks.CALL_LIMIT:
        raise ArgumentError(op, "Invalid factor value", "one sample's output does not fit in a 32-bit count")
    limit = _checks.CALL_LIMIT // factor
    if x.size > limit and _checks.overlaps(x, y):
        x = x.copy()  # pieces after the first would read what earlier ones wrote
    length, ph = ctypes.c_int32(), ctypes.c_int32(phase)
    fn = _library.lib.tovsUpSample
    for start, stop in _checks.chunks(x.size, limit):
        fn(x.ctypes.data + 4 * start, stop - start, y.ctypes.data + 4 * start * factor,
           ctypes.byref(length), factor, ctypes.byref(ph))
    return y


def downsampled_length(n, factor, phase=0):
    """How many samples :func:`downsample` keeps from ``n`` at this phase."""
    return max(0, -(-(n - phase) // factor))


def downsample(x, factor, phase=0, out=None):
    """Keep ``x[phase]``, ``x[phase+factor]``, ...

    This does not filter: the other samples are dropped, so anything above
    the new Nyquist frequency aliases into the result; for decimation use
    ``FirFilter(lowpass_taps, down=factor)``.

    ``x`` is a 1-D real array-like (converted to float32).  Returns
    ``(y, next_phase)``: the kept float32 samples (new, or in ``out``, which
    may start where ``x`` starts) and the phase at which the next block of
    the stream continues.
    """
    op = "tovsDownSample"
    factor, phase = _rate(op, factor, phase)
    x = _input(op, x, out)
    count = downsampled_length(x.size, factor, phase)
    if out is None:
        y = np.empty(count, dtype=_F32)
    else:
        y = _checks.output(out, (count,), _F32, op)
        _checks.check_alias(x, y, op, in_place_ok=True, src_name="x")
    if x.size == 0:
        return y, phase
    limit = _checks.CALL_LIMIT
    if x.size > limit and _checks.overlaps(x, y):
        x = x.copy()
    length, ph = ctypes.c_int32(), ctypes.c_int32(phase)
    fn = _library.lib.tovsDownSample
    done = 0
    for start, stop in _checks.chunks(x.size, limit):
        fn(x.ctypes.data + 4 * start, stop - start, y.ctypes.data + 4 * done,
           ctypes.byref(length), factor, ctypes.byref(ph))
        done += length.value
    return y, ph.value
