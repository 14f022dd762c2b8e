"""Streaming IIR filters: library filter objects per channel, state in scipy's form."""

import ctypes

import numpy as np

from . import _checks, _library
from ._channels import Rows, check_axis, per_channel, sample_dtype, time_axis
from ._checks import ArgumentError
from ._library import IIR_INIT_MARK, IirState

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)
_ONE = np.float32(1.0)


def _leading(value):
    return value == 0.0 or np.isnan(value)


def _wide(dtype):
    # State arithmetic runs in double (complex double for complex data).
    return np.complex128 if np.dtype(dtype).kind == "c" else np.float64


class _ArbitraryStage:
    """One filter in the library's arbitrary-order form.

    Its delay line holds the partial sums of the transposed direct form II,
    D[m] = sum over j > m of (b_j*x[n+m+1-j] - a_j*y[n+m+1-j]) of the
    coefficients divided by a0: exactly the ``zi`` of ``scipy.signal.lfilter``.
    """

    biquad = False

    def __init__(self, taps, order, label="the filter"):
        self.taps = taps  # b0..bN, a0..aN as float32, handed to the library
        self.label = label
        self.size = order
        self.order = order  # delay-line length
        self.sections = 1
        # The coefficients as the library normalises them (times the float32
        # value of 1/a0, a0 itself taken as 1), for the state arithmetic.
        g = _ONE / taps[order + 1]
        self.b = (taps[:order + 1] * g).astype(np.float64)
        self.a = (taps[order + 1:] * g).astype(np.float64)
        self.a[0] = 1.0

    def zi_from_state(self, d):
        return d

    def state_from_zi(self, z, tol):
        return z

    def steady(self, u):
        """Delay line for a constant input u per channel, and the output level."""
        den = self.a.sum()
        if den == 0.0:
            raise ValueError(f"reset: {self.label} has a pole at z = 1 (its denominator sums to 0):"
                             " a constant input has no steady state")
        h = self.b.sum() / den
        terms = self.b[1:] - self.a[1:] * h
        tail = np.cumsum(terms[::-1])[::-1]
        return u[:, None] * tail[None, :], u * h


class _BiquadStage:
    """Consecutive second-order sections in the library's cascade form.

    The library divides each section's numerator by its b0 and applies the
    product of all b0/a0 once, at the input; each section is a direct form
    II whose delay entries are w[n] and w[n-1] of its own internal signal.
    scipy's ``sosfilt`` keeps, per section, the two partial sums of the
    transposed form of the section as given.  Both describe the same
    sections: with g_k = b0_k/a0_k, the library's section k sees scipy's
    section input times P_k = g_k*g_(k+1)*..., and the transposed state is
    a fixed 2x2 map of the direct-form one, which this class applies both
    ways.
    """

    biquad = True

    def __init__(self, sos, first):
        q = sos.shape[0]
        self.first = first  # index of its first section in the whole cascade
        self.taps = np.ascontiguousarray(sos.reshape(-1))
        self.size = q
        self.order = 2 * q
        self.sections = q
        gb, ga = _ONE / sos[:, 0], _ONE / sos[:, 3]
        b1, b2 = (sos[:, 1] * gb).astype(np.float64), (sos[:, 2] * gb).astype(np.float64)
        a1, a2 = (sos[:, 4] * ga).astype(np.float64), (sos[:, 5] * ga).astype(np.float64)
        self.b1, self.b2, self.a1, self.a2 = b1, b2, a1, a2
        g = sos[:, 0].astype(np.float64) / sos[:, 3].astype(np.float64)
        self.gain = float(np.prod(g))
        # P_(k+1): the product of g_j over the sections after section k.
        self.after = np.append(np.cumprod(g[::-1])[::-1][1:], 1.0)
        # scipy's state of section k = M_k @ (w[n], w[n-1]) / P_(k+1), from
        # y[n+1] = w[n+1] + b1'w[n] + b2'w[n-1] with w[n+1] = v - a1'w[n] - a2'w[n-1].
        m = np.empty((q, 2, 2))
        m[:, 0, 0] = b1 - a1
        m[:, 0, 1] = m[:, 1, 0] = b2 - a2
        m[:, 1, 1] = a1 * b2 - a2 * b1
        self.m = m

    def zi_from_state(self, d):
        d = d.reshape(d.shape[0], self.sections, 2)
        return np.einsum("kij,ckj->cki", self.m, d) / self.after[None, :, None]

    def state_from_zi(self, z, tol):
        d = np.empty_like(z)
        for k in range(self.sections):
            rhs = z[:, k, :].T * self.after[k]
            sol = np.linalg.lstsq(self.m[k], rhs, rcond=None)[0]
            miss = np.abs(self.m[k] @ sol - rhs).max(initial=0.0) / self.after[k]
            if miss > tol:
                raise ValueError(
                    f"zi[{self.first + k}] is not a state section {self.first + k} can hold: its numerator and denominator share a"
                    " factor (a first-order section is one: its second state entry must be 0), and the"
                    " library's form of the section keeps only the states its own input can produce")
            d[:, k, :] = sol.T
        return d.reshape(z.shape[0], self.order)

    def steady(self, u):
        d = np.empty((u.shape[0], self.sections, 2), dtype=np.result_type(u, np.float64))
        v = u * self.gain
        for k in range(self.sections):
            den = 1.0 + self.a1[k] + self.a2[k]
            if den == 0.0:
                raise ValueError(f"reset: section {self.first + k} has a pole at z = 1 (1 + a1/a0 + a2/a0 = 0):"
                                 " a constant input has no steady state")
            w = v / den
            d[:, k, 0] = d[:, k, 1] = w
            v = w * (1.0 + self.b1[k] + self.b2[k])
        return d.reshape(u.shape[0], self.order), v


_INIT = {(False, False): "tovsIirInit", (False, True): "tovsIirInitBq",
         (True, False): "tovcsIirInit", (True, True): "tovcsIirInitBq"}


class IirFilter:
    """An IIR filter that keeps its state from one block to the next.

    ``IirFilter(b, a)`` (or :meth:`from_ba`) filters as
    ``scipy.signal.lfilter(b, a, x)``; :meth:`from_sos` as
    ``scipy.signal.sosfilt(sos, x)``.  Call :meth:`filter` on consecutive
    blocks of a stream.  Coefficients may be any real numbers; the library
    keeps them in float32.

    Blocks are any real or complex array-likes: real ones are filtered as
    float32, complex ones as complex64 (real coefficients, both parts alike),
    and the results have that dtype.  The first block decides between the
    two (a complex filter also takes real blocks); :meth:`reset` undecides.

    ``axis`` is the time axis of every block; each position on the other
    axes is a channel with its own state, as in scipy.  The first block (or
    a state set before it) fixes the channels.

    The state can be read and set as scipy's ``zi`` (:attr:`zi`), and
    ``reset(level)`` starts the filter in the steady state of a constant
    input, as ``sosfilt_zi`` / ``lfilter_zi`` times the level do.

    The library owns each channel's coefficient buffer and delay line;
    :meth:`close` (or the end of a ``with`` block, or garbage collection)
    gives them back.  One filter must not be used by two threads at the same
    time; different filters may run on different threads.
    """

    def __init__(self, b, a, *, axis=-1):
        self._setup([self._ba_stage(b, a)], False, axis)

    # ---- construction ----------------------------------------------------
    @classmethod
    def from_ba(cls, b, a, *, axis=-1):
        """Filter with numerator ``b`` and denominator ``a`` (1-D sequences).

        The order is ``max(len(b), len(a)) - 1``; the shorter one is padded
        with zeros.  ``a[0]`` must not be zero or NaN as a float32 value.
        """
        return cls(b, a, axis=axis)

    @classmethod
    def from_sos(cls, sos, *, axis=-1):
        """Cascade of second-order sections: rows b0 b1 b2 a0 a1 a2.

        ``sos`` has shape (n_sections, 6), n_sections >= 1.  Every section's
        a0 must be non-zero and not NaN as a float32 value, and b0 must not
        be NaN.  A section whose b0 is 0 (its numerator starts with zeros: a
        delay in front of it) works: the library's cascade divides each
        numerator by its b0, so such a section runs as a filter of its own in
        the library's polynomial form, which divides by a0 only; the sections
        around it stay cascades.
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
            if np.isnan(sos[k, 0]):
                raise ArgumentError("tovsIirlInitBq", "taps[?] equals zero",
                                    f"b0 of section {k} is {float(sos[k, 0])} as float32")
            if _leading(sos[k, 3]):
                raise ArgumentError("tovsIirlInitBq", "taps[?] equals zero",
                                    f"a0 of section {k} is {float(sos[k, 3])} as float32")
        # The cascade form divides each numerator by its b0; a section with
        # b0 == 0 goes to the polynomial form (which divides by a0 only),
        # the runs of other sections between such ones stay cascades.
        stages, start = [], 0
        for k in range(q + 1):
            if k == q or sos[k, 0] == 0.0:
                if k > start:
                    stages.append(_BiquadStage(sos[start:k], start))
                if k < q:
                    stages.append(_ArbitraryStage(np.ascontiguousarray(sos[k]), 2, f"section {k}"))
                start = k + 1
        self = cls.__new__(cls)
        self._setup(stages, True, axis)
        return self

    @staticmethod
    def _ba_stage(b, a):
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
        return _ArbitraryStage(taps, order)

    def _setup(self, stages, sos, axis):
        self._stages = stages
        self._sos = sos
        self._axis = check_axis(axis, "IirFilter")
        self._first = IirState()  # channel 0's first record; kept to be shown after close
        self._records = []  # per channel: one IirState per stage
        self._refs = []  # the same, as the pointers the calls take
        self._kind = None  # dtype of the library objects once open
        self._channels = None  # channel shape, once fixed
        self._pending = None  # ("level", values) or ("state", delay lines) for the next open
        self._closed = False

    # ---- the library objects ------------------------------------------------
    def _open(self, dtype, channels):
        complex_data = dtype.kind == "c"
        count = int(np.prod(channels, dtype=np.int64))
        pending = self._start_state(dtype, channels, count)
        lib = _library.lib
        records, self._refs = [], []
        try:
            for c in range(count):
                row = []
                for s, stage in enumerate(self._stages):
                    rec = self._first if c == 0 and s == 0 else IirState()
                    getattr(lib, _INIT[(complex_data, stage.biquad)])(
                        0, stage.taps.ctypes.data, stage.size, ctypes.byref(rec))
                    # Every check the library makes has been made; what is left
                    # is an allocation, and a failed one ends the process here.
                    assert rec.mark == IIR_INIT_MARK
                    row.append(rec)
                records.append(row)
        finally:
            self._records = records
            self._refs = [[ctypes.byref(rec) for rec in row] for row in records]
        self._kind, self._channels = dtype, channels
        self._pending = None
        if pending is not None:
            self._write_state(pending)

    def _free(self):
        lib = _library.lib
        for row in getattr(self, "_records", ()):
            for rec in row:
                if rec.mark == IIR_INIT_MARK:
                    lib.tovIirFree(ctypes.byref(rec))
        self._records, self._refs = [], []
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

    def _refuse_closed(self, op):
        if self._closed:
            raise ArgumentError(op, "IIR filter wasn't initialized", "the filter is closed")

    def reset(self, level=None):
        """Start again: the next block starts from rest, or, with ``level``,
        from the steady state that a constant input of that value has reached
        (``sosfilt_zi(sos) * level`` for a cascade, ``lfilter_zi(b, a) *
        level`` for b/a).  ``level`` is a number or one per channel, an array
        of the block's shape without the time axis (``x.take(0, axis)``).

        The library objects are given back: the next block may be of either
        sample type, and of other channels when ``level`` is a number."""
        self._refuse_closed("tovIirFree")
        self._free()
        self._channels = None
        self._pending = None
        if level is not None:
            lv = np.asarray(level)
            if lv.dtype.kind not in "biufc":
                raise TypeError(f"reset: level must be numbers, got {lv.dtype}")
            self._steady_lines(np.zeros(1))  # a pole at z = 1 is refused now, not at the next block
            if lv.ndim:
                self._channels = lv.shape
            self._pending = ("level", lv)

    # ---- state -----------------------------------------------------------------
    def _start_state(self, dtype, channels, count):
        """Delay lines (channels, total order) for the pending start, or None."""
        if self._pending is None:
            return None
        what, values = self._pending
        if values.dtype.kind == "c" and dtype.kind != "c":
            raise TypeError("the filter's start state is complex: filter complex blocks, or reset() it")
        if what == "state":
            return values
        return self._steady_lines(per_channel(values, channels, "reset", "level"))

    def _steady_lines(self, u):
        lines = []
        for stage in self._stages:
            d, u = stage.steady(u)
            lines.append(d)
        return np.concatenate(lines, axis=1)

    def _delay_view(self, rec, stage):
        floats = stage.order * (2 if self._kind.kind == "c" else 1)
        raw = np.ctypeslib.as_array(rec.dlyState.dlyl, shape=(floats,))
        return raw.view(_C64) if self._kind.kind == "c" else raw

    def _read_state(self):
        wide = _wide(self._kind)
        out = np.zeros((len(self._records), self.order), dtype=wide)
        for c, row in enumerate(self._records):
            at = 0
            for rec, stage in zip(row, self._stages):
                if stage.order:
                    out[c, at:at + stage.order] = self._delay_view(rec, stage)
                at += stage.order
        return out

    def _write_state(self, lines):
        for c, row in enumerate(self._records):
            at = 0
            for rec, stage in zip(row, self._stages):
                if stage.order:
                    # The delay line is the library's buffer; it holds nothing
                    # but the state, so the state is set by writing it.
                    self._delay_view(rec, stage)[:] = lines[c, at:at + stage.order]
                at += stage.order

    def _state(self):
        """Delay lines (channels, total order), in double, or None."""
        if self._kind is not None:
            return self._read_state()
        if self._channels is None:
            return None
        count = int(np.prod(self._channels, dtype=np.int64))
        if self._pending is None:
            return np.zeros((count, self.order))
        what, values = self._pending
        if what == "state":
            return values
        return self._steady_lines(per_channel(values, self._channels, "reset", "level"))

    def _zi_axis(self):
        return time_axis(self._axis, len(self._channels) + 1, "zi")

    @property
    def zi(self):
        """The filter's state as scipy's ``zi`` (the ``zf`` of the blocks so far).

        From :meth:`from_ba` (or ``IirFilter(b, a)``): the ``zi`` of
        ``lfilter``, shaped like a block with ``order`` values on the time
        axis.  From :meth:`from_sos`: the ``zi`` of ``sosfilt``, shape
        ``(n_sections, ...)`` with 2 values on the time axis of the rest.
        float32 (complex64 for complex data), computed from the library's
        delay lines; None while the channels are not known yet.

        Setting it (any real or complex array of that shape; None for rest)
        makes the next block continue from that state; set before the first
        block, it also fixes the channels.  The library's cascade keeps each
        section in direct form II, whose states are those its input can
        produce: a state a section cannot hold (a first-order section's
        second entry, for one) is refused with ValueError.
        """
        lines = self._state()
        if lines is None:
            return None
        pieces, at = [], 0
        for stage in self._stages:
            z = stage.zi_from_state(lines[:, at:at + stage.order])
            at += stage.order
            pieces.append(z.reshape(z.shape[0], stage.sections, -1) if self._sos else z)
        ax = self._zi_axis()
        dtype = _C64 if np.iscomplexobj(lines) else _F32
        if self._sos:
            z = np.concatenate(pieces, axis=1)  # (channels, sections, 2)
            z = np.moveaxis(z.reshape(self._channels + z.shape[1:]), -2, 0)
            return np.ascontiguousarray(np.moveaxis(z, -1, 1 + ax), dtype=dtype)
        z = pieces[0].reshape(self._channels + (self.order,))
        return np.ascontiguousarray(np.moveaxis(z, -1, ax), dtype=dtype)

    @zi.setter
    def zi(self, zi):
        op = "zi"
        self._refuse_closed("tovsbIir")
        if zi is None:
            lines = None
        else:
            z = np.asarray(zi)
            if z.dtype.kind not in "biufc":
                raise TypeError(f"{op} must be numbers, got {z.dtype}")
            if self._kind is not None and z.dtype.kind == "c" and self._kind.kind != "c":
                raise TypeError(f"{op} is complex but the filter runs on float32 blocks (reset() it first)")
            z = z.astype(_wide(z.dtype), copy=False)
            lead = 1 if self._sos else 0
            if z.ndim < 1 + lead:
                raise ValueError(f"{op} must have at least {1 + lead} dimension(s), got shape {z.shape}")
            ndim = z.ndim - lead
            ax = time_axis(self._axis, ndim, op)
            per = 2 if self._sos else self.order
            channels = z.shape[lead:lead + ax] + z.shape[lead + ax + 1:]
            expected = ((self.n_sections,) if self._sos else ()) + channels[:ax] + (per,) + channels[ax:]
            if z.shape != expected or (self._channels is not None and channels != tuple(self._channels)):
                want = "(n_sections, ..., 2, ...)" if self._sos else f"a block's with {per} on the time axis"
                raise ValueError(f"{op} has shape {z.shape}; expected {want}"
                                 + (f" for channels {tuple(self._channels)}" if self._channels is not None else ""))
            count = int(np.prod(channels, dtype=np.int64))
            if self._sos:
                z = np.moveaxis(np.moveaxis(z, 1 + ax, -1), 0, -2).reshape(count, self.n_sections, 2)
            else:
                z = np.moveaxis(z, ax, -1).reshape(count, per)
            tol = 1e-6 * float(np.abs(z).max(initial=0.0))
            lines, at_sec = [], 0
            for stage in self._stages:
                part = z[:, at_sec:at_sec + stage.sections, :] if self._sos else z
                if self._sos and not stage.biquad:
                    part = part.reshape(count, 2)
                lines.append(stage.state_from_zi(part, tol))
                at_sec += stage.sections
            lines = np.concatenate(lines, axis=1)
            if self._kind is None:
                self._channels = channels
        if self._kind is not None:
            self._write_state(lines if lines is not None else np.zeros((len(self._records), self.order)))
        else:
            self._pending = None if lines is None else ("state", lines)

    # ---- filtering -------------------------------------------------------------
    def filter(self, block, out=None):
        """Filter the next block of the stream.

        ``block`` is any real or complex array-like with at least one
        dimension; ``axis`` (given when the filter was made) is its time
        axis.  Returns a new float32 (complex64) array of the block's shape,
        or ``out`` filled; ``out`` must have that dtype and shape, be
        C-contiguous, and may be ``block`` itself (filtering in place).
        """
        dtype = sample_dtype(block, "tovsbIir", "block")
        if self._kind is not None and self._kind.kind == "c":
            dtype = _C64  # a complex filter takes real blocks as complex ones
        complex_data = dtype.kind == "c"
        op = "tovcsbIir" if complex_data else "tovsbIir"
        self._refuse_closed(op)
        if self._kind is not None and dtype != self._kind:
            raise TypeError(f"{op}: this filter runs on float32 blocks; got complex data"
                            " (reset() it, or use another filter)")
        rows = Rows(block, self._axis, dtype, op, "block")
        if self._channels is not None and rows.channel_shape != self._channels:
            raise ValueError(f"{op}: block has channels of shape {rows.channel_shape} beside its time axis;"
                             f" this filter runs channels of shape {tuple(self._channels)}"
                             " (reset() it, or use another filter)")
        direct = None
        if out is not None:
            _checks.output(out, rows.shape(rows.length), dtype, op)
            rows.check_output(out, out.ctypes.data, op, in_place_ok=True)
            direct = rows.direct_output(out)
        y = direct if direct is not None else np.empty((rows.channels, rows.length), dtype)
        if rows.rows.size == 0:
            return out if out is not None else rows.block(y)
        if self._kind is None:
            self._open(dtype, rows.channel_shape)
        fn = _library.lib.tovcsbIir if complex_data else _library.lib.tovsbIir
        step = dtype.itemsize
        length = rows.length
        src, dst = rows.address, y.ctypes.data
        pieces = ((0, length),) if length <= _checks.CALL_LIMIT else tuple(_checks.chunks(length, _checks.CALL_LIMIT))
        for refs in self._refs:
            at = src
            for state in refs:
                for start, stop in pieces:
                    fn(state, at + start * step, dst + start * step, stop - start)
                at = dst  # the later stages run in place on the output
            src += length * step
            dst += length * step
        if out is None:
            return rows.block(y)
        if direct is None:
            np.copyto(out, rows.block(y))
        return out

    __call__ = filter

    # ---- what it holds -------------------------------------------------------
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
    def order(self):
        """Filter order (twice the number of sections for a cascade)."""
        return sum(stage.order for stage in self._stages)

    @property
    def n_sections(self):
        return sum(stage.sections for stage in self._stages) if self._sos else None

    @property
    def dtype(self):
        """float32 or complex64 once the first block has run, else None."""
        return self._kind

    @property
    def record(self):
        """The library's IirState record of the first channel's first stage
        (read it, do not change it)."""
        return self._first

    @property
    def records(self):
        """All IirState records: per channel, one per stage (a cascade whose
        sections all have b0 != 0 is one stage)."""
        return tuple(tuple(row) for row in self._records)

    @property
    def delay_line(self):
        """A copy of the library's delay lines as they are, stages one after
        another (float32, or complex64 for complex data): shape (order,) for
        one channel, channels + (order,) for more; None before the first
        block."""
        if self._kind is None:
            return None
        lines = self._read_state().astype(self._kind)
        return lines.reshape(tuple(self._channels) + (self.order,))

    def __repr__(self):
        form = f"{self.n_sections} sections" if self._sos else f"order {self.order}"
        return f"<velkor.IirFilter {form}, {self._kind.name if self._kind else 'not started'}>"
