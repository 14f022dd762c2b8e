import numpy as np
import pytest
import scipy.signal as ss

import velkor


def reference(h, x, up=1, down=1, up_phase=0, down_phase=0):
    """The polyphase definition evaluated in double: inputs on a grid `up`
    times finer (input q at step up_phase + q*up), filtered, every `down`-th
    step from down_phase kept."""
    h = np.asarray(h, np.float32).astype(np.float64)
    grid = np.zeros(up * len(x))
    grid[up_phase::up] = x[: len(grid[up_phase::up])]
    return ss.lfilter(h, 1.0, grid)[down_phase::down]


def close(y, ref):
    assert y.shape == ref.shape
    assert np.max(np.abs(y - ref), initial=0) <= 1e-5 * (np.max(np.abs(ref), initial=0) + 1e-12)


@pytest.mark.parametrize("ntaps", [1, 2, 3, 5, 8, 31, 64, 101])
def test_single_rate_matches_lfilter(rng, ntaps):
    h = rng.standard_normal(ntaps)
    x = rng.standard_normal(1000).astype(np.float32)
    y = velkor.FirFilter(h).filter(x)
    assert y.dtype == np.float32
    close(y, ss.lfilter(h.astype(np.float32).astype(np.float64), 1.0, x.astype(np.float64)))


RATES = [  # up, down, up_phase, down_phase, ntaps
    (1, 2, 0, 0, 31), (1, 3, 0, 2, 16), (2, 1, 0, 0, 4), (3, 2, 0, 0, 31),
    (2, 3, 1, 2, 30), (4, 1, 3, 0, 7), (5, 3, 2, 1, 50), (3, 7, 0, 6, 3), (1, 1, 0, 0, 9),
]


@pytest.mark.parametrize("up, down, up_phase, down_phase, ntaps", RATES)
def test_multi_rate_matches_the_polyphase_definition(rng, up, down, up_phase, down_phase, ntaps):
    h = ss.firwin(ntaps, 0.8 / max(up, down)) if ntaps > 3 else rng.standard_normal(ntaps)
    x = rng.standard_normal(420).astype(np.float32)  # a multiple of every down above
    y = velkor.FirFilter(h, up, down, up_phase, down_phase).filter(x)
    assert y.size == len(x) // down * up
    close(y, reference(h, x, up, down, up_phase, down_phase))


@pytest.mark.parametrize("up, down", [(1, 2), (3, 2), (2, 5), (4, 1)])
def test_zero_phases_are_upfirdn_without_its_tail(rng, up, down):
    h = ss.firwin(24, 0.8 / max(up, down))
    x = rng.standard_normal(400).astype(np.float32)
    y = velkor.FirFilter(h, up=up, down=down).filter(x)
    ref = ss.upfirdn(h.astype(np.float32).astype(np.float64), x.astype(np.float64), up, down)[: y.size]
    close(y, ref)


def test_worked_example_impulse_gives_the_taps():
    h = np.float32([0.5, 0.25, 0.125, 0.0625, 0.03125])
    y = velkor.FirFilter(h).filter(np.float32([1, 0, 0, 0, 0, 0, 0]))
    assert y.tolist() == [0.5, 0.25, 0.125, 0.0625, 0.03125, 0, 0]


@pytest.mark.parametrize("up, down, up_phase, down_phase", [(1, 1, 0, 0), (1, 3, 0, 1), (3, 1, 2, 0), (3, 4, 1, 3)])
def test_streaming_in_random_blocks_equals_one_call(rng, up, down, up_phase, down_phase):
    h = rng.standard_normal(23)
    n = 3000
    x = rng.standard_normal(n).astype(np.float32)
    whole = velkor.FirFilter(h, up, down, up_phase, down_phase).filter(x)
    f = velkor.FirFilter(h, up, down, up_phase, down_phase)
    cuts = np.concatenate(([0, 0, 1, 2, 3], np.sort(rng.choice(np.arange(4, n), 50, replace=False)), [n]))
    parts = []
    for s, e in zip(cuts[:-1], cuts[1:]):
        expected = f.output_length(e - s)
        parts.append(f.filter(x[s:e]))
        assert parts[-1].size == expected
        assert f.pending < down
    joined = np.concatenate(parts)
    assert joined.size == whole.size
    # Outputs that change summation regime at a seam may differ in the last bits.
    close(joined, whole)


def test_history_reset_and_new_taps(rng):
    h = rng.standard_normal(9)
    x = rng.standard_normal(200).astype(np.float32)
    past = rng.standard_normal(50).astype(np.float32)
    f = velkor.FirFilter(h)
    assert f.history_length == 8
    f.set_history(past[-8:])
    close(f.filter(x), velkor.FirFilter(h).filter(np.concatenate((past, x)))[50:])
    f.reset()
    first = velkor.FirFilter(h).filter(x)
    assert np.array_equal(f.filter(x), first)
    g = velkor.FirFilter(h)
    g.set_taps(2 * h)
    assert np.allclose(g.filter(x), 2 * first, rtol=1e-6, atol=1e-6)
    with pytest.raises(ValueError, match="shape"):
        g.set_taps(h[:-1])
    with pytest.raises(ValueError, match="8 values"):
        f.set_history(past[:7])


def test_multi_rate_history_and_pending_inputs(rng):
    h = rng.standard_normal(12)
    f = velkor.FirFilter(h, up=3, down=2)
    assert f.history_length == 4  # ceil(12 / 3)
    assert f.filter(np.float32([1])).size == 0 and f.pending == 1
    assert f.output_length(3) == 6
    assert f.filter(np.float32([2, 3, 4])).size == 6 and f.pending == 0


def test_contiguous_block_is_passed_without_a_copy(recorder):
    x = np.arange(32, dtype=np.float32)
    f = velkor.FirFilter([1.0, -1.0])
    recorder.watch("tovsbFirl")
    y = f.filter(x)
    assert recorder.addresses("tovsbFirl") == [x.ctypes.data, y.ctypes.data, 32]


def test_long_blocks_are_cut_into_calls(rng, small_calls, recorder):
    h = rng.standard_normal(7)
    x = rng.standard_normal(600).astype(np.float32)
    whole = velkor.FirFilter(h, up=2, down=3).filter(x)
    small_calls(50)
    recorder.watch("tovsbFirl")
    close(velkor.FirFilter(h, up=2, down=3).filter(x), whole)
    assert len(recorder.calls) == 13  # 200 iterations, at most 50 // 3 = 16 per call


@pytest.mark.parametrize("kwargs, context, hint", [
    (dict(up=0), "Invalid factor value", "up is 0"),
    (dict(down=-1), "Invalid factor value", "down is -1"),
    (dict(up=3, up_phase=3), "Invalid phase value", "up_phase 3"),
    (dict(down=2, down_phase=-1), "Invalid phase value", "down_phase -1"),
    (dict(up_phase=1), "Invalid phase value", "up_phase 1"),
])
def test_rate_fields_are_checked_in_the_library_words(kwargs, context, hint):
    with pytest.raises(velkor.ArgumentError, match=hint) as info:
        velkor.FirFilter([1.0, 2.0], **kwargs)
    assert (info.value.operation, info.value.context) == ("tovsFirlInitDlyl", context)


def test_bad_taps_blocks_and_outputs():
    with pytest.raises(velkor.ArgumentError, match="Invalid array length"):
        velkor.FirFilter([])
    with pytest.raises(TypeError, match="integer"):
        velkor.FirFilter([1.0], up=1.5)
    f = velkor.FirFilter([1.0, 2.0])
    buf = np.zeros(8, np.float32)
    with pytest.raises(ValueError, match="must not overlap"):
        f.filter(buf[:4], out=buf[2:6])
    with pytest.raises(ValueError, match="must not overlap"):
        f.filter(buf, out=buf)
    with pytest.raises(TypeError, match="numbers"):
        f.filter(np.array(["x"]))
    with pytest.raises(ValueError, match="shape"):
        f.filter(buf, out=np.zeros(7, np.float32))
    out = np.zeros(8, np.float32)
    assert f.filter(np.ones(8, np.float32), out=out) is out
    assert out.tolist() == [1] + [3] * 7


# ---- conversions, complex data and channels -----------------------------------------------

def test_blocks_are_converted_and_complex_parts_filtered_alike(rng):
    h = rng.standard_normal(11)
    v = rng.standard_normal(300)
    assert np.array_equal(velkor.FirFilter(h).filter(v), velkor.FirFilter(h).filter(v.astype(np.float32)))
    assert np.array_equal(velkor.FirFilter(h).filter(v.tolist()), velkor.FirFilter(h).filter(v.astype(np.float32)))
    z = (v + 1j * v[::-1]).astype(np.complex64)
    for args in ((), (3, 2, 1, 1)):
        y = velkor.FirFilter(h, *args).filter(z.astype(np.complex128))
        assert y.dtype == np.complex64
        assert np.array_equal(y.real, velkor.FirFilter(h, *args).filter(z.real.copy()))
        assert np.array_equal(y.imag, velkor.FirFilter(h, *args).filter(z.imag.copy()))
    f = velkor.FirFilter(h)
    f.filter(np.float32([1]))
    with pytest.raises(TypeError, match="float32 blocks"):
        f.filter(np.complex64([1j]))


@pytest.mark.parametrize("shape, axis", [((500,), 0), ((3, 500), -1), ((500, 3), 0), ((2, 500, 2), 1)])
@pytest.mark.parametrize("up, down, up_phase, down_phase", [(1, 1, 0, 0), (3, 2, 1, 1), (1, 4, 0, 3)])
def test_channels_along_any_axis(rng, shape, axis, up, down, up_phase, down_phase):
    h = rng.standard_normal(13)
    x = rng.standard_normal(shape).astype(np.float32)
    f = velkor.FirFilter(h, up, down, up_phase, down_phase, axis=axis)
    cuts = [0, 1, 7, 333, 500]
    parts = [f.filter(np.take(x, range(s, e), axis=axis)) for s, e in zip(cuts[:-1], cuts[1:])]
    y = np.concatenate(parts, axis=axis)
    rows = np.moveaxis(x, axis, -1).reshape(-1, shape[axis])
    ref = np.stack([reference(h, r.astype(np.float64), up, down, up_phase, down_phase) for r in rows])
    ref = np.moveaxis(ref.reshape(np.moveaxis(x, axis, -1).shape[:-1] + (-1,)), -1, axis)
    ax = axis % len(shape)
    assert y.shape == ref.shape[:ax] + (500 // down * up,) + ref.shape[ax + 1:]
    close(y, ref[tuple(slice(0, n) for n in y.shape)])


def test_history_zi_and_steady_start(rng):
    h = rng.standard_normal(9)
    x = rng.standard_normal((2, 300))
    f = velkor.FirFilter(h)
    assert f.history is None and f.zi is None
    f.filter(x[:, :100])
    assert np.array_equal(f.history, x[:, 92:100].astype(np.float32))
    h64 = h.astype(np.float32).astype(np.float64)
    _, zf = ss.lfilter(h64, 1.0, x[:, :100].astype(np.float32).astype(np.float64), zi=np.zeros((2, 8)))
    close(f.zi, zf)
    g = velkor.FirFilter(h)
    g.zi = zf  # scipy's state, loaded as the history that gives it
    close(g.history, x[:, 92:100])
    close(g.filter(x[:, 100:]), ss.lfilter(h64, 1.0, x[:, 100:], zi=zf)[0])
    s = velkor.FirFilter(h, axis=0)
    s.reset(np.array([1.5, -2.0]))
    y = s.filter(np.tile([1.5, -2.0], (20, 1)))
    assert np.allclose(y, np.array([1.5, -2.0]) * h64.sum(), rtol=1e-5)


def test_zi_a_filter_cannot_have_is_refused():
    f = velkor.FirFilter([1.0, 2.0, 0.0])  # the last tap is 0: zi[-1] is always 0
    f.zi = [2.0, 0.0]
    assert f.history.tolist() == [0.0, 1.0]
    with pytest.raises(ValueError, match="not a state of these taps"):
        f.zi = [2.0, 1.0]
    with pytest.raises(ValueError, match="multi-rate"):
        velkor.FirFilter([1.0, 2.0], down=2).zi
