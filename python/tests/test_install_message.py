"""setup.py stops with one clear message when the interpreter lacks numpy or
wheel, before pip gets to "invalid command 'bdist_wheel'" or an unresolvable
numpy requirement; with both present it goes ahead."""

import os
import subprocess
import sys

import pytest

SETUP = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "setup.py")

# Runs setup.py in this interpreter with the named modules made unimportable
# (a None entry in sys.modules is how the import system marks a module that
# cannot be had).
RUNNER = """
import sys
for name in sys.argv[2:]:
    sys.modules[name] = None
setup = sys.argv[1]
sys.argv = [setup, "--name"]
exec(compile(open(setup).read(), setup, "exec"), {"__file__": setup, "__name__": "__main__"})
"""

NUMPY = ["numpy"]
WHEEL = ["wheel", "setuptools.command.bdist_wheel"]


def run_setup(hidden, cwd):
    return subprocess.run([sys.executable, "-c", RUNNER, SETUP, *hidden], cwd=cwd, capture_output=True, text=True)


@pytest.mark.parametrize(
    "hidden, named, not_named",
    [
        (NUMPY, ["numpy (Debian: python3-numpy)"], ["wheel"]),
        (WHEEL, ["wheel (Debian: python3-wheel)"], ["numpy"]),
        (NUMPY + WHEEL, ["numpy (Debian: python3-numpy)", "wheel (Debian: python3-wheel)"], []),
    ],
    ids=["no numpy", "no wheel", "neither"],
)
def test_a_missing_prerequisite_stops_the_install_with_one_message(hidden, named, not_named, tmp_path):
    r = run_setup(hidden, tmp_path)
    assert r.returncode != 0
    first = r.stderr.splitlines()[0] if r.stderr else ""
    assert first.startswith(f"velkor: cannot install with {sys.executable}: it has no "), r.stderr
    for text in named:
        assert text in first, r.stderr
    for text in not_named:
        assert text not in first, r.stderr
    # It says how to make an environment that has them.
    assert "/usr/bin/python3 -m venv --system-site-packages venv" in r.stderr
    assert "--no-build-isolation --no-index ./python" in r.stderr
    assert r.stdout == ""


def test_with_numpy_and_wheel_the_setup_goes_ahead(tmp_path):
    r = run_setup([], tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip().splitlines()[-1] == "velkor"
    assert "cannot install" not in r.stderr
