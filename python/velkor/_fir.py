"""Streaming FIR filters, single-rate and multi-rate (polyphase), per channel."""

import ctypes

import numpy as np

from . import _checks, _library
from ._channels import Rows, check_axis, per_channel, sample_dtype, time_axis
from ._checks import ArgumentError
from ._library import FirDlyState, FirTapState

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _wide(dtype):
    return np.complex128 if np.dtype(dtype).kind == "c" else np.float64


class FirFilter:
    """An FIR filter that carries its history from one block to the next.

    ``FirFilter(taps)`` is single-rate: ``y[i] = sum_k taps[k] * x[i-k]``
    (``scipy.signal.lfilter(taps, 1, x)``).  With ``up`` and/or ``down``
    other than 1 it is a polyphase resampler: the input is placed on a grid
    ``up`` times finer (input q at step ``up_phase + q*up``, zeros between),
    filtered with ``taps``, and every ``down``-th step from ``down_phase`` is
    kept; with both phases 0 this is ``scipy.signal.upfirdn(taps, x, up,
    down)`` without its tail.

    Blocks are any real or complex array-likes, filtered as float32 (the
    real and imaginary parts of complex data as two float32 signals, the
    result complex64); the first block decides between the two.  ``axis``
    is the time axis of every block; each position on the other axes is a
    channel with its own history, fixed by the first block.

    :meth:`filter` takes blocks of any length: a multi-rate filter works on
    whole groups of ``down`` inputs and keeps the rest for the next block,
    so the outputs of a stream do not depend on how it is cut into blocks.
    The state is :attr:`history` (the last inputs), for a single-rate filter
    also :attr:`zi` (scipy's form); ``reset(level)`` starts in the steady
    state of a constant input.  The records and arrays belong to this
    object; the library allocates nothing for FIR filtering.
    """

    def __init__(self, taps, up=1, down=1, up_phase=0, down_phase=0, *, axis=-1):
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
        self._axis = check_axis(axis, "FirFilter")

        self._taps = taps.copy()  # used in place by the library
        self._tap = FirTapState()
        lib = _library.lib
        lib.tovsFirlInit(self._taps.ctypes.data, taps.size, ctypes.byref(self._tap))
        self._multi = up != 1 or down != 1
        if self._multi:
            self._tap.multiRate = 1
            self._tap.upFactor, self._tap.upPhase = up, up_phase
            self._tap.downFactor, self._tap.downPhase = down, down_phase
            self._length = -(-taps.size // up)
        else:
            self._length = taps.size
        self.up, self.down, self.up_phase, self.down_phase = up, down, up_phase, down_phase
        # Channel 0's delay record exists from the start (it is what
        # `records` shows); the others are made when the channels are known.
        self._first = self._new_line()
        self._lines = []  # per library channel (complex data: two per channel)
        self._refs = []  # their delay records, as the pointers the calls take
        self._tap_ref = ctypes.byref(self._tap)
        self._kind = None
        self._channels = None
        self._start = None  # ("level", values) or ("history", rows) for the next start
        self._held = None  # multi-rate: inputs short of a whole group of `down`

    def _new_line(self):
        dly, dlyl = FirDlyState(), np.zeros(self._length, dtype=_F32)
        _library.lib.tovsFirlInitDlyl(ctypes.byref(self._tap), dlyl.ctypes.data, ctypes.byref(dly))
        _library.lib.tovsFirlSetDlyl(ctypes.byref(self._tap), None, ctypes.byref(dly))
        return dly, dlyl

    # ---- state --------------------------------------------------------------
    @property
    def taps(self):
        return self._taps.copy()

    @property
    def axis(self):
        """The time axis of the blocks."""
        return self._axis

    @property
    def channels(self):
        """Shape of the channels (a block's shape without the time axis), or
        None while not fixed; () for a single 1-D stream."""
        return None if self._channels is None else tuple(self._channels)

    @property
    def dtype(self):
        """float32 or complex64 once the first block has run, else None."""
        return self._kind

    @property
    def history_length(self):
        """Number of past inputs the filter remembers (set_history's length)."""
        return self._length - (0 if self._multi else 1)

    @property
    def pending(self):
        """Inputs held back for the next block (fewer than ``down``)."""
        return 0 if self._held is None else self._held.shape[1]

    @property
    def records(self):
        """The library's (FirTapState, FirDlyState) records of the first
        channel (read only)."""
        return self._tap, self._first[0]

    def _open(self, dtype, channels):
        count = int(np.prod(channels, dtype=np.int64))
        per = 2 if dtype.kind == "c" else 1
        start = self._start_rows(dtype, channels, count)
        self._lines = [self._first if i == 0 else self._new_line() for i in range(count * per)]
        self._refs = [ctypes.byref(dly) for dly, _ in self._lines]
        if self._lines:
            self._reload(self._lines[0])
        self._kind, self._channels, self._start = dtype, tuple(channels), None
        self._held = np.zeros((count * per, 0), dtype=_F32)
        if start is not None:
            self._write_history(start)

    def _reload(self, line, past=None):
        # A separate array, so the library copies it reversed into its
        # internal order (newest first); a null pointer clears the line.
        _library.lib.tovsFirlSetDlyl(ctypes.byref(self._tap), None if past is None or not past.size
                                     else past.ctypes.data, ctypes.byref(line[0]))

    def _write_history(self, rows):
        """Load (channels, history_length) past inputs, oldest first."""
        if self._kind.kind == "c":
            rows = np.stack((rows.real, rows.imag), axis=1).reshape(-1, rows.shape[1])
        rows = np.ascontiguousarray(rows, dtype=_F32)
        for line, past in zip(self._lines, rows):
            self._reload(line, past)
        self._held = np.zeros((len(self._lines), 0), dtype=_F32)

    def _read_history(self):
        n = self.history_length
        rows = np.array([dlyl[:n][::-1] for _, dlyl in self._lines], dtype=np.float64).reshape(len(self._lines), n)
        if self._kind.kind == "c":
            rows = rows[0::2] + 1j * rows[1::2]
        return rows

    def _start_rows(self, dtype, channels, count):
        if self._start is None:
            return None
        what, values = self._start
        if values.dtype.kind == "c" and dtype.kind != "c":
            raise TypeError("the filter's start state is complex: filter complex blocks, or reset() it")
        if what == "history":
            return values
        return np.repeat(per_channel(values, channels, "reset", "level")[:, None], self.history_length, axis=1)

    def _history_rows(self):
        """(channels, history_length) past inputs in double, or None."""
        if self._kind is not None:
            return self._read_history()
        if self._channels is None:
            return None
        count = int(np.prod(self._channels, dtype=np.int64))
        if self._start is None:
            return np.zeros((count, self.history_length))
        what, values = self._start
        if what == "history":
            return values
        return np.repeat(per_channel(values, self._channels, "reset", "level")[:, None],
                         self.history_length, axis=1)

    def _as_block(self, rows, dtype):
        z = rows.reshape(tuple(self._channels) + (rows.shape[1],))
        ax = time_axis(self._axis, len(self._channels) + 1, "history")
        return np.ascontiguousarray(np.moveaxis(z, -1, ax), dtype=dtype)

    def _from_block(self, values, n, op, what):
        """A block-shaped array with n values on the time axis, as
        (channels, n) rows, and its channel shape."""
        v = np.asarray(values)
        if v.dtype.kind not in "biufc":
            raise TypeError(f"{op}: {what} must be numbers, got {v.dtype}")
        if self._kind is not None and v.dtype.kind == "c" and self._kind.kind != "c":
            raise TypeError(f"{op}: {what} is complex but the filter runs on float32 blocks (reset() it first)")
        if v.ndim == 0:
            raise ValueError(f"{op}: {what} must have at least one dimension, got a scalar")
        ax = time_axis(self._axis, v.ndim, op)
        channels = v.shape[:ax] + v.shape[ax + 1:]
        if v.shape[ax] != n or (self._channels is not None and channels != tuple(self._channels)):
            fixed = f", channels {tuple(self._channels)}" if self._channels is not None else ""
            raise ValueError(f"{op}: {what} must have {n} values on the time axis{fixed}, got shape {v.shape}")
        count = int(np.prod(channels, dtype=np.int64))
        rows = np.moveaxis(v, ax, -1).reshape(count, n).astype(_wide(v.dtype))
        return rows, channels

    def _set_rows(self, rows, channels):
        if self._kind is not None:
            self._write_history(rows)
        else:
            self._channels = channels
            self._start = ("history", rows)
            self._held = None

    @property
    def history(self):
        """The last ``history_length`` inputs, oldest first, shaped like a
        block with that many values on the time axis (float32, complex64 for
        complex data); None while the channels are not known.  Setting it is
        :meth:`set_history`."""
        rows = self._history_rows()
        if rows is None:
            return None
        return self._as_block(rows, _C64 if np.iscomplexobj(rows) else _F32)

    @history.setter
    def history(self, past):
        self.set_history(past)

    def set_history(self, past):
        """Load the last ``history_length`` inputs, oldest first: a block
        (any real or complex array-like) with that many values on the time
        axis.  Inputs held back for the next block are dropped.  Set before
        the first block, it fixes the channels."""
        rows, channels = self._from_block(past, self.history_length, "tovsFirlSetDlyl", "past")
        self._set_rows(rows, channels)

    def _zi_matrix(self):
        # scipy's lfilter(taps, 1) state: zi[m] = sum over i of
        # taps[m+1+i] * x[n-i], the inputs newest first.
        if self._multi:
            raise ValueError("a multi-rate filter has no lfilter state; its state is `history` (and `pending`)")
        n = self.history_length
        h = self._taps.astype(np.float64)
        m, i = np.indices((n, n))
        return np.where(m + i + 1 <= n, h[np.minimum(m + i + 1, n)], 0.0)

    @property
    def zi(self):
        """Single-rate: the state as the ``zi`` of ``scipy.signal.lfilter(taps,
        1, x, zi=...)``, shaped like a block with ``history_length`` values on
        the time axis (float32, complex64 for complex data); None while the
        channels are not known.  Setting it loads the history that gives
        this state; when the last tap is 0 not every ``zi`` has one, and such
        a ``zi`` is refused with ValueError."""
        t = self._zi_matrix()
        rows = self._history_rows()
        if rows is None:
            return None
        z = rows[:, ::-1] @ t.T  # newest first
        return self._as_block(z, _C64 if np.iscomplexobj(rows) else _F32)

    @zi.setter
    def zi(self, zi):
        t = self._zi_matrix()
        z, channels = self._from_block(zi, self.history_length, "zi", "zi")
        newest = np.linalg.lstsq(t, z.T, rcond=None)[0]
        miss = np.abs(t @ newest - z.T).max(initial=0.0)
        if miss > 1e-6 * np.abs(z).max(initial=0.0):
            raise ValueError("zi is not a state of these taps: with the last tap 0, zi[-1] must be 0 and"
                             " the state comes from fewer past inputs than zi has entries")
        self._set_rows(np.ascontiguousarray(newest.T[:, ::-1]), channels)

    def reset(self, level=None):
        """Forget the history and any held-back inputs: the next block starts
        from rest, or, with ``level``, as after a constant input of that value
        (a number, or one per channel: an array of the block's shape without
        the time axis).  The next block may be of either sample type, and of
        other channels when ``level`` is a number."""
        for line in self._lines:
            self._reload(line)
        self._lines, self._refs, self._kind, self._channels, self._start, self._held = [], [], None, None, None, None
        if level is not None:
            lv = np.asarray(level)
            if lv.dtype.kind not in "biufc":
                raise TypeError(f"reset: level must be numbers, got {lv.dtype}")
            if lv.ndim:
                self._channels = lv.shape
            self._start = ("level", lv)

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
        """Number of outputs :meth:`filter` gives for a block of ``n`` inputs
        (per channel) now."""
        if not self._multi:
            return n
        return (self.pending + n) // self.down * self.up

    # ---- filtering -----------------------------------------------------------
    def filter(self, block, out=None):
        """Filter the next block: any real or complex array-like with at
        least one dimension, ``axis`` its time axis.  Returns the outputs it
        completes (``output_length`` of the block's length on the time axis),
        float32 (complex64 for complex data), in a new array or in ``out``,
        which must have that dtype and shape, be C-contiguous and not overlap
        ``block``."""
        op = "tovsbFirl"
        dtype = sample_dtype(block, op, "block")
        if self._kind is not None and self._kind.kind == "c":
            dtype = _C64  # a complex filter takes real blocks as complex ones
        if self._kind is not None and dtype != self._kind:
            raise TypeError(f"{op}: this filter runs on float32 blocks; got complex data"
                            " (reset() it, or use another filter)")
        rows = Rows(block, self._axis, dtype, op, "block")
        if self._channels is not None and rows.channel_shape != self._channels:
            raise ValueError(f"{op}: block has channels of shape {rows.channel_shape} beside its time axis;"
                             f" this filter runs channels of shape {tuple(self._channels)}"
                             " (reset() it, or use another filter)")
        count = self.output_length(rows.length)
        shape = rows.shape(count)
        direct = None
        if out is not None:
            _checks.output(out, shape, dtype, op)
            rows.check_output(out, out.ctypes.data, op, in_place_ok=False)
            if dtype.kind != "c":
                direct = rows.direct_output(out)
        if rows.rows.size == 0:
            empty = np.empty((rows.channels, count), dtype)
            if out is None:
                return rows.block(empty)
            return out
        if self._kind is None:
            self._open(dtype, rows.channel_shape)
        x = rows.rows
        if dtype.kind == "c":
            # Real coefficients: the two parts are two float32 signals, each
            # with a delay line of its own (library channels 2c and 2c+1).
            x = np.ascontiguousarray(x.view(_F32).reshape(rows.channels, rows.length, 2).transpose(0, 2, 1))
            x = x.reshape(2 * rows.channels, rows.length)
        if self._multi and self._held.shape[1]:
            x = np.concatenate((self._held, x), axis=1)
        d, u = (self.down, self.up) if self._multi else (1, 1)
        iters = x.shape[1] // d
        if self._multi:
            self._held = x[:, iters * d:].copy()
        y = direct if direct is not None else np.empty((x.shape[0], iters * u), dtype=_F32)
        if iters:
            fn = _library.lib.tovsbFirl
            tap = self._tap_ref
            limit = max(1, _checks.CALL_LIMIT // max(u, d))
            pieces = ((0, iters),) if iters <= limit else tuple(_checks.chunks(iters, limit))
            src = rows.address if x is rows.rows else x.ctypes.data
            dst = y.ctypes.data
            src_row, dst_row = 4 * x.shape[1], 4 * y.shape[1]
            for dly in self._refs:
                for start, stop in pieces:
                    fn(tap, dly, src + 4 * start * d, dst + 4 * start * u, stop - start)
                src += src_row
                dst += dst_row
        if dtype.kind == "c":
            y = np.ascontiguousarray(y.reshape(rows.channels, 2, count).transpose(0, 2, 1)).view(_C64)
            y = y.reshape(rows.channels, count)
        if out is None:
            return rows.block(y)
        if direct is None:
            np.copyto(out, rows.block(y))
        return out

    __call__ = filter

    def __repr__(self):
        rate = f", up={self.up}, down={self.down}" if self._multi else ""
        return f"<velkor.FirFilter {self._taps.size} taps{rate}>"
