import numpy as np
import pytest
import scipy.signal as ss

import velkor


def designs():
    # (label, b, a) in float64 as a design routine gives them.
    yield "gain", np.array([2.0]), np.array([4.0])
    yield "first-order", np.array([1.0, 0.0]), np.array([1.0, -0.5])
    for order in (2, 3, 4, 6):
        b, a = ss.butter(order, 0.2)
        yield f"butter{order}", b, a
    b, a = ss.cheby1(5, 1, 0.3)
    yield "cheby1-5", b, a
    yield "b-longer-than-a", np.array([0.2, 0.3, 0.1, 0.05, 0.02]), np.array([1.0, -0.4])
    yield "a-longer-than-b", np.array([0.3]), np.array([1.0, -0.5, 0.25, -0.125])


DESIGNS = list(designs())
SOS = [("butter2", ss.butter(2, 0.25, output="sos")), ("butter4", ss.butter(4, 0.1, output="sos")),
       ("ellip6", ss.ellip(6, 0.5, 50, 0.3, output="sos")), ("cheby2-10", ss.cheby2(10, 40, 0.2, output="sos"))]


def ref_ba(b, a, x):
    # The float32 coefficients the library works with, evaluated in double.
    b32, a32 = b.astype(np.float32).astype(np.float64), a.astype(np.float32).astype(np.float64)
    return ss.lfilter(b32, a32, x.astype(np.complex128 if np.iscomplexobj(x) else np.float64))


def ref_sos(sos, x):
    s = sos.astype(np.float32).astype(np.float64)
    return ss.sosfilt(s, x.astype(np.complex128 if np.iscomplexobj(x) else np.float64))


def close(y, ref, rel=2e-4):
    # Single-precision recurrences: the error grows with the filter's gain
    # and memory, so the bound is relative to the reference's size.
    err = np.max(np.abs(y - ref))
    assert err <= rel * (np.max(np.abs(ref)) + 1e-12), err


@pytest.mark.parametrize("label, b, a", DESIGNS, ids=[d[0] for d in DESIGNS])
def test_from_ba_matches_lfilter(rng, label, b, a):
    x = rng.standard_normal(3000).astype(np.float32)
    y = velkor.IirFilter.from_ba(b, a).filter(x)
    assert y.dtype == np.float32 and y.shape == x.shape
    close(y, ref_ba(b, a, x))


@pytest.mark.parametrize("label, sos", SOS, ids=[s[0] for s in SOS])
def test_from_sos_matches_sosfilt(rng, label, sos):
    x = rng.standard_normal(3000).astype(np.float32)
    close(velkor.IirFilter.from_sos(sos).filter(x), ref_sos(sos, x))


def test_worked_examples():
    y = velkor.IirFilter.from_sos([[1, 2, 1, 2, 0.5, 0.25]]).filter(np.float32([1, 0, 0]))
    assert y.tolist() == [0.5, 0.875, 0.21875]
    f = velkor.IirFilter.from_ba([1, 0], [1, -0.5])
    assert f.filter(np.float32([1, 0, 0, 0])).tolist() == [1, 0.5, 0.25, 0.125]
    assert f.delay_line.tolist() == [0.0625]


@pytest.mark.parametrize("form", ["ba", "sos"])
@pytest.mark.parametrize("complex_data", [False, True])
def test_streaming_in_random_blocks_equals_one_call(rng, form, complex_data):
    n = 4000
    x = rng.standard_normal(n).astype(np.float32)
    if complex_data:
        x = (x + 1j * rng.standard_normal(n)).astype(np.complex64)

    def make():
        if form == "ba":
            return velkor.IirFilter.from_ba(*ss.butter(6, 0.15))
        return velkor.IirFilter.from_sos(ss.butter(6, 0.15, output="sos"))

    whole = make().filter(x)
    ref = ref_ba(*ss.butter(6, 0.15), x) if form == "ba" else ref_sos(ss.butter(6, 0.15, output="sos"), x)
    own_error = np.max(np.abs(whole - ref))
    f = make()
    cuts = np.sort(rng.choice(np.arange(1, n), size=60, replace=False))
    # Blocks of 0, 1, 2, 3 and long ones all occur.
    cuts = np.concatenate(([0, 0, 1, 3, 4, 6], cuts, [n]))
    parts = [f.filter(x[s:e]) for s, e in zip(cuts[:-1], cuts[1:])]
    # Different block lengths take different step forms, which round
    # differently: the blocks may differ from the one call by no more than
    # the one call differs from the double-precision recurrence.
    seam = np.max(np.abs(np.concatenate(parts) - whole))
    assert seam <= max(2 * own_error, 1e-6 * np.max(np.abs(ref))), (seam, own_error)


@pytest.mark.parametrize("form", ["ba", "sos"])
def test_complex_data_matches_scipy_and_real_parts(rng, form):
    x = (rng.standard_normal(2000) + 1j * rng.standard_normal(2000)).astype(np.complex64)
    if form == "ba":
        b, a = ss.butter(5, 0.3)
        f, ref = velkor.IirFilter.from_ba(b, a), ref_ba(b, a, x)
        g = velkor.IirFilter.from_ba(b, a)
    else:
        sos = ss.butter(5, 0.3, output="sos")
        f, ref, g = velkor.IirFilter.from_sos(sos), ref_sos(sos, x), velkor.IirFilter.from_sos(sos)
    y = f.filter(x)
    assert y.dtype == np.complex64
    close(y, ref)
    # Real coefficients: the two parts never mix.
    yr = g.filter(x.real.copy())
    close(y.real, yr, rel=1e-5)


def test_first_block_fixes_the_sample_type_until_reset():
    f = velkor.IirFilter.from_ba([1, 0], [1, -0.5])
    f.filter(np.float32([1, 0]))
    with pytest.raises(TypeError, match="float32 blocks"):
        f.filter(np.complex64([1, 0]))
    f.reset()
    y = f.filter(np.complex64([1 + 2j, 0, 0, 0]))
    assert y.tolist() == [1 + 2j, 0.5 + 1j, 0.25 + 0.5j, 0.125 + 0.25j]


def test_reset_starts_from_rest(rng):
    x = rng.standard_normal(100).astype(np.float32)
    f = velkor.IirFilter.from_sos(ss.butter(4, 0.2, output="sos"))
    first = f.filter(x)
    assert not np.array_equal(f.filter(x), first)
    f.reset()
    assert np.array_equal(f.filter(x), first)


def test_in_place_and_out(rng):
    x = rng.standard_normal(257).astype(np.float32)
    b, a = ss.butter(3, 0.2)
    expected = velkor.IirFilter.from_ba(b, a).filter(x)
    buf = x.copy()
    assert velkor.IirFilter.from_ba(b, a).filter(buf, out=buf) is buf
    assert np.array_equal(buf, expected)
    with pytest.raises(ValueError, match="overlap"):
        velkor.IirFilter.from_ba(b, a).filter(buf[1:], out=buf[:-1])
    with pytest.raises(TypeError, match="float32"):
        velkor.IirFilter.from_ba(b, a).filter(x, out=np.empty(257))


def test_contiguous_input_is_passed_without_a_copy(recorder):
    x = np.arange(64, dtype=np.float32)
    f = velkor.IirFilter.from_ba([0.5, 0.5], [1.0, 0.0])
    recorder.watch("tovsbIir")
    y = f.filter(x)
    assert recorder.addresses("tovsbIir") == [x.ctypes.data, y.ctypes.data, 64]


def test_long_blocks_are_cut_into_calls_without_a_seam(rng, small_calls, recorder):
    x = rng.standard_normal(1000).astype(np.float32)
    sos = ss.butter(4, 0.2, output="sos")
    whole = velkor.IirFilter.from_sos(sos).filter(x)
    small_calls(97)
    recorder.watch("tovsbIir")
    pieces = velkor.IirFilter.from_sos(sos).filter(x)
    assert len(recorder.calls) == 11
    close(pieces, whole, rel=1e-5)


@pytest.mark.parametrize("make, op, hint", [
    (lambda: velkor.IirFilter.from_ba([1, 1], [0, 1]), "tovsIirlInit", r"a\[0\] is 0.0"),
    (lambda: velkor.IirFilter.from_ba([1], [np.nan, 1]), "tovsIirlInit", r"a\[0\] is nan"),
    # A leading term that is non-zero only in double precision.
    (lambda: velkor.IirFilter.from_ba([1], [1e-50, 1]), "tovsIirlInit", r"a\[0\] is 0.0"),
    (lambda: velkor.IirFilter.from_sos([[1, 2, 1, 1, 0, 0], [0, 1, 0, 1, 0, 0]]), "tovsIirlInitBq", "b0 of section 1"),
    (lambda: velkor.IirFilter.from_sos([[1, 2, 1, -0.0, 0, 0]]), "tovsIirlInitBq", "a0 of section 0"),
])
def test_zero_leading_terms_are_refused(make, op, hint):
    with pytest.raises(velkor.ArgumentError, match=hint) as info:
        make()
    assert (info.value.operation, info.value.context) == (op, "taps[?] equals zero")


def test_shapes_and_types_of_coefficients():
    with pytest.raises(velkor.ArgumentError, match="numQuads <= 0"):
        velkor.IirFilter.from_sos(np.zeros((0, 6)))
    with pytest.raises(ValueError, match=r"\(n_sections, 6\)"):
        velkor.IirFilter.from_sos(np.zeros((2, 5)))
    with pytest.raises(ValueError, match="non-empty"):
        velkor.IirFilter.from_ba([], [1])
    with pytest.raises(TypeError, match="real"):
        velkor.IirFilter.from_ba([1j], [1])
    f = velkor.IirFilter.from_ba([1, 2, 3], [1])
    assert f.order == 2
    with pytest.raises(ValueError, match="1-D"):
        f.filter(np.zeros((2, 2), np.float32))
    with pytest.raises(TypeError, match="float32"):
        f.filter(np.zeros(3, np.float64))
    assert f.filter(np.zeros(0, np.float32)).shape == (0,)


def test_closed_filter_is_refused_in_the_library_words():
    with velkor.IirFilter.from_ba([1], [1]) as f:
        f.filter(np.float32([1]))
    assert f.record.mark == 0
    with pytest.raises(velkor.ArgumentError, match="IIR filter wasn't initialized"):
        f.filter(np.float32([1]))
