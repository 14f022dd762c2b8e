import numpy as np
import pytest

import velkor


@pytest.mark.parametrize("factor, phase", [(1, 0), (2, 0), (2, 1), (4, 1), (5, 4), (16, 7)])
def test_upsample_places_samples_at_the_phase(rng, factor, phase):
    x = rng.standard_normal(37).astype(np.float32)
    y = velkor.upsample(x, factor, phase)
    ref = np.zeros(37 * factor, np.float32)
    ref[phase::factor] = x
    assert np.array_equal(y, ref)


@pytest.mark.parametrize("factor, phase", [(1, 0), (2, 1), (3, 2), (7, 0), (40, 39)])
def test_downsample_keeps_from_the_phase_and_returns_the_next(rng, factor, phase):
    x = rng.standard_normal(100).astype(np.float32)
    y, nxt = velkor.downsample(x, factor, phase)
    assert np.array_equal(y, x[phase::factor])
    assert nxt == (phase - 100) % factor
    assert y.size == velkor.downsampled_length(100, factor, phase)


def test_worked_examples():
    assert velkor.upsample(np.float32([1, 2, 3]), 4, 1).tolist() == [0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0]
    y, nxt = velkor.downsample(np.arange(10, dtype=np.float32), 3, 2)
    assert (y.tolist(), nxt) == ([2, 5, 8], 1)
    y, nxt = velkor.downsample(np.float32([1, 2]), 5, 3)
    assert (y.size, nxt) == (0, 1)


def test_phase_carried_over_random_blocks_equals_one_call(rng):
    x = rng.standard_normal(5000).astype(np.float32)
    factor, phase = 7, 3
    cuts = np.concatenate(([0, 0, 1, 2], np.sort(rng.choice(np.arange(3, 5000), 80, replace=False)), [5000]))
    parts, ph = [], phase
    for s, e in zip(cuts[:-1], cuts[1:]):
        y, ph = velkor.downsample(x[s:e], factor, ph)
        parts.append(y)
    assert np.array_equal(np.concatenate(parts), x[phase::factor])
    ups = [velkor.upsample(x[s:e], factor, phase) for s, e in zip(cuts[:-1], cuts[1:])]
    assert np.array_equal(np.concatenate(ups), velkor.upsample(x, factor, phase))


def test_bit_patterns_arrive_unchanged():
    bits = np.array([0x80000000, 0x7FC01234, 0xFF800001, 0x00000001], dtype=np.uint32)
    x = bits.view(np.float32)
    assert np.array_equal(velkor.upsample(x, 3, 2)[2::3].view(np.uint32), bits)
    assert np.array_equal(velkor.downsample(x, 1)[0].view(np.uint32), bits)


def test_in_place_from_the_front_of_a_buffer(rng):
    x = rng.standard_normal(10).astype(np.float32)
    buf = np.zeros(40, np.float32)
    buf[:10] = x
    assert velkor.upsample(buf[:10], 4, 3, out=buf) is buf
    assert np.array_equal(buf, velkor.upsample(x, 4, 3))
    y, _ = velkor.downsample(buf, 4, 3, out=buf[:10])
    assert np.array_equal(y, x)
    with pytest.raises(ValueError, match="overlap"):
        velkor.upsample(buf[1:11], 2, out=buf[:20])


@pytest.mark.parametrize("fn", [velkor.upsample, lambda *a, **k: velkor.downsample(*a, **k)[0]])
def test_long_inputs_are_cut_into_calls(rng, small_calls, fn):
    x = rng.standard_normal(1000).astype(np.float32)
    whole = fn(x, 3, 1)
    small_calls(70)
    assert np.array_equal(fn(x, 3, 1), whole)
    buf = np.zeros(3000, np.float32)
    buf[:1000] = x
    assert np.array_equal(fn(buf[:1000], 3, 1, out=buf[: whole.size]), whole)


@pytest.mark.parametrize("factor, phase, context", [
    (0, 0, "Invalid factor value"), (-3, 0, "Invalid factor value"),
    (4, -1, "Invalid phase value"), (4, 4, "Invalid factor value"), (1, 1, "Invalid factor value"),
])
@pytest.mark.parametrize("op, fn", [("tovsUpSample", velkor.upsample), ("tovsDownSample", velkor.downsample)])
def test_rate_arguments_are_checked_in_the_library_words(op, fn, factor, phase, context):
    with pytest.raises(velkor.ArgumentError) as info:
        fn(np.zeros(4, np.float32), factor, phase)
    assert (info.value.operation, info.value.context) == (op, context)


def test_empty_inputs_and_types():
    assert velkor.upsample(np.zeros(0, np.float32), 3).size == 0
    assert velkor.downsample(np.zeros(0, np.float32), 3, 2) [1] == 2
    assert velkor.upsample([1, 2], 2).tolist() == [1, 0, 2, 0]
    assert velkor.downsample(np.arange(6), 2)[0].dtype == np.float32
    with pytest.raises(TypeError, match="complex"):
        velkor.upsample(np.zeros(3, np.complex64), 2)
    with pytest.raises(ValueError, match="1-D"):
        velkor.downsample(np.zeros((2, 2), np.float32), 2)
