"""Streaming IIR filters: one library filter object per stream."""

import ctypes

import numpy as np

from . import _checks, _library
from ._checks import ArgumentError
from ._library import IIR_INIT_MARK, IirState

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _leading(value):
    return value == 0.0 or np.isnan(value)


class IirFilter:
    """An IIR filter that keeps its state from one block to the next.

    Make one with :meth:`from_ba` (transfer function b/a, as for
    ``scipy.signal.lfilter``) or :meth:`from_sos` (second-order sections, as
    for ``scipy.signal.sosfilt``); then call :meth:`filter` on consecutive
    blocks of a stream.  The first block decides the sample type: float32
    blocks run through the real-data filter, complex64 blocks through the
    complex-data filter (real coefficients, both parts filtered alike).

    The library owns the coefficient buffer and the delay line of the filter
    object; :meth:`close` (or the end of a ``with`` block, or garbage
    collection) gives them back.  One filter must not be used by two threads
    at the same time; different filters may run on different threads.
    """

    def __init__(self, taps, size, biquad):
        # Use from_ba / from_sos; this takes the packed float32 coefficients.
        self._taps = taps
        self._size = size
        self._biquad = biquad
        self._state = IirState()
        self._kind = None
        self._closed = False

    # ---- construction ----------------------------------------------------
    @classmethod
    def from_ba(cls, b, a):
        """Filter with numerator ``b`` and denominator ``a`` (1-D sequences).

        The order is ``max(len(b), len(a)) - 1``; the shorter one is padded
        with zeros.  ``a[0]`` must not be zero or NaN as a float32 value.
        """
        op = "tovsIirInit"
        b = _checks.coefficients(b, op, "b")
        a = _checks.coefficients(a, op, "a")
        for name, v in (("b", b), ("a", a)):
            if v.ndim != 1 or v.size == 0:
                raise ValueError(f"{op}: {name} must be a non-empty 1-D sequence, got shape {v.shape}")
        order = max(b.size, a.size) - 1
        if 2 * order + 2 > _checks.INT32_MAX:
            raise ValueError(f"{op}: order {order} does not fit in a signed 32-bit count")
        if _leading(a[0]):
            raise ArgumentError("tovsIirlInit", "taps[?] equals zero", f"a[0] is {float(a[0])} as float32")
        taps = np.zeros(2 * order + 2, dtype=_F32)
        taps[:b.size] = b
        taps[order + 1:order + 1 + a.size] = a
        return cls(taps, order, False)

    @classmethod
    def from_sos(cls, sos):
        """Cascade of second-order sections: rows b0 b1 b2 a0 a1 a2.

        ``sos`` has shape (n_sections, 6), n_sections >= 1; every section's
        b0 and a0 must be non-zero and not NaN as float32 values.
        """
        op = "tovsIirInitBq"
        sos = _checks.coefficients(sos, op, "sos")
        if sos.ndim != 2 or sos.shape[1] != 6:
            raise ValueError(f"{op}: sos must have shape (n_sections, 6), got {sos.shape}")
        q = sos.shape[0]
        if q == 0:
            raise ArgumentError(op, "numQuads <= 0", "sos has no sections")
        if 6 * q > _checks.INT32_MAX:
            raise ValueError(f"{op}: {q} sections do not fit in a signed 32-bit count")
        for k in range(q):
            if _leading(sos[k, 0]):
                raise ArgumentError("tovsIirlInitBq", "taps[?] equals zero",
                                    f"b0 of section {k} is {float(sos[k, 0])} as float32")
            if _leading(sos[k, 3]):
                raise ArgumentError("tovsIirlInitBq", "taps[?] equals zero",
                                    f"a0 of section {k} is {float(sos[k, 3])} as float32")
        return cls(np.ascontiguousarray(sos.reshape(-1)), q, True)

    # ---- the library object ----------------------------------------------
    def _open(self, kind):
        names = {("real", False): "tovsIirInit", ("real", True): "tovsIirInitBq",
                 ("complex", False): "tovcsIirInit", ("complex", True): "tovcsIirInitBq"}
        fn = getattr(_library.lib, names[(kind, self._biquad)])
        fn(0, self._taps.ctypes.data, self._size, ctypes.byref(self._state))
        # Every check the library makes has been made; what is left is an
        # allocation, and a failed one ends the process before this line.
        assert self._state.mark == IIR_INIT_MARK
        self._kind = kind

    def _free(self):
        if self._state.mark == IIR_INIT_MARK:
            _library.lib.tovIirFree(ctypes.byref(self._state))
        self._kind = None

    def close(self):
        """Give the library's buffers back; the filter cannot be used after."""
        self._free()
        self._closed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self._free()
        except Exception:  # interpreter shutdown: the library may be gone
            pass

    def reset(self):
        """Clear the filter's memory: the next block starts from rest, and may
        be of either sample type again."""
        if self._closed:
            raise ArgumentError("tovIirFree", "IIR filter wasn't initialized", "the filter is closed")
        self._free()

    # ---- filtering -------------------------------------------------------------
    def filter(self, block, out=None):
        """Filter the next block of the stream (1-D float32 or complex64).

        Returns a new array of the block's dtype and length, or ``out``
        filled; ``out`` may be ``block`` itself (filtering in place).
        """
        complex_data = (block.dtype.kind == "c") if isinstance(block, np.ndarray) else np.iscomplexobj(block)
        kind = "complex" if complex_data else "real"
        op = "tovcsbIir" if complex_data else "tovsbIir"
        if self._closed:
            raise ArgumentError(op, "IIR filter wasn't initialized", "the filter is closed")
        dtype = _C64 if complex_data else _F32
        x = _checks.signal(block, dtype, op, "block")
        if x.ndim != 1:
            raise ValueError(f"{op}: block must be 1-D, got shape {x.shape}")
        if self._kind is not None and kind != self._kind:
            raise TypeError(f"{op}: this filter runs on {'complex64' if self._kind == 'complex' else 'float32'}"
                            f" blocks; got {dtype.name} (reset() it, or use another filter)")
        if out is None:
            y = np.empty_like(x)
        else:
            y = _checks.output(out, x.shape, dtype, op)
            _checks.check_alias(x, y, op, in_place_ok=True, src_name="block")
        if x.size == 0:
            return y
        if self._kind is None:
            self._open(kind)
        fn = _library.lib.tovcsbIir if complex_data else _library.lib.tovsbIir
        state = ctypes.byref(self._state)
        step = x.itemsize
        for start, stop in _checks.chunks(x.size, _checks.CALL_LIMIT):
            fn(state, x.ctypes.data + start * step, y.ctypes.data + start * step, stop - start)
        return y

    __call__ = filter

    # ---- what it holds -------------------------------------------------------
    @property
    def order(self):
        """Filter order (twice the number of sections for a cascade)."""
        return 2 * self._size if self._biquad else self._size

    @property
    def n_sections(self):
        return self._size if self._biquad else None

    @property
    def dtype(self):
        """float32 or complex64 once the first block has run, else None."""
        return None if self._kind is None else (_C64 if self._kind == "complex" else _F32)

    @property
    def record(self):
        """The library's IirState record (read it, do not change it)."""
        return self._state

    @property
    def delay_line(self):
        """A copy of the delay line (float32, or complex64 for complex data);
        None before the first block."""
        if self._kind is None:
            return None
        n = self.order
        if n == 0:
            return np.zeros(0, dtype=self.dtype)
        floats = n * (2 if self._kind == "complex" else 1)
        raw = np.ctypeslib.as_array(self._state.dlyState.dlyl, shape=(floats,)).copy()
        return raw.view(_C64) if self._kind == "complex" else raw

    def __repr__(self):
        form = f"{self._size} sections" if self._biquad else f"order {self._size}"
        return f"<velkor.IirFilter {form}, {self.dtype.name if self._kind else 'not started'}>"
