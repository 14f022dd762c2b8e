import ctypes
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import velkor
from velkor import lowlevel as ll

P = ctypes.sizeof(ctypes.c_void_p)
# Offsets of the header's fields: 4-byte pointers give the documented 32-bit
# layouts, 8-byte pointers widen them and pad a 4-byte field before one.
LAYOUT = {
    4: {"IirTapState": (16, dict(order=0, taps=4, iirType=8, layout=12)),
        "IirDlyState": (4, dict(dlyl=0)),
        "IirState": (28, dict(tapState=0, reserved=16, dlyState=20, mark=24)),
        "FirTapState": (36, dict(taps=0, tapsLen=4, upFactor=8, upPhase=12, downFactor=16, downPhase=20,
                                 multiRate=24, filterMode=28, reserved=32)),
        "FirDlyState": (12, dict(dlyl=0, dlylLen=4, filterMode=8))},
    8: {"IirTapState": (24, dict(order=0, taps=8, iirType=16, layout=20)),
        "IirDlyState": (8, dict(dlyl=0)),
        "IirState": (48, dict(tapState=0, reserved=24, dlyState=32, mark=40)),
        "FirTapState": (40, dict(taps=0, tapsLen=8, upFactor=12, upPhase=16, downFactor=20, downPhase=24,
                                 multiRate=28, filterMode=32, reserved=36)),
        "FirDlyState": (16, dict(dlyl=0, dlylLen=8, filterMode=12))},
}


@pytest.mark.parametrize("name", sorted(LAYOUT[8]))
def test_record_layouts(name):
    size, offsets = LAYOUT[P][name]
    cls = getattr(ll, name)
    assert ctypes.sizeof(cls) == size
    assert {f: getattr(cls, f).offset for f in offsets} == offsets


def test_library_writes_the_fields_where_python_reads_them():
    # If the layouts disagreed, these values would land in other fields.
    st = ll.IirState()
    st.reserved = 0x5A5A5A5A
    ll.tovsIirInitBq(1, np.float32([1, 2, 1, 2, 0.5, 0.25] * 3), 3, st)
    assert (st.tapState.order, st.tapState.iirType, st.tapState.layout, st.mark) == (6, 1, ll.IIR_BQ_TABLES, 31725)
    assert st.reserved == 0x5A5A5A5A and bool(st.tapState.taps) and bool(st.dlyState.dlyl)
    ll.tovIirFree(st)
    assert st.mark == 0
    ts, ds = ll.FirTapState(), ll.FirDlyState()
    ctypes.memset(ctypes.byref(ts), 0x7F, ctypes.sizeof(ts))
    taps = np.ones(7, np.float32)
    ll.tovsFirlInit(taps, 7, ts)
    assert (ts.tapsLen, ts.upFactor, ts.upPhase, ts.downFactor, ts.downPhase, ts.multiRate, ts.filterMode,
            ts.reserved) == (7, 1, 0, 1, 0, 0, 1, 0)
    assert ctypes.cast(ts.taps, ctypes.c_void_p).value == taps.ctypes.data
    ts.multiRate, ts.upFactor = 1, 3
    ll.tovsFirlInitDlyl(ts, np.zeros(3, np.float32), ds)
    assert (ds.dlylLen, ds.filterMode) == (3, 0)


def test_low_level_iir_normalises_the_callers_array():
    taps = np.float32([1, 2, 1, 2, 0.5, 0.25])
    ts, ds, d = ll.IirTapState(), ll.IirDlyState(), np.zeros(2, np.float32)
    ll.tovsIirlInitBq(0, taps, 1, ts)
    assert taps[:5].tolist() == [0.5, 0.25, 0.125, 2, 1]
    ll.tovsIirlInitDlyl(ts, d, ds)
    out = np.zeros(3, np.float32)
    ll.tovsbIirl(ts, ds, np.float32([1, 0, 0]), out, 3)
    assert out.tolist() == [0.5, 0.875, 0.21875]
    assert d.tolist() == [-0.03125, -0.125]


def test_low_level_copy_form_hands_back_the_buffer():
    coeffs = np.float32([1, 0, 2, -1])
    ptr = ctypes.cast(coeffs.ctypes.data, ctypes.POINTER(ctypes.c_float))
    ts = ll.IirTapState()
    ll.tovsIirlInit(ll.IIR_TYPE_LIBRARY_COPY, ptr, 1, ts)
    assert ctypes.cast(ptr, ctypes.c_void_p).value == ctypes.cast(ts.taps, ctypes.c_void_p).value
    assert ctypes.cast(ptr, ctypes.c_void_p).value != coeffs.ctypes.data
    assert coeffs.tolist() == [1, 0, 2, -1] and ts.layout == ll.IIR_ARB_TABLES


def test_short_arrays_are_refused_before_the_call():
    with pytest.raises(ValueError, match="needs 10"):
        ll.tovsRealFft(np.zeros(8, np.float32), 3, ll.FFT_FORWARD)
    st = ll.IirState()
    ll.tovsIirInit(0, np.float32([1, 0, 1, -0.5]), 1, st)
    with pytest.raises(ValueError, match="needs 8"):
        ll.tovcsbIir(st, np.zeros(6, np.float32), np.zeros(4, np.complex64), 4)
    with pytest.raises(ValueError, match="set up for real data"):
        ll.tovcsbIir(st, np.zeros(4, np.complex64), np.zeros(4, np.complex64), 4)
    ll.tovIirFree(st)
    with pytest.raises(ValueError, match="needs 12"):
        ll.tovsUpSample(np.zeros(3, np.float32), 3, np.zeros(11, np.float32),
                        ctypes.c_int32(), 4, ctypes.c_int32(0))
    with pytest.raises(ValueError, match="signed 32-bit"):
        ll.tovsbAbs1(np.zeros(3, np.float32), 2**32 + 1)


def _load_in_child(env):
    code = "import velkor; print(velkor.library_path)"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                          cwd=os.path.dirname(os.path.abspath(__file__)))


def test_environment_setting_names_the_library(tmp_path):
    copy = tmp_path / "libvelkor-copy.so"
    shutil.copyfile(velkor.library_path, copy)
    r = _load_in_child(dict(os.environ, VELKOR_LIBRARY=str(copy)))
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == str(copy)
    r = _load_in_child(dict(os.environ, VELKOR_LIBRARY=str(tmp_path / "missing.so")))
    assert r.returncode != 0 and "VELKOR_LIBRARY" in r.stderr and "missing.so" in r.stderr


def test_installed_package_carries_its_library():
    packaged = os.path.join(os.path.dirname(velkor.__file__), "libvelkor.so")
    if not os.path.exists(packaged):
        pytest.skip("running from the source tree, not an installed package")
    env = {k: v for k, v in os.environ.items() if k != "VELKOR_LIBRARY"}
    r = _load_in_child(env)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == packaged


def test_ffts_from_several_threads_agree(rng):
    # Transforms and releases on six threads at once, without a lock of the
    # package's: the library's table cache is safe to share.
    from concurrent.futures import ThreadPoolExecutor
    signals = [rng.standard_normal(1 << k).astype(np.float32) for k in (6, 9, 12, 7, 10, 13) * 4]
    expected = [velkor.rfft(s) for s in signals]

    def work(i):
        velkor.release_fft_tables(signals[i].size)
        return velkor.rfft(signals[i])

    with ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(work, range(len(signals))))
    for got, want in zip(results, expected):
        assert np.array_equal(got, want)


def test_operations_are_the_librarys_export_list():
    # The package's prototypes name exactly the operations of the one export
    # list the library is built from (present in a source tree).
    listed = os.path.join(os.path.dirname(__file__), "..", "..", "cmake", "exports.txt")
    if not os.path.exists(listed):
        pytest.skip("not run from the source tree: no cmake/exports.txt beside the package")
    with open(listed) as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    from velkor import _library
    assert list(_library.OPERATIONS) == names


def test_no_public_name_is_a_module_where_a_function_is_expected():
    # numpy users reach for velkor.fft(x); it must not be a module of that name.
    with pytest.raises(AttributeError, match="rfft"):
        velkor.fft
    for name in ("iir", "fir", "vector", "resample", "ifft"):
        assert not hasattr(velkor, name), name
    public = [getattr(velkor, name) for name in velkor.__all__]
    assert [m for m in public if type(m) is type(velkor)] == [velkor.lowlevel]
    assert callable(velkor.rfft) and callable(velkor.IirFilter)
