import numpy as np
import pytest
from conftest import misaligned

import velkor

F32 = np.float32


def ulps(a, b):
    """Distance in units in the last place between float32 arrays."""
    ia = a.astype(F32).view(np.int32).astype(np.int64)
    ib = b.astype(F32).view(np.int32).astype(np.int64)
    ia = np.where(ia < 0, -(2**31) - ia, ia)
    ib = np.where(ib < 0, -(2**31) - ib, ib)
    return np.abs(ia - ib)


def positive(rng, n):
    return np.exp(rng.uniform(-30, 30, n)).astype(F32)


def signed(rng, n):
    return (rng.standard_normal(n) * 10.0 ** rng.uniform(-5, 5, n)).astype(F32)


# function, input generator, reference (in double, rounded once), ulp budget
TABLE = [
    ("scale", lambda x: velkor.scale(x, 1.7), signed, lambda x: x * F32(1.7), 0),
    ("absolute", velkor.absolute, signed, np.abs, 0),
    ("threshold-below", lambda x: velkor.threshold(x, 0.25), signed, lambda x: np.maximum(x, F32(0.25)), 0),
    ("threshold-above", lambda x: velkor.threshold(x, 0.25, "above"), signed, lambda x: np.minimum(x, F32(0.25)), 0),
    ("sqrt", velkor.sqrt, positive, lambda x: np.sqrt(x.astype(np.float64)), 2),
    ("log", velkor.log, positive, lambda x: np.log(x.astype(np.float64)), 4),
]


@pytest.mark.parametrize("name, fn, make, ref, budget", TABLE, ids=[t[0] for t in TABLE])
@pytest.mark.parametrize("n", [1, 3, 4, 5, 17, 1000])
def test_elementwise_against_numpy(rng, name, fn, make, ref, budget, n):
    x = make(rng, n)
    keep = x.copy()
    y = fn(x)
    assert y.dtype == F32 and y.shape == x.shape
    assert np.array_equal(x, keep), "the input was changed"
    assert ulps(y, ref(x)).max() <= budget
    # Misaligned arrays take other peeling paths and give the same bits.
    assert np.array_equal(fn(misaligned(x)), y)


def test_special_values():
    assert velkor.threshold(F32([-1, 2, np.nan]), 0.0).tolist() == [0, 2, 0]
    assert velkor.threshold(F32([-1, 2, np.nan]), 0.0, "above").tolist() == [-1, 0, 0]
    assert velkor.threshold(F32([-1, 2]), 0.0, 7).tolist() == [-1, 0]
    logs = velkor.log(F32([0.0, -1.0, 1.0, 1.0, 2.0]))
    assert logs[0] == -np.inf and np.isnan(logs[1]) and logs[2] == 0 and logs[3] == 0
    neg = np.array([0x80000000, 0xFFC01234], np.uint32).view(F32)
    assert velkor.absolute(neg).view(np.uint32).tolist() == [0, 0x7FC01234]
    assert velkor.sqrt(F32([4, 9, 0, 16])).tolist() == [2, 3, 0, 4]
    # A NaN without the sign bit is not refused and becomes +0.0 (numpy keeps NaN).
    pos_nan = np.array([0x7FC00000, 0x7F800001], np.uint32).view(F32)
    assert velkor.sqrt(F32([np.nan, 4])).tolist() == [0, 2]
    assert velkor.sqrt(pos_nan).view(np.uint32).tolist() == [0, 0]
    assert velkor.sqrt(F32([np.inf])).tolist() == [np.inf]


def test_sqrt_refuses_any_sign_bit_before_writing():
    neg_nan = np.array([0xFFC00001], np.uint32).view(F32)[0]
    for bad in (-1.0, -0.0, -np.inf, -1e-45, neg_nan):
        x = F32([4.0, 9.0, bad, 16.0])
        out = np.full(4, 7.0, F32)
        with pytest.raises(velkor.ArgumentError, match=r"x\[2\]") as info:
            velkor.sqrt(x, out=out)
        assert info.value.context == "Element of input vector is negative"
        assert out.tolist() == [7.0] * 4
        with pytest.raises(velkor.ArgumentError, match=r"x\[2\]"):
            velkor.sqrt(x, out=x)
        assert x[:2].tolist() == [4.0, 9.0]


@pytest.mark.parametrize("where", [0, 1, 4095, 4096, 99_999])
def test_sqrt_finds_the_first_sign_bit_anywhere_in_a_long_array(rng, where):
    x = positive(rng, 100_000).reshape(100, 1000)
    flat = x.reshape(-1)
    if where + 7 < flat.size:
        flat[where + 7] = -5.0  # a later one is not the one reported
    flat[where] = -0.0
    i = np.unravel_index(where, x.shape)
    with pytest.raises(velkor.ArgumentError, match=rf"x\[{i[0]}, {i[1]}\] is -0.0"):
        velkor.sqrt(x)


def test_inputs_are_converted_once(rng):
    x = positive(rng, 50).astype(np.float64)
    for fn in (velkor.sqrt, velkor.log, velkor.absolute, lambda v: velkor.scale(v, 3.0),
               lambda v: velkor.threshold(v, 1.0)):
        assert np.array_equal(fn(x), fn(x.astype(F32)))
        assert np.array_equal(fn(x.tolist()), fn(x.astype(F32)))
    assert velkor.sqrt(np.array([4, 9], np.int64)).tolist() == [2, 3]
    z = (x + 1j * x[::-1])
    mag, phase = velkor.cart_to_polar(z)
    ref = velkor.cart_to_polar(z.astype(np.complex64))
    assert np.array_equal(mag, ref[0]) and np.array_equal(phase, ref[1])
    assert velkor.cart_to_polar([3.0, -2.0])[0].tolist() == [3.0, 2.0]
    assert np.array_equal(velkor.polar_to_cart(x, x), velkor.polar_to_cart(x.astype(F32), x.astype(F32)))


def test_cart_to_polar_and_back(rng):
    z = (rng.standard_normal(1001) + 1j * rng.standard_normal(1001)).astype(np.complex64)
    mag, phase = velkor.cart_to_polar(z)
    assert mag.dtype == F32 and phase.dtype == F32
    assert ulps(mag, np.abs(z.astype(np.complex128))).max() <= 1
    assert ulps(phase, np.angle(z.astype(np.complex128))).max() <= 1
    back = velkor.polar_to_cart(mag, phase)
    assert back.dtype == np.complex64
    assert np.max(np.abs(back - z) / np.abs(z)) < 1e-6
    edge_mag, edge_phase = velkor.cart_to_polar(np.complex64([3 + 4j, -2, complex(-2, -0.0), 0, complex(5, np.nan)]))
    assert edge_mag.tolist() == [5, 2, 2, 0, 5]
    assert edge_phase.tolist() == [F32(np.arctan2(4, 3)), F32(np.pi), F32(np.pi), 0, 0]


@pytest.mark.parametrize("shape", [(), (0,), (3, 4), (2, 3, 5)])
def test_any_shape(rng, shape):
    x = positive(rng, int(np.prod(shape))).reshape(shape)
    for fn in (velkor.absolute, velkor.sqrt, velkor.log, lambda v: velkor.scale(v, 2.0)):
        y = fn(x)
        assert y.shape == shape and y.dtype == F32
        assert np.array_equal(y.reshape(-1), fn(x.reshape(-1)))
    mag, phase = velkor.cart_to_polar(x.astype(np.complex64))
    assert mag.shape == shape and velkor.polar_to_cart(mag, phase).shape == shape


@pytest.mark.parametrize("name, call", [
    ("tovsbMpy1", lambda x: velkor.scale(x, 3.0, out=x)),
    ("tovsbAbs1", lambda x: velkor.absolute(x, out=x)),
    ("tovsbSqrt1", lambda x: velkor.sqrt(x, out=x)),
    ("tovsbThresh1", lambda x: velkor.threshold(x, 2.0, out=x)),
    ("tovsbLn2", lambda x: velkor.log(x, out=x)),
])
def test_in_place_hands_the_array_itself_to_the_library(recorder, name, call):
    x = np.arange(1, 41, dtype=F32)
    expected = call(x.copy())
    recorder.watch(name)
    assert call(x) is x
    assert x.ctypes.data in recorder.addresses(name)
    assert np.array_equal(x, expected)


def test_contiguous_inputs_are_read_in_place(recorder):
    z = np.complex64([1 + 1j, 2, 3j])
    recorder.watch("tovcbCartToPolar")
    velkor.cart_to_polar(z)
    assert recorder.addresses("tovcbCartToPolar")[0] == z.ctypes.data


def test_strided_inputs_are_copied_and_bad_outputs_refused(rng):
    x = positive(rng, 20)
    assert np.array_equal(velkor.sqrt(x[::2]), velkor.sqrt(x[::2].copy()))
    with pytest.raises(ValueError, match="contiguous"):
        velkor.sqrt(x[::2].copy(), out=np.zeros(20, F32)[::2])
    with pytest.raises(TypeError, match="complex"):
        velkor.log(np.ones(3, np.complex64))
    with pytest.raises(TypeError, match="numbers"):
        velkor.sqrt(np.array(["4"]))
    with pytest.raises(ValueError, match="overlap"):
        velkor.log(x[1:], out=x[:-1])
    z = np.zeros(4, np.complex64)
    with pytest.raises(ValueError, match="overlap"):
        velkor.cart_to_polar(z, mag=z.view(F32)[:4])
    with pytest.raises(ValueError, match="shapes"):
        velkor.polar_to_cart(np.ones(3, F32), np.ones(4, F32))
    with pytest.raises(ValueError, match="read-only"):
        ro = np.ones(3, F32)
        ro.flags.writeable = False
        velkor.absolute(ro, out=ro)


def test_long_arrays_are_cut_into_calls(rng, small_calls, recorder):
    x = positive(rng, 1000)
    z = (x + 1j * x[::-1]).astype(np.complex64)
    whole = [velkor.sqrt(x), velkor.log(x), velkor.scale(x, 0.5), *velkor.cart_to_polar(z)]
    small_calls(64)
    recorder.watch("tovsbSqrt1")
    pieces = [velkor.sqrt(x), velkor.log(x), velkor.scale(x, 0.5), *velkor.cart_to_polar(z)]
    assert len(recorder.calls) == 16
    for a, b in zip(whole, pieces):
        assert np.array_equal(a, b)
