"""Streaming FIR filters, single-rate and multi-rate (polyphase)."""

import ctypes

import numpy as np

from . import _checks, _library
from ._checks import ArgumentError
from ._library import FirDlyState, FirTapState

_F32 = np.dtype(np.float32)


class FirFilter:
    """An FIR filter over float32 blocks that carries its history.

    ``FirFilter(taps)`` is single-rate: ``y[i] = sum_k taps[k] * x[i-k]``
    (``scipy.signal.lfilter(taps, 1, x)``).  With ``up`` and/or ``down``
    other than 1 it is a polyphase resampler: the input is placed on a grid
    ``up`` times finer (input q at step ``up_phase + q*up``, zeros between),
    filtered with ``taps``, and every ``down``-th step from ``down_phase`` is
    kept; with both phases 0 this is ``scipy.signal.upfirdn(taps, x, up,
    down)`` without its tail.

    :meth:`filter` takes blocks of any length: a multi-rate filter works on
    whole groups of ``down`` inputs and keeps the rest for the next block,
    so the outputs of a stream do not depend on how it is cut into blocks.
    The records and arrays belong to this object; the library allocates
    nothing for FIR filtering.
    """

    def __init__(self, taps, up=1, down=1, up_phase=0, down_phase=0):
        op = "tovsFirlInit"
        taps = _checks.coefficients(taps, op, "taps")
        if taps.ndim != 1:
            raise ValueError(f"{op}: taps must be 1-D, got shape {taps.shape}")
        if taps.size == 0:
            raise ArgumentError(op, "Invalid array length", "taps is empty")
        if taps.size > _checks.INT32_MAX:
            raise ValueError(f"{op}: {taps.size} taps do not fit in a signed 32-bit count")
        rates = {}
        for name, v in (("up", up), ("down", down), ("up_phase", up_phase), ("down_phase", down_phase)):
            rates[name] = _checks.int32(v, "tovsFirlInitDlyl", name)
        up, down, up_phase, down_phase = rates["up"], rates["down"], rates["up_phase"], rates["down_phase"]
        # The rate fields' checks, in the order the delay-line set-up makes them.
        op = "tovsFirlInitDlyl"
        if up < 1:
            raise ArgumentError(op, "Invalid factor value", f"up is {up}")
        if down < 1:
            raise ArgumentError(op, "Invalid factor value", f"down is {down}")
        if not 0 <= up_phase < up:
            raise ArgumentError(op, "Invalid phase value", f"up_phase {up_phase} is not in 0..{up - 1}")
        if not 0 <= down_phase < down:
            raise ArgumentError(op, "Invalid phase value", f"down_phase {down_phase} is not in 0..{down - 1}")

        self._taps = taps.copy()  # used in place by the library
        self._tap = FirTapState()
        self._dly = FirDlyState()
        lib = _library.lib
        lib.tovsFirlInit(self._taps.ctypes.data, taps.size, ctypes.byref(self._tap))
        self._multi = up != 1 or down != 1
        if self._multi:
            self._tap.multiRate = 1
            self._tap.upFactor, self._tap.upPhase = up, up_phase
            self._tap.downFactor, self._tap.downPhase = down, down_phase
            length = -(-taps.size // up)
        else:
            length = taps.size
        self._dlyl = np.zeros(length, dtype=_F32)
        lib.tovsFirlInitDlyl(ctypes.byref(self._tap), self._dlyl.ctypes.data, ctypes.byref(self._dly))
        lib.tovsFirlSetDlyl(ctypes.byref(self._tap), None, ctypes.byref(self._dly))
        self.up, self.down, self.up_phase, self.down_phase = up, down, up_phase, down_phase
        self._pending = np.zeros(0, dtype=_F32)

    # ---- state --------------------------------------------------------------
    @property
    def taps(self):
        return self._taps.copy()

    @property
    def history_length(self):
        """Number of past inputs the filter remembers (set_history's length)."""
        return self._dly.dlylLen - (0 if self._multi else 1)

    @property
    def pending(self):
        """Inputs held back for the next block (fewer than ``down``)."""
        return self._pending.size

    @property
    def records(self):
        """The library's (FirTapState, FirDlyState) records (read only)."""
        return self._tap, self._dly

    def reset(self):
        """Forget the history and any held-back inputs."""
        _library.lib.tovsFirlSetDlyl(ctypes.byref(self._tap), None, ctypes.byref(self._dly))
        self._pending = np.zeros(0, dtype=_F32)

    def set_history(self, past):
        """Load the last ``history_length`` inputs, oldest first."""
        op = "tovsFirlSetDlyl"
        past = _checks.signal(past, _F32, op, "past")
        if past.shape != (self.history_length,):
            raise ValueError(f"{op}: past must have {self.history_length} values, got shape {past.shape}")
        # Always a separate array from the delay line, so the library copies
        # it reversed into the internal order; a null pointer would zero the
        # line instead (the one-tap case, whose history is empty, is alike).
        _library.lib.tovsFirlSetDlyl(ctypes.byref(self._tap),
                                     past.ctypes.data if past.size else None, ctypes.byref(self._dly))
        self._pending = np.zeros(0, dtype=_F32)

    def set_taps(self, taps):
        """New taps of the same length; the history is kept."""
        op = "tovsFirlSetTaps"
        taps = _checks.coefficients(taps, op, "taps")
        if taps.shape != self._taps.shape:
            raise ValueError(f"{op}: taps must have shape {self._taps.shape}, got {taps.shape}")
        if taps.size and np.shares_memory(taps, self._taps):
            taps = taps.copy()
        _library.lib.tovsFirlSetTaps(taps.ctypes.data, ctypes.byref(self._tap))

    def output_length(self, n):
        """Number of outputs :meth:`filter` gives for a block of ``n`` inputs now."""
        if not self._multi:
            return n
        return (self._pending.size + n) // self.down * self.up

    # ---- filtering -----------------------------------------------------------
    def filter(self, block, out=None):
        """Filter the next block (1-D float32); returns the outputs it
        completes (``output_length(len(block))`` of them), in a new array or
        in ``out``, which must not overlap ``block``."""
        op = "tovsbFirl"
        x = _checks.signal(block, _F32, op, "block")
        if x.ndim != 1:
            raise ValueError(f"{op}: block must be 1-D, got shape {x.shape}")
        count = self.output_length(x.size)
        if out is None:
            y = np.empty(count, dtype=_F32)
        else:
            y = _checks.output(out, (count,), _F32, op)
            _checks.check_alias(x, y, op, in_place_ok=False, src_name="block")
        if self._multi and self._pending.size:
            x = np.concatenate((self._pending, x))
        d, u = (self.down, self.up) if self._multi else (1, 1)
        iters = x.size // d
        self._pending = x[iters * d:].copy() if self._multi else self._pending
        if iters == 0:
            return y
        fn = _library.lib.tovsbFirl
        tap, dly = ctypes.byref(self._tap), ctypes.byref(self._dly)
        limit = max(1, _checks.CALL_LIMIT // max(u, d))
        for start, stop in _checks.chunks(iters, limit):
            fn(tap, dly, x.ctypes.data + 4 * start * d, y.ctypes.data + 4 * start * u, stop - start)
        return y

    __call__ = filter

    def __repr__(self):
        rate = f", up={self.up}, down={self.down}" if self._multi else ""
        return f"<velkor.FirFilter {self._taps.size} taps{rate}>"
