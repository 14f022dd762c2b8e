"""Real FFTs over the library's packed (CCS) spectrum layout.

The CCS layout of n = 2**order real samples is X[0] .. X[n/2] as n+2 floats,
which is exactly a complex64 array of n//2+1 values: ``rfft`` transforms in
the output array itself, with no scratch copy.
"""

import numpy as np

from . import _checks, _library

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _rows(a):
    return a.reshape(-1, a.shape[-1]) if a.ndim > 1 else a.reshape(1, -1)


def rfft(x, n=None, axis=-1, out=None):
    """Spectrum X[0..n/2] of real samples along ``axis``.

    As ``numpy.fft.rfft`` (unscaled forward transform, exp(-2j*pi*k*m/n)),
    in single precision: ``x`` is any real array-like, converted to float32
    (a C-contiguous float32 array is read as it is), and the result is
    complex64 with ``n//2+1`` values along ``axis``; complex ``x`` is
    refused.  ``n`` (default: the length of ``x`` along ``axis``) must be a
    power of two; ``x`` is cropped or zero-padded to it.  As in numpy, a
    transform of 0 points is an error (an empty ``x`` needs ``n``), while
    an ``x`` with no rows (a zero-length axis other than ``axis``) gives an
    empty result.  ``out``, if given, is a C-contiguous complex64 array of
    the result's shape and is returned.
    """
    op = "tovsRealFft"
    x = _checks.real_signal(x, op, "x")
    if x.ndim == 1 and out is None and n is None and axis in (-1, 0):
        # The common case without the axis bookkeeping.
        order = _checks.power_of_two_order(x.size, op, "length")
        y = np.empty(x.size // 2 + 1, dtype=_C64)
        work = y.view(_F32)
        work[:x.size] = x
        work[x.size:] = 0.0
        _library.lib.tovsRealFft(work.ctypes.data, order, _library.FFT_FORWARD)
        return y
    if x.ndim == 0:
        raise ValueError(f"{op}: x must have at least one dimension")
    xm = np.moveaxis(x, axis, -1)
    length = xm.shape[-1]
    n = length if n is None else _checks.int32(n, op, "n")
    order = _checks.power_of_two_order(n, op, "length")
    shape = xm.shape[:-1] + (n // 2 + 1,)
    final_shape = np.moveaxis(np.empty(shape, dtype=np.bool_), -1, axis).shape
    if out is not None:
        _checks.output(out, final_shape, _C64, op)
    direct = out is not None and np.moveaxis(out, axis, -1).flags.c_contiguous
    result = np.moveaxis(out, axis, -1) if direct else np.empty(shape, dtype=_C64)
    work = _rows(result.view(_F32).reshape(shape[:-1] + (2 * (n // 2 + 1),)))
    rows = _rows(xm)
    keep = min(length, n)
    work[:, :keep] = rows[:, :keep]
    work[:, keep:] = 0.0
    fn = _library.lib.tovsRealFft
    for r in range(work.shape[0]):
        fn(work[r].ctypes.data, order, _library.FFT_FORWARD)
    if out is not None and not direct:
        np.copyto(out, np.moveaxis(result, -1, axis))
        return out
    return out if out is not None else np.moveaxis(result, -1, axis)


def irfft(X, n=None, axis=-1, out=None):
    """Real samples from the spectrum X[0..n/2] along ``axis``.

    As ``numpy.fft.irfft`` (scaled by 1/n): ``X`` is any real or complex
    array-like, converted to complex64, and the result is float32 with ``n``
    samples along ``axis``, ``n`` a power of two (default ``2*(m-1)`` for
    ``m`` input values).  ``X`` is cropped or zero-padded to ``n//2+1``
    values; the imaginary parts of X[0] and X[n/2] are ignored.
    """
    op = "tovsCcsFft"
    X = _checks.complex_signal(X, op, "X")
    if X.ndim == 0:
        raise ValueError(f"{op}: X must have at least one dimension")
    Xm = np.moveaxis(X, axis, -1)
    m = Xm.shape[-1]
    if n is None:
        if m < 2:
            raise ValueError(f"{op}: give n for a spectrum of {m} value(s)")
        n = 2 * (m - 1)
    n = _checks.int32(n, op, "n")
    order = _checks.power_of_two_order(n, op, "n")
    k = n // 2 + 1
    if Xm.ndim == 1 and out is None:
        # The common case without the axis bookkeeping: the samples are
        # returned as the front of the scratch row.
        work = np.empty(2 * k, dtype=_F32)
        keep = min(m, k)
        work.view(_C64)[:keep] = Xm[:keep]
        work[2 * keep:] = 0.0
        _library.lib.tovsCcsFft(work.ctypes.data, order, _library.FFT_INVERSE)
        return work[:n]
    shape = Xm.shape[:-1] + (n,)
    final_shape = np.moveaxis(np.empty(shape, dtype=np.bool_), -1, axis).shape
    if out is not None:
        _checks.output(out, final_shape, _F32, op)
    rows = _rows(Xm)
    # The transform runs in place over n+2 floats (it reads floats 0..n), one
    # float-pair more than the output: a scratch array of CCS rows.
    work = np.empty((rows.shape[0], 2 * k), dtype=_F32)
    ccs = work.view(_C64)
    keep = min(m, k)
    ccs[:, :keep] = rows[:, :keep]
    ccs[:, keep:] = 0.0
    fn = _library.lib.tovsCcsFft
    for r in range(work.shape[0]):
        fn(work[r].ctypes.data, order, _library.FFT_INVERSE)
    samples = work[:, :n].reshape(shape)
    if out is not None:
        np.copyto(out, np.moveaxis(samples, -1, axis))
        return out
    return np.moveaxis(np.ascontiguousarray(samples), -1, axis)


def release(n):
    """Give back the tables the library cached for transforms of n points."""
    op = "tovsRealFft"
    order = _checks.power_of_two_order(_checks.int32(n, op, "n"), op, "n")
    _library.lib.tovsRealFft(None, order, _library.FFT_RELEASE)
    _library.lib.tovsCcsFft(None, order, _library.FFT_RELEASE)
