import ctypes

import numpy as np
import pytest

import velkor
from velkor import _library


def pytest_report_header(config):
    return f"velkor {velkor.__version__} from {velkor.__file__}, library {velkor.library_path}"


@pytest.fixture
def rng():
    return np.random.default_rng(20240515)


class CallRecorder:
    """Wraps library functions to record the addresses they are given."""

    def __init__(self, monkeypatch):
        self.calls = []
        self._monkeypatch = monkeypatch

    def watch(self, name):
        real = getattr(_library.lib, name)

        def spy(*args):
            self.calls.append((name, args))
            return real(*args)

        self._monkeypatch.setattr(_library.lib, name, spy)

    def addresses(self, name):
        return [a for n, args in self.calls if n == name for a in args if isinstance(a, int)]


@pytest.fixture
def recorder(monkeypatch):
    return CallRecorder(monkeypatch)


@pytest.fixture
def small_calls(monkeypatch):
    """Lower the per-call element limit, so that the pieces long arrays are
    cut into can be seen with small arrays."""
    def set_limit(n):
        monkeypatch.setattr(velkor._checks, "CALL_LIMIT", n)
    return set_limit


def misaligned(values, dtype=np.float32):
    """An element-aligned array whose address is 4 past a multiple of 16."""
    values = np.asarray(values, dtype=dtype)
    raw = np.zeros(values.nbytes + 32, dtype=np.uint8)
    start = (-raw.ctypes.data) % 16 + 4
    out = raw[start:start + values.nbytes].view(dtype).reshape(values.shape)
    out[...] = values
    return out


def f32_tol(reference, scale_with=None):
    """A float32 error bound for results of the size of `reference`."""
    ref = np.asarray(reference)
    scale = np.max(np.abs(ref)) if scale_with is None else scale_with
    return float(scale) * 1e-5 + 1e-30
