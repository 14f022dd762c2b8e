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


_F32 = np.dtype(np.float32)
_C64 = np.dtype(np.complex64)


def _passes_as_is(x, dtype):
    # The library reads the caller's own buffer: no copy for an array that
    # already is what a C float (or float pair) pointer expects.
    return (isinstance(x, np.ndarray) and x.dtype == dtype
            and x.flags.c_contiguous and x.flags.aligned)


_LAYOUT = ("C_CONTIGUOUS", "ALIGNED", "ENSUREARRAY")


def _as_array(x, operation, name):
    arr = np.asarray(x)
    if arr.dtype.kind not in "biufc":
        raise TypeError(f"{operation}: {name} must be numbers, got {arr.dtype}")
    return arr


def real_signal(x, operation, name):
    """Real samples as the library reads them: float32, C-contiguous, aligned.

    Any real array-like (lists, integers, bools, float16/64 ...) is converted
    to float32, once; a float32 array that is C-contiguous and aligned is
    passed on as it is.  Complex data are refused rather than losing their
    imaginary parts silently.
    """
    if _passes_as_is(x, _F32):
        return x
    arr = _as_array(x, operation, name)
    if arr.dtype.kind == "c":
        raise TypeError(f"{operation}: {name} is complex ({arr.dtype}); this operation takes real samples"
                        " (pass .real, or use the complex form where there is one)")
    return np.require(arr, _F32, _LAYOUT)


def complex_signal(x, operation, name):
    """Complex samples as the library reads them: complex64 (float pairs),
    C-contiguous, aligned.  Any real or complex array-like is converted."""
    if _passes_as_is(x, _C64):
        return x
    return np.require(_as_array(x, operation, name), _C64, _LAYOUT)


def any_signal(x, operation, name):
    """Samples that may be real or complex: complex data become complex64,
    everything else float32."""
    if _passes_as_is(x, _F32) or _passes_as_is(x, _C64):
        return x
    arr = _as_array(x, operation, name)
    return np.require(arr, _C64 if arr.dtype.kind == "c" else _F32, _LAYOUT)


def first_sign_bit(flat):
    """Index of the first element of a C-contiguous 1-D float32 array whose
    sign bit is set (negative numbers, -0.0, NaNs with the sign bit), or -1.

    The sign bit is the top bit of the 32-bit pattern, so it is set exactly
    where the pattern read as an int32 is negative: one integer minimum,
    a single vectorised read of the array, answers for the whole of it.
    Only an array that is refused pays for finding where.
    """
    if flat.size == 0:
        return -1
    bits = flat.view(np.int32)
    if np.minimum.reduce(bits) >= 0:
        return -1
    return int(np.argmax(bits < 0))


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
