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
    (lambda: velkor.IirFilter.from_sos([[1, 2, 1, 1, 0, 0], [np.nan, 1, 0, 1, 0, 0]]), "tovsIirlInitBq",
     "b0 of section 1 is nan"),
    (lambda: velkor.IirFilter.from_sos([[1, 2, 1, -0.0, 0, 0]]), "tovsIirlInitBq", "a0 of section 0"),
    # A delay in front of a section is allowed; its a0 is still checked.
    (lambda: velkor.IirFilter.from_sos([[1, 2, 1, 1, 0, 0], [0, 1, 0, 0, 1, 0]]), "tovsIirlInitBq", "a0 of section 1"),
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
    with pytest.raises(ValueError, match="at least one dimension"):
        f.filter(np.float32(1))
    with pytest.raises(TypeError, match="numbers"):
        f.filter(np.array(["a", "b"]))
    # An empty block gives an empty result and fixes nothing.
    assert f.filter(np.zeros(0, np.float32)).shape == (0,)
    assert f.filter(np.zeros((3, 0))).shape == (3, 0) and f.channels is None


def test_closed_filter_is_refused_in_the_library_words():
    with velkor.IirFilter.from_ba([1], [1]) as f:
        f.filter(np.float32([1]))
    assert f.record.mark == 0
    with pytest.raises(velkor.ArgumentError, match="IIR filter wasn't initialized"):
        f.filter(np.float32([1]))


# ---- the constructor, conversions and channels ---------------------------------------

def test_constructor_is_the_b_a_form(rng):
    b, a = ss.butter(3, 0.3)
    x = rng.standard_normal(500).astype(np.float32)
    y = velkor.IirFilter(b, a).filter(x)
    assert np.array_equal(y, velkor.IirFilter.from_ba(b, a).filter(x))
    close(y, ref_ba(b, a, x))
    with pytest.raises(TypeError):
        velkor.IirFilter(b)  # a is not optional: lfilter(b, a) has no default either


# block as given -> the float32 / complex64 array it must be filtered as
CONVERSIONS = [
    ("float64", lambda v: v, lambda v: v.astype(np.float32)),
    ("int16", lambda v: (v * 1000).astype(np.int16), lambda v: (v * 1000).astype(np.int16).astype(np.float32)),
    ("bool", lambda v: v > 0, lambda v: (v > 0).astype(np.float32)),
    ("list", lambda v: v.tolist(), lambda v: v.astype(np.float32)),
    ("strided float32", lambda v: np.repeat(v.astype(np.float32), 2)[::2], lambda v: v.astype(np.float32)),
    ("complex128", lambda v: v + 1j * v[::-1], lambda v: (v + 1j * v[::-1]).astype(np.complex64)),
    ("complex list", lambda v: (v + 1j).tolist(), lambda v: (v + 1j).astype(np.complex64)),
]


@pytest.mark.parametrize("label, given, cast", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
@pytest.mark.parametrize("form", ["ba", "sos"])
def test_any_real_or_complex_block_is_converted(rng, label, given, cast, form):
    v = rng.standard_normal(300)
    make = (lambda: velkor.IirFilter(*ss.butter(4, 0.2))) if form == "ba" else (
        lambda: velkor.IirFilter.from_sos(ss.butter(4, 0.2, output="sos")))
    want = make().filter(cast(v))
    got = make().filter(given(v))
    assert got.dtype == want.dtype == cast(v).dtype
    assert np.array_equal(got, want)


def test_complex_filter_takes_real_blocks_and_real_filter_refuses_complex(rng):
    x = rng.standard_normal(200)
    f = velkor.IirFilter(*ss.butter(2, 0.3))
    f.filter(np.complex64([1j]))
    y = f.filter(x)
    assert y.dtype == np.complex64
    g = velkor.IirFilter(*ss.butter(2, 0.3))
    g.filter(np.complex64([1j]))
    assert np.array_equal(y, g.filter(x.astype(np.complex64)))
    h = velkor.IirFilter([1], [1])
    h.filter([1.0])
    with pytest.raises(TypeError, match="float32 blocks"):
        h.filter([1j])


# (block shape, time axis)
AXES = [((400,), -1), ((400,), 0), ((3, 400), -1), ((400, 3), 0), ((2, 400, 3), 1), ((2, 3, 400), 2),
        ((400, 2, 2), -3)]


def _make(form, axis):
    if form == "ba":
        return velkor.IirFilter(*ss.cheby1(5, 1, 0.25), axis=axis)
    return velkor.IirFilter.from_sos(ss.cheby1(5, 1, 0.25, output="sos"), axis=axis)


def _scipy(form, x, axis, zi=None):
    if form == "ba":
        b, a = (c.astype(np.float32).astype(np.float64) for c in ss.cheby1(5, 1, 0.25))
        if zi is None:
            zi = np.zeros(np.moveaxis(x, axis, -1).shape[:-1] + (5,))
            zi = np.moveaxis(zi, -1, axis)
        return ss.lfilter(b, a, x, axis=axis, zi=zi)
    sos = ss.cheby1(5, 1, 0.25, output="sos").astype(np.float32).astype(np.float64)
    if zi is None:
        zi = np.zeros((3,) + np.moveaxis(np.moveaxis(x, axis, -1)[..., :2], -1, axis).shape)
    return ss.sosfilt(sos, x, axis=axis, zi=zi)


@pytest.mark.parametrize("shape, axis", AXES)
@pytest.mark.parametrize("form", ["ba", "sos"])
def test_channels_along_any_axis_match_scipy(rng, form, shape, axis):
    x = rng.standard_normal(shape).astype(np.float32)
    f = _make(form, axis)
    y = f.filter(x)
    assert y.shape == x.shape and y.dtype == np.float32
    close(y, _scipy(form, x.astype(np.float64), axis)[0])
    # A channel of a multi-channel filter is exactly that channel's 1-D filter.
    moved = np.moveaxis(x, axis, -1)
    last = moved.reshape(-1, moved.shape[-1])[-1].copy()
    assert np.array_equal(np.moveaxis(y, axis, -1).reshape(-1, moved.shape[-1])[-1], _make(form, -1).filter(last))
    assert f.channels == moved.shape[:-1]


@pytest.mark.parametrize("form", ["ba", "sos"])
def test_channels_stream_in_blocks_along_the_axis(rng, form):
    x = rng.standard_normal((1000, 2, 3)).astype(np.float32)
    f = _make(form, 0)
    cuts = [0, 0, 1, 4, 250, 251, 600, 1000]
    parts = [f.filter(x[s:e]) for s, e in zip(cuts[:-1], cuts[1:])]
    close(np.concatenate(parts, axis=0), _scipy(form, x.astype(np.float64), 0)[0])
    with pytest.raises(ValueError, match=r"channels of shape \(2, 3\)"):
        f.filter(np.zeros((10, 3, 2), np.float32))
    f.reset()
    assert f.filter(np.zeros((10, 3, 2))).shape == (10, 3, 2)


def test_rows_of_a_contiguous_block_are_read_in_place(recorder):
    x = np.arange(3 * 64, dtype=np.float32).reshape(3, 64)
    f = velkor.IirFilter([0.5, 0.5], [1.0, 0.0])
    recorder.watch("tovsbIir")
    y = f.filter(x)
    assert recorder.addresses("tovsbIir") == [a for c in range(3)
                                              for a in (x.ctypes.data + 256 * c, y.ctypes.data + 256 * c, 64)]


def test_out_along_another_axis_and_in_place(rng):
    x = rng.standard_normal((300, 4)).astype(np.float32)
    expected = _make("sos", 0).filter(x)
    out = np.full_like(x, np.nan)
    assert _make("sos", 0).filter(x, out=out) is out
    assert np.array_equal(out, expected)
    buf = x.copy()
    assert _make("sos", 0).filter(buf, out=buf) is buf
    assert np.array_equal(buf, expected)
    with pytest.raises(ValueError, match="shape"):
        _make("sos", 0).filter(x, out=np.empty((4, 300), np.float32))


# ---- state: zi and the steady state ------------------------------------------------

@pytest.mark.parametrize("shape, axis", [((600,), -1), ((3, 600), -1), ((600, 2), 0)])
@pytest.mark.parametrize("form", ["ba", "sos"])
@pytest.mark.parametrize("complex_data", [False, True])
def test_zi_is_scipys_zf_and_continues_a_scipy_run(rng, form, shape, axis, complex_data):
    x = rng.standard_normal(shape)
    if complex_data:
        x = x + 1j * rng.standard_normal(shape)
    x = x.astype(np.complex64 if complex_data else np.float32).astype(np.complex128 if complex_data else np.float64)
    first, second = np.split(x, [250], axis=axis)
    f = _make(form, axis)
    assert f.zi is None  # the channels are not known yet
    f.filter(first)
    _, zf = _scipy(form, first, axis)
    zi = f.zi
    assert zi.shape == zf.shape and zi.dtype == (np.complex64 if complex_data else np.float32)
    close(zi, zf)
    # scipy's state set on a fresh filter: it continues as scipy does.
    g = _make(form, axis)
    g.zi = zf
    assert g.channels == np.moveaxis(first, axis, -1).shape[:-1]
    close(g.filter(second), _scipy(form, second, axis, zi=zf)[0])
    # Read back after filtering: the state after both blocks.
    close(g.zi, _scipy(form, x, axis)[1])


def test_zi_shapes_and_the_rest_state():
    f = velkor.IirFilter.from_sos(ss.butter(4, 0.2, output="sos"), axis=0)
    f.zi = np.zeros((2, 2, 3))
    assert f.channels == (3,)
    with pytest.raises(ValueError, match=r"channels of shape \(3,\)"):
        f.filter(np.zeros((10, 4)))
    with pytest.raises(ValueError, match="expected"):
        f.zi = np.zeros((3, 2, 3))  # three sections for a cascade of two
    with pytest.raises(ValueError, match="expected"):
        velkor.IirFilter(*ss.butter(3, 0.2)).zi = np.zeros(2)  # order 3 needs 3
    g = velkor.IirFilter(*ss.butter(3, 0.2))
    x = np.ones(50, np.float32)
    first = g.filter(x)
    g.zi = None  # back to rest, the channels kept
    assert g.channels == () and np.array_equal(g.filter(x), first)
    with pytest.raises(TypeError, match="complex"):
        g.zi = np.ones(3, np.complex64)


def test_a_state_a_first_order_section_cannot_hold_is_refused(rng):
    # b2 = a2 = 0: a first-order section, whose second scipy state entry is
    # always 0 in a run; the direct form keeps no room for anything else.
    sos = np.array([[1.0, 0.5, 0.0, 1.0, -0.3, 0.0], [1.0, 2.0, 1.0, 1.0, -0.4, 0.2]])
    x = rng.standard_normal(300).astype(np.float32).astype(np.float64)
    f = velkor.IirFilter.from_sos(sos)
    f.filter(x)
    _, zf = ss.sosfilt(sos.astype(np.float32).astype(np.float64), x, zi=np.zeros((2, 2)))
    assert zf[0, 1] == 0
    close(f.zi, zf)
    bad = zf.copy()
    bad[0, 1] = 1.0
    with pytest.raises(ValueError, match=r"zi\[0\] is not a state section 0 can hold"):
        velkor.IirFilter.from_sos(sos).zi = bad


LEVELS = [("number", 2.5), ("negative", -0.75), ("complex", 1 - 2j)]


@pytest.mark.parametrize("label, level", LEVELS, ids=[lv[0] for lv in LEVELS])
@pytest.mark.parametrize("form", ["ba", "sos"])
def test_reset_to_a_level_is_the_steady_state(rng, form, label, level):
    x = level + 0.1 * rng.standard_normal(400)
    f = _make(form, -1)
    f.reset(level)
    y = f.filter(x)
    if form == "ba":
        b, a = (c.astype(np.float32).astype(np.float64) for c in ss.cheby1(5, 1, 0.25))
        ref = ss.lfilter(b, a, x, zi=ss.lfilter_zi(b, a) * level)[0]
    else:
        sos = ss.cheby1(5, 1, 0.25, output="sos").astype(np.float32).astype(np.float64)
        ref = ss.sosfilt(sos, x, zi=ss.sosfilt_zi(sos) * level)[0]
    assert y.dtype == (np.complex64 if isinstance(level, complex) else np.float32)
    close(y, ref)


def test_reset_to_a_level_per_channel(rng):
    x = rng.standard_normal((500, 3)) + np.array([1.0, -2.0, 4.0])
    sos = ss.butter(4, 0.1, output="sos")
    f = velkor.IirFilter.from_sos(sos, axis=0)
    f.reset(x[0])
    assert f.channels == (3,)
    s64 = sos.astype(np.float32).astype(np.float64)
    zi = ss.sosfilt_zi(s64)[:, None, :] * x[0][None, :, None]
    zi = np.moveaxis(zi, -1, 1)  # (sections, 2 on the time axis, channels)
    close(f.zi, zi)
    close(f.filter(x), ss.sosfilt(s64, x, axis=0, zi=zi)[0])
    with pytest.raises(ValueError, match="channels"):
        f.reset(np.ones(3))
        f.filter(np.ones((5, 4)))


def test_no_steady_state_with_a_pole_at_one():
    with pytest.raises(ValueError, match="pole at z = 1"):
        velkor.IirFilter([1.0], [1.0, -1.0]).reset(1.0)
    with pytest.raises(ValueError, match="section 1 has a pole at z = 1"):
        velkor.IirFilter.from_sos([[1, 0, 0, 1, 0.5, 0], [1, 0, 0, 1, -2, 1]]).reset(1.0)
    velkor.IirFilter([1.0], [1.0, -1.0]).reset()  # from rest is fine


# ---- sections with b0 == 0: a delay in front ---------------------------------------------

_BUTTER2 = ss.butter(2, 0.3, output="sos")
_BUTTER4 = ss.butter(4, 0.15, output="sos")
DELAYED = [
    ("delay in front", np.vstack([[[0, 0.5, 0.25, 1, -0.3, 0.1]], _BUTTER2])),
    ("delay between", np.vstack([_BUTTER4[:1], [[0, 1, 0, 1, -0.5, 0]], _BUTTER4[1:]])),
    ("delay last", np.vstack([_BUTTER4, [[0, 0.2, 0.3, 1, 0.1, -0.2]]])),
    ("two-sample delay", np.vstack([[[0, 0, 1, 1, 0, 0]], _BUTTER2])),
    ("zero numerator", np.array([[0, 0, 0, 1, 0.5, 0]])),
]


@pytest.mark.parametrize("label, sos", DELAYED, ids=[d[0] for d in DELAYED])
def test_sections_with_b0_zero_match_sosfilt(rng, label, sos):
    x = rng.standard_normal(800).astype(np.float32)
    s64 = sos.astype(np.float32).astype(np.float64)
    f = velkor.IirFilter.from_sos(sos)
    assert f.n_sections == len(sos) and f.order == 2 * len(sos)
    parts = [f.filter(x[:1]), f.filter(x[1:300]), f.filter(x[300:])]
    y, zf = ss.sosfilt(s64, x.astype(np.float64), zi=np.zeros((len(sos), 2)))
    close(np.concatenate(parts), y)
    close(f.zi, zf)
    g = velkor.IirFilter.from_sos(sos)
    g.reset(0.5)
    close(g.filter(x), ss.sosfilt(s64, x.astype(np.float64), zi=ss.sosfilt_zi(s64) * 0.5)[0])


def test_b0_zero_delays_exactly():
    assert velkor.IirFilter.from_sos([[0, 1, 0, 1, 0, 0]]).filter([1, 2, 3]).tolist() == [0, 1, 2]
    f = velkor.IirFilter.from_sos([[0, 0, 1, 1, 0, 0], [2, 0, 0, 1, 0, 0]])
    assert f.filter(np.float32([1, 2, 3, 4])).tolist() == [0, 0, 2, 4]
