"""Argument checks made in Python before any call reaches the library.

The library answers a failed check by ending the process, so every condition
it would report is tested here first and raised as an exception carrying the
library's own operation name and context text.
"""

import numpy as np

INT32_MAX = 2**31 - 1
# The most elements one library call is given; longer arrays are worked
# through in pieces of at most this many (tests lower it to see the seams).
CALL_LIMIT = INT32_MAX


class ArgumentError(ValueError):
    """An argument the library would refuse.

    ``operation`` is the library operation that would report it and
    ``context`` its context text, exactly as the library words it; the
    message is ``"<operation>: <context>"``, followed by a hint when one helps.
    """

    def __init__(self, operation, context, hint=None):
        self.operation = operation
        self.context = context
        self.hint = hint
        text = f"{operation}: {context}"
        if hint:
            text += f" ({hint})"
        super().__init__(text)


def int32(value, operation, name):
    """An integer argument that must travel as a signed 32-bit value.

    ctypes would wrap a wider value silently, so a value outside the range is
    refused instead of turning into a different, valid-looking count.
    """
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{operation}: {name} must be an integer, got {type(value).__name__}")
    value = int(value)
    if not -2**31 <= value <= INT32_MAX:
        raise ValueError(f"{operation}: {name}={value} does not fit in a signed 32-bit integer")
    return value


def signal(x, dtype, operation, name):
    """An input array of samples, as the library will read it.

    ndarrays must already have the dtype (float32 or complex64): a silent
    conversion would hide a loss of precision or a real/complex mix-up.  Other
    sequences are converted.  A C-contiguous, element-aligned array is passed
    on as it is (no copy); any other is copied once into such an array.
    """
    if isinstance(x, np.ndarray):
        if x.dtype == dtype:
            flags = x.flags
            if flags.c_contiguous and flags.aligned:
                return x
        dtype = np.dtype(dtype)
        if x.dtype != dtype:
            raise TypeError(f"{operation}: {name} must be {dtype.name}, got {x.dtype}"
                            f" (convert with .astype(np.{dtype.name}))")
    else:
        x = np.asarray(x, dtype=np.dtype(dtype))
    return np.require(x, dtype, ("C_CONTIGUOUS", "ALIGNED"))


def coefficients(values, operation, name):
    """Filter coefficients: any real numbers, converted to float32.

    Coefficients are design parameters (usually float64 from a design
    routine); the library keeps them in single precision, so the conversion
    happens here, once, and every later check looks at the float32 values.
    """
    arr = np.asarray(values)
    if np.iscomplexobj(arr):
        raise TypeError(f"{operation}: {name} must be real, got {arr.dtype}")
    if arr.dtype.kind not in "fiub":
        raise TypeError(f"{operation}: {name} must be real numbers, got {arr.dtype}")
    return np.ascontiguousarray(arr, dtype=np.float32)


def output(out, shape, dtype, operation, name="out"):
    """A caller's output array: exact dtype and shape, writable in place."""
    dtype = np.dtype(dtype)
    if not isinstance(out, np.ndarray):
        raise TypeError(f"{operation}: {name} must be a numpy array, got {type(out).__name__}")
    if out.dtype != dtype:
        raise TypeError(f"{operation}: {name} must be {dtype.name}, got {out.dtype}")
    if out.shape != tuple(shape):
        raise ValueError(f"{operation}: {name} has shape {out.shape}, expected {tuple(shape)}")
    if not (out.flags.c_contiguous and out.flags.aligned):
        raise ValueError(f"{operation}: {name} must be C-contiguous and {dtype.alignment}-byte aligned")
    if not out.flags.writeable:
        raise ValueError(f"{operation}: {name} is read-only")
    return out


def byte_range(a):
    lo, hi = np.byte_bounds(a)
    return lo, hi


def overlaps(a, b):
    """True when the memory of the two (contiguous) arrays intersects."""
    if a.size == 0 or b.size == 0:
        return False
    alo, ahi = byte_range(a)
    blo, bhi = byte_range(b)
    return alo < bhi and blo < ahi


def same_start(a, b):
    return a.ctypes.data == b.ctypes.data


def check_alias(src, dst, operation, in_place_ok, src_name="input", dst_name="out"):
    """The aliasing rules of the header: an output either starts where the
    input starts (where in place is allowed) or does not touch it at all."""
    if not overlaps(src, dst):
        return
    if in_place_ok and same_start(src, dst):
        return
    rule = "may be the input itself but must not partly overlap it" if in_place_ok else "must not overlap"
    raise ValueError(f"{operation}: {dst_name} {rule} {src_name}")


def power_of_two_order(n, operation, what):
    """The order of a transform of n points; n must be 2**order, order 0..31."""
    if n <= 0 or n & (n - 1):
        raise ValueError(f"{operation}: {what} {n} is not a power of two"
                         " (the transforms take 2**order points, order 0..31)")
    order = n.bit_length() - 1
    if order > 31:
        raise ArgumentError(operation, "order>31", f"{what} {n} is 2**{order}")
    return order


def chunks(total, limit):
    """Split a count into pieces a 32-bit length can carry."""
    start = 0
    while start < total:
        stop = min(total, start + limit)
        yield start, stop
        start = stop
