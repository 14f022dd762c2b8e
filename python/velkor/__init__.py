"""velkor: single-precision signal processing for numpy arrays.

A ctypes binding of libvelkor.  Every argument is checked here before the
library sees it, because the library ends the process on a failed check:
a bad argument raises :class:`ArgumentError` (a ``ValueError``) worded as
the library words it, or a ``TypeError`` for a wrong dtype.

Families:

* FFT: :func:`rfft`, :func:`irfft` (float32 <-> complex64, power-of-two
  lengths);
* IIR: :class:`IirFilter` (``from_ba``, ``from_sos``), streaming, real or
  complex data;
* FIR: :class:`FirFilter`, streaming, single-rate or multi-rate;
* resampling: :func:`upsample`, :func:`downsample`;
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
from ._library import library_path
from .fft import irfft, release as release_fft_tables, rfft
from .fir import FirFilter
from .iir import IirFilter
from .resample import downsample, downsampled_length, upsample
from .vector import CLIP_ABOVE, CLIP_BELOW, absolute, cart_to_polar, log, polar_to_cart, scale, sqrt, threshold
from .vector import abs  # noqa: A004 - numpy's spelling of absolute

__version__ = "1.0.0"

__all__ = [
    "ArgumentError", "library_path", "lowlevel",
    "rfft", "irfft", "release_fft_tables",
    "IirFilter", "FirFilter",
    "upsample", "downsample", "downsampled_length",
    "scale", "absolute", "sqrt", "threshold", "log", "cart_to_polar", "polar_to_cart",
    "CLIP_BELOW", "CLIP_ABOVE",
]
