import numpy as np
import pytest
from conftest import misaligned

import velkor

EPS = np.finfo(np.float32).eps


def fft_bound(x, n):
    # c * eps * log2(n) relative to the signal's energy, as for any FFT.
    return 8 * EPS * max(1, np.log2(n)) * np.sqrt(n) * (np.linalg.norm(x) + 1e-30)


@pytest.mark.parametrize("order", list(range(0, 17)) + [20])
def test_rfft_matches_numpy(rng, order):
    n = 1 << order
    x = rng.standard_normal(n).astype(np.float32)
    X = velkor.rfft(x)
    ref = np.fft.rfft(x.astype(np.float64))
    assert X.dtype == np.complex64 and X.shape == (n // 2 + 1,)
    assert np.linalg.norm(X - ref) <= fft_bound(x, n)
    # The CCS layout's Im X[0] and Im X[n/2] are written as exact zeros.
    assert X[0].imag == 0 and X[-1].imag == 0


@pytest.mark.parametrize("order", [0, 1, 2, 3, 5, 10, 14, 15, 18])
def test_irfft_matches_numpy_and_inverts_rfft(rng, order):
    n = 1 << order
    x = rng.standard_normal(n).astype(np.float32)
    X = np.fft.rfft(x).astype(np.complex64)
    y = velkor.irfft(X, n)
    assert y.dtype == np.float32 and y.shape == (n,)
    ref = np.fft.irfft(X.astype(np.complex128), n)
    assert np.linalg.norm(y - ref) <= fft_bound(ref, n)
    back = velkor.irfft(velkor.rfft(x), n)
    assert np.linalg.norm(back - x) <= 2 * fft_bound(x, n)


def test_worked_examples_exactly():
    X = velkor.rfft(np.float32([1, 2, 3, 4]))
    assert X.view(np.float32).tolist() == [10, 0, -2, 2, -2, 0]
    assert velkor.irfft(np.complex64([10, -2 + 2j, -2]), 4).tolist() == [1, 2, 3, 4]


def test_imaginary_parts_at_dc_and_nyquist_are_ignored(rng):
    X = (rng.standard_normal(9) + 1j * rng.standard_normal(9)).astype(np.complex64)
    Y = X.copy()
    Y[0] = Y[0].real + 5j
    Y[-1] = Y[-1].real - 7j
    assert np.array_equal(velkor.irfft(X), velkor.irfft(Y))


def test_input_is_not_modified_and_misaligned_gives_the_same_bits(rng):
    x = rng.standard_normal(1024).astype(np.float32)
    keep = x.copy()
    X = velkor.rfft(x)
    assert np.array_equal(x, keep)
    assert np.array_equal(velkor.rfft(misaligned(x)), X)
    Xm = misaligned(X, np.complex64)
    assert np.array_equal(velkor.irfft(Xm), velkor.irfft(X))


def test_rows_and_axes(rng):
    x = rng.standard_normal((3, 4, 64)).astype(np.float32)
    X = velkor.rfft(x)
    assert X.shape == (3, 4, 33)
    for i in range(3):
        for j in range(4):
            assert np.array_equal(X[i, j], velkor.rfft(x[i, j]))
    Xa = velkor.rfft(np.moveaxis(x, 2, 0), axis=0)
    assert Xa.shape == (33, 3, 4)
    assert np.array_equal(np.moveaxis(Xa, 0, 2), X)
    y = velkor.irfft(X)
    assert y.shape == x.shape and y.flags.c_contiguous
    assert np.allclose(y, x, atol=1e-5)
    assert np.array_equal(velkor.irfft(Xa, axis=0), np.moveaxis(y, 2, 0))


def test_strided_input_is_copied_not_refused(rng):
    x = rng.standard_normal(256).astype(np.float32)
    assert np.array_equal(velkor.rfft(x[::2]), velkor.rfft(x[::2].copy()))


def test_n_crops_and_pads_like_numpy(rng):
    x = rng.standard_normal(100).astype(np.float32)
    for n in (64, 128):
        ref = np.fft.rfft(x.astype(np.float64), n)
        assert np.allclose(velkor.rfft(x, n), ref, atol=1e-4)
    X = np.fft.rfft(x[:64]).astype(np.complex64)
    for n in (32, 128):
        assert np.allclose(velkor.irfft(X, n), np.fft.irfft(X, n), atol=1e-5)


def test_out_is_filled_and_returned(rng):
    x = rng.standard_normal((2, 16)).astype(np.float32)
    out = np.full((2, 9), np.nan, dtype=np.complex64)
    assert velkor.rfft(x, out=out) is out
    assert np.array_equal(out, velkor.rfft(x))
    outT = np.empty((9, 2), dtype=np.complex64)
    assert velkor.rfft(x.T, axis=0, out=outT) is outT
    assert np.array_equal(outT, out.T)
    y = np.empty((2, 16), dtype=np.float32)
    assert velkor.irfft(out, 16, out=y) is y
    assert np.allclose(y, x, atol=1e-5)


@pytest.mark.parametrize("length", [0, 3, 6, 100, 1000])
def test_lengths_that_are_not_powers_of_two_are_refused(length):
    with pytest.raises(ValueError, match="not a power of two"):
        velkor.rfft(np.zeros(length, np.float32))
    with pytest.raises(ValueError, match="not a power of two"):
        velkor.irfft(np.zeros(9, np.complex64), n=length)


def test_inputs_are_converted_outputs_are_not(rng):
    x = rng.standard_normal(64)
    X = velkor.rfft(x.astype(np.float32))
    assert np.array_equal(velkor.rfft(x), X)  # float64 in, as its float32 values
    assert velkor.rfft([1, 2, 3, 4]).tolist() == [10, -2 + 2j, -2]
    assert velkor.rfft(np.arange(4, dtype=np.int16)).tolist() == [6, -2 + 2j, -2]
    assert np.array_equal(velkor.irfft(X.astype(np.complex128)), velkor.irfft(X))
    assert np.array_equal(velkor.irfft(X.real), velkor.irfft(X.real.astype(np.complex64)))
    with pytest.raises(TypeError, match="complex"):
        velkor.rfft(X)  # numpy drops the imaginary parts with a warning; velkor refuses
    with pytest.raises(TypeError, match="complex64"):
        velkor.rfft(np.zeros(8, np.float32), out=np.zeros(5, np.complex128))
    with pytest.raises(ValueError, match="shape"):
        velkor.rfft(np.zeros(8, np.float32), out=np.zeros(4, np.complex64))
    with pytest.raises(ValueError, match="contiguous"):
        velkor.rfft(np.zeros(8, np.float32), out=np.zeros(10, np.complex64)[::2])


# (input shape, axis, n) against numpy, for both directions
AXIS_N = [((100,), -1, 64), ((100,), 0, 128), ((5, 48), -1, 32), ((48, 5), 0, 64), ((3, 20, 2), 1, 16),
          ((3, 20, 2), 1, 32), ((2, 3, 16), -1, None), ((16, 2, 3), -3, None)]


@pytest.mark.parametrize("shape, axis, n", AXIS_N)
def test_axis_and_n_like_numpy(rng, shape, axis, n):
    x = rng.standard_normal(shape).astype(np.float32)
    X = velkor.rfft(x, n, axis)
    ref = np.fft.rfft(x.astype(np.float64), n, axis)
    assert X.shape == ref.shape and X.dtype == np.complex64
    assert np.linalg.norm(X - ref) <= fft_bound(x, n or shape[axis])
    S = ref.astype(np.complex64)
    y = velkor.irfft(S, n, axis)
    yref = np.fft.irfft(S.astype(np.complex128), n, axis)
    assert y.shape == yref.shape and y.dtype == np.float32
    assert np.linalg.norm(y - yref) <= fft_bound(yref, yref.shape[axis])


# numpy's habit for empty input: a transform of no points is an error, an
# empty input padded to n points is not, and no rows give no result rows.
EMPTY = [
    ("no points", lambda: velkor.rfft(np.zeros(0, np.float32)), lambda: np.fft.rfft(np.zeros(0))),
    ("padded to n", lambda: velkor.rfft(np.zeros(0, np.float32), 4), lambda: np.fft.rfft(np.zeros(0), 4)),
    ("no rows", lambda: velkor.rfft(np.zeros((0, 8), np.float32)), lambda: np.fft.rfft(np.zeros((0, 8)))),
    ("inverse padded", lambda: velkor.irfft(np.zeros(0, np.complex64), 4), lambda: np.fft.irfft(np.zeros(0), 4)),
    ("inverse of one value", lambda: velkor.irfft(np.ones(1, np.complex64)), lambda: np.fft.irfft(np.ones(1))),
    ("inverse no rows", lambda: velkor.irfft(np.zeros((0, 5), np.complex64)),
     lambda: np.fft.irfft(np.zeros((0, 5)))),
]


@pytest.mark.parametrize("label, ours, numpys", EMPTY, ids=[e[0] for e in EMPTY])
def test_empty_input_as_numpy_treats_it(label, ours, numpys):
    try:
        want = numpys()
    except ValueError:
        with pytest.raises(ValueError):
            ours()
        return
    got = ours()
    assert got.shape == want.shape and np.array_equal(got, want)


def test_release_then_transform_again(rng):
    x = rng.standard_normal(512).astype(np.float32)
    X = velkor.rfft(x)
    velkor.release_fft_tables(512)
    assert np.array_equal(velkor.rfft(x), X)
