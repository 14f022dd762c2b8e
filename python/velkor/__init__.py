"""velkor: single-precision signal processing for numpy arrays.

A ctypes binding of libvelkor.  Every argument is checked here before the
library sees it, because the library ends the process on a failed check:
a bad argument raises :class:`ArgumentError` (a ``ValueError``) worded as
the library words it, or a ``TypeError`` for data of the wrong kind.

Samples may be any real or complex array-like: they are converted once to
float32 (complex64 for complex data), the library's two sample types, and
results have those dtypes; a C-contiguous float32 (complex64) array is read
where it is, without a copy.  Functions of real samples refuse complex data
rather than dropping its imaginary part.

Families:

* FFT: :func:`rfft`, :func:`irfft` (real <-> complex64, power-of-two
  lengths, ``n`` and ``axis`` as in numpy);
* IIR: :class:`IirFilter` (``IirFilter(b, a)``, ``from_sos``), streaming,
  real or complex data, any number of channels, state as scipy's ``zi``;
* FIR: :class:`FirFilter`, streaming, single-rate or multi-rate, channels;
* resampling without filtering: :func:`upsample`, :func:`downsample`;
* vector functions: :func:`scale`, :func:`absolute`, :func:`sqrt`,
  :func:`threshold`, :func:`log`, :func:`cart_to_polar`,
  :func:`polar_to_cart`;
* the C interface itself: :mod:`velkor.lowlevel`.

Threads: FFT calls may run on any number of threads at once (ctypes lets
go of the GIL during a call; the library's table cache is safe to share).
Filters may run on different threads, each filter on one thread at a time.
"""

from . import lowlevel
from ._checks import ArgumentError
from ._fft import irfft, release as release_fft_tables, rfft
from ._fir import FirFilter
from ._iir import IirFilter
from ._library import library_path
from ._resample import downsample, downsampled_length, upsample
from ._vector import CLIP_ABOVE, CLIP_BELOW, absolute, cart_to_polar, log, polar_to_cart, scale, sqrt, threshold
from ._vector import abs  # noqa: A004 - numpy's spelling of absolute

__version__ = "1.0.0"

__all__ = [
    "ArgumentError", "library_path", "lowlevel",
    "rfft", "irfft", "release_fft_tables",
    "IirFilter", "FirFilter",
    "upsample", "downsample", "downsampled_length",
    "scale", "absolute", "sqrt", "threshold", "log", "cart_to_polar", "polar_to_cart",
    "CLIP_BELOW", "CLIP_ABOVE",
]

# Names a numpy user may reach for that velkor does not have, with where to go.
_MISSING = {
    "fft": "velkor has no complex FFT; velkor.rfft and velkor.irfft transform real signals",
    "ifft": "velkor has no complex FFT; velkor.irfft gives real signals back from rfft spectra",
}


def __getattr__(name):
    if name in _MISSING:
        raise AttributeError(f"module 'velkor' has no attribute {name!r}: {_MISSING[name]}")
    raise AttributeError(f"module 'velkor' has no attribute {name!r}")
