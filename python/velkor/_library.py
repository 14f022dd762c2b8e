"""Locating and loading libvelkor, its 27 prototypes and its five records.

This module needs nothing but ctypes, so that a process can load the library
and call it raw without importing numpy (the failure tests do exactly that).

Where the library comes from, first match wins:

1. the environment variable ``VELKOR_LIBRARY``: a path to the shared library;
   when it is set it is the only candidate, and a bad path is an error rather
   than a silent fall-back to another copy;
2. the copy installed inside this package (``velkor/libvelkor.so``);
3. the build tree the package sources sit in (``build/release``), so that the
   sources can be tried without installing them.
"""

import ctypes
import os

ENV_LIBRARY = "VELKOR_LIBRARY"

_here = os.path.dirname(os.path.abspath(__file__))
_PACKAGE_NAMES = ("libvelkor.so", "libvelkor.so.1", "libvelkor.dylib", "velkor.dll")


def _candidates():
    explicit = os.environ.get(ENV_LIBRARY)
    if explicit:
        return [explicit], True
    found = [os.path.join(_here, name) for name in _PACKAGE_NAMES]
    repo = os.path.dirname(os.path.dirname(_here))
    found.append(os.path.join(repo, "build", "release", "libvelkor.so.1"))
    return found, False


def _load():
    paths, explicit = _candidates()
    if explicit:
        path = paths[0]
        if not os.path.exists(path):
            raise ImportError(f"velkor: {ENV_LIBRARY}={path!r} does not exist")
        return ctypes.CDLL(path), os.path.abspath(path)
    for path in paths:
        if os.path.exists(path):
            return ctypes.CDLL(path), path
    raise ImportError(
        "velkor: libvelkor not found; looked for " + ", ".join(paths)
        + f". Install the package with the built library, or set {ENV_LIBRARY}.")


lib, library_path = _load()

# ---- the records --------------------------------------------------------
# Field order and widths as in include/velkor/velkor.h.  ctypes lays them out
# with the platform C ABI's natural alignment, which is what the compiler
# does for the header: 4-byte pointers give the exact 32-bit layouts, 8-byte
# pointers insert 4 bytes of padding after a 4-byte field that precedes one.

_i32 = ctypes.c_int32
_fp = ctypes.POINTER(ctypes.c_float)


class IirTapState(ctypes.Structure):
    _fields_ = [("order", _i32), ("taps", _fp), ("iirType", _i32), ("layout", _i32)]


class IirDlyState(ctypes.Structure):
    _fields_ = [("dlyl", _fp)]


class IirState(ctypes.Structure):
    _fields_ = [("tapState", IirTapState), ("reserved", _i32), ("dlyState", IirDlyState), ("mark", _i32)]


class FirTapState(ctypes.Structure):
    _fields_ = [("taps", _fp), ("tapsLen", _i32), ("upFactor", _i32), ("upPhase", _i32),
                ("downFactor", _i32), ("downPhase", _i32), ("multiRate", _i32),
                ("filterMode", _i32), ("reserved", _i32)]


class FirDlyState(ctypes.Structure):
    _fields_ = [("dlyl", _fp), ("dlylLen", _i32), ("filterMode", _i32)]


# The sizes the header documents (README, "Records"): a mismatch means these
# definitions and the library disagree, and no call could be trusted.
RECORD_SIZES = {
    4: {"IirTapState": 16, "IirDlyState": 4, "IirState": 28, "FirTapState": 36, "FirDlyState": 12},
    8: {"IirTapState": 24, "IirDlyState": 8, "IirState": 48, "FirTapState": 40, "FirDlyState": 16},
}
_pointer_size = ctypes.sizeof(ctypes.c_void_p)
if _pointer_size in RECORD_SIZES:
    for _name, _size in RECORD_SIZES[_pointer_size].items():
        _got = ctypes.sizeof(globals()[_name])
        assert _got == _size, f"{_name} is {_got} bytes, the header says {_size}"

# ---- constants of the header ----------------------------------------------
FFT_FORWARD = 1
FFT_INVERSE = 2
FFT_TABLES_ONLY = 4
FFT_RELEASE = 8
FFT_UNSCALED = 16
IIR_TYPE_IN_PLACE = 0
IIR_TYPE_IN_PLACE_ALT = 1
IIR_TYPE_LIBRARY_COPY = 2
IIR_ARB_PLAIN = 0
IIR_ARB_TABLES = 1
IIR_BQ_PLAIN = 2
IIR_BQ_TABLES = 3
IIR_INIT_MARK = 31725
CLIP_BELOW = 0
CLIP_ABOVE = 1

# ---- the 27 prototypes ------------------------------------------------------
# Float arrays go over as c_void_p (an address, or None for null), so that a
# numpy buffer's address is passed as it is, without a ctypes array object.
_vp = ctypes.c_void_p
_f32 = ctypes.c_float
_pi32 = ctypes.POINTER(_i32)
_PROTOTYPES = {
    "tovsRealFft": (_vp, _i32, _i32),
    "tovsCcsFft": (_vp, _i32, _i32),
    "tovsIirlInit": (_i32, _vp, _i32, ctypes.POINTER(IirTapState)),
    "tovsIirlInitBq": (_i32, _vp, _i32, ctypes.POINTER(IirTapState)),
    "tovsIirlInitDlyl": (ctypes.POINTER(IirTapState), _vp, ctypes.POINTER(IirDlyState)),
    "tovsbIirl": (ctypes.POINTER(IirTapState), ctypes.POINTER(IirDlyState), _vp, _vp, _i32),
    "tovsIirInit": (_i32, _vp, _i32, ctypes.POINTER(IirState)),
    "tovsIirInitBq": (_i32, _vp, _i32, ctypes.POINTER(IirState)),
    "tovsbIir": (ctypes.POINTER(IirState), _vp, _vp, _i32),
    "tovIirFree": (ctypes.POINTER(IirState),),
    "tovcsIirInit": (_i32, _vp, _i32, ctypes.POINTER(IirState)),
    "tovcsIirInitBq": (_i32, _vp, _i32, ctypes.POINTER(IirState)),
    "tovcsbIir": (ctypes.POINTER(IirState), _vp, _vp, _i32),
    "tovsFirlInit": (_vp, _i32, ctypes.POINTER(FirTapState)),
    "tovsFirlSetTaps": (_vp, ctypes.POINTER(FirTapState)),
    "tovsFirlInitDlyl": (ctypes.POINTER(FirTapState), _vp, ctypes.POINTER(FirDlyState)),
    "tovsFirlSetDlyl": (ctypes.POINTER(FirTapState), _vp, ctypes.POINTER(FirDlyState)),
    "tovsbFirl": (ctypes.POINTER(FirTapState), ctypes.POINTER(FirDlyState), _vp, _vp, _i32),
    "tovsUpSample": (_vp, _i32, _vp, _pi32, _i32, _pi32),
    "tovsDownSample": (_vp, _i32, _vp, _pi32, _i32, _pi32),
    "tovsbMpy1": (_f32, _vp, _i32),
    "tovsbAbs1": (_vp, _i32),
    "tovsbSqrt1": (_vp, _i32),
    "tovsbThresh1": (_vp, _i32, _f32, _i32),
    "tovsbLn2": (_vp, _vp, _i32),
    "tovcbCartToPolar": (_vp, _vp, _vp, _i32),
    "tovcbPolarToCart": (_vp, _vp, _vp, _i32),
}
OPERATIONS = tuple(_PROTOTYPES)

for _name, _args in _PROTOTYPES.items():
    _fn = getattr(lib, _name)
    _fn.argtypes = _args
    _fn.restype = None
