"""Blocks of several channels: the time axis and the rows the library sees.

A filter runs along one axis of its blocks (``axis``); every position on the
other axes is a channel with its own filter state.  The library filters one
contiguous run of samples per call, so a block is looked at as rows: one row
per channel, the time axis last.  A C-contiguous block filtered along its
last axis already is such rows and is read in place; any other block is
copied once into them.
"""

import math

import numpy as np

_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)
_LAYOUT = ("C_CONTIGUOUS", "ALIGNED", "ENSUREARRAY")


def check_axis(axis, operation):
    """A filter's ``axis`` argument, checked once when the filter is made."""
    if isinstance(axis, (bool, np.bool_)) or not isinstance(axis, (int, np.integer)):
        raise TypeError(f"{operation}: axis must be an integer, got {type(axis).__name__}")
    return int(axis)


def time_axis(axis, ndim, operation):
    """``axis`` as an index into ``ndim`` axes (negative counts from the end)."""
    if not -ndim <= axis < ndim:
        raise ValueError(f"{operation}: axis {axis} is out of range for a {ndim}-D block")
    return axis % ndim


def sample_dtype(block, operation, name):
    """float32 for real samples, complex64 for complex ones (the library's
    two sample types); anything but numbers is refused."""
    kind = block.dtype.kind if isinstance(block, np.ndarray) else np.asarray(block).dtype.kind
    if kind not in "biufc":
        raise TypeError(f"{operation}: {name} must be numbers, got {np.asarray(block).dtype}")
    return _C64 if kind == "c" else _F32


class Rows:
    """A block seen as one row per channel along its time axis.

    ``rows`` is a C-contiguous (channels, length) array of ``dtype``, the
    block itself where it already has that form (no copy), else one copy;
    ``address`` is where its data start.  ``channel_shape`` is the block's
    shape without the time axis.
    """

    def __init__(self, block, axis, dtype, operation, name):
        arr = block if isinstance(block, np.ndarray) else np.asarray(block)
        ndim = arr.ndim
        if ndim == 0:
            raise ValueError(f"{operation}: {name} must have at least one dimension (the time axis)")
        self.ndim = ndim
        self.axis = time_axis(axis, ndim, operation)
        if self.axis != ndim - 1:
            arr = np.moveaxis(arr, self.axis, -1)
        if not (arr.dtype == dtype and arr.flags.c_contiguous and arr.flags.aligned):
            arr = np.require(arr, dtype, _LAYOUT)
        self.channel_shape = arr.shape[:-1]
        self.length = arr.shape[-1]
        self.channels = math.prod(self.channel_shape)
        self.rows = arr.reshape(self.channels, self.length)
        self.address = self.rows.ctypes.data

    def shape(self, length):
        """The shape of a block of these channels with ``length`` samples."""
        shape = list(self.channel_shape)
        shape.insert(self.axis, length)
        return tuple(shape)

    def block(self, rows):
        """Rows (channels, length) back in the block's arrangement (a view)."""
        out = rows.reshape(self.channel_shape + (rows.shape[-1],))
        return out if self.axis == self.ndim - 1 else np.moveaxis(out, -1, self.axis)

    def direct_output(self, out):
        """Rows of ``out`` the library may write into directly, or None when
        its time axis is not the last (then the result is copied into it)."""
        if self.axis != self.ndim - 1:
            return None
        return out.reshape(self.channels, out.shape[-1])

    def check_output(self, out, address, operation, in_place_ok):
        """The header's aliasing rule for the C-contiguous ``out`` at
        ``address``: it starts where the rows start (where in place is
        allowed) or does not touch them."""
        lo, hi = self.address, self.address + self.rows.nbytes
        if not (self.rows.nbytes and out.nbytes and address < hi and lo < address + out.nbytes):
            return
        if in_place_ok and address == lo:
            return
        rule = "may be the input itself but must not partly overlap it" if in_place_ok else "must not overlap"
        raise ValueError(f"{operation}: out {rule} block")


def per_channel(values, channel_shape, operation, name):
    """A number, or one per channel, as a (channels,) array in double
    (complex double for complex values)."""
    arr = np.asarray(values)
    wide = np.complex128 if arr.dtype.kind == "c" else np.float64
    try:
        arr = np.broadcast_to(arr, channel_shape)
    except ValueError:
        raise ValueError(f"{operation}: {name} has shape {arr.shape}, the channels have shape {channel_shape}") from None
    return arr.astype(wide).reshape(-1)
