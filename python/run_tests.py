"""Build the velkor wheel, install it into a fresh virtual environment, test it.

Run by ctest with the system interpreter that has Debian's numpy, scipy,
pytest, pip, setuptools and wheel:

    /usr/bin/python3 python/run_tests.py --library build/release/libvelkor.so.1 \
        --work build/release/python

Nothing is downloaded:

1. ``pip wheel`` builds WORK/dist/velkor-*.whl from this source tree with the
   given library inside it (no build isolation, no index), and the wheel is
   checked to be a platform wheel that carries exactly that library;
2. WORK/venv is made afresh with --system-site-packages (so Debian's numpy
   is seen) and the wheel is installed into it with --no-index --no-deps;
3. the installed package, outside the source tree, runs a filter;
4. pytest runs the tests against the installed copy.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Step 3: the installed package loads its own copy of the library and filters
# (the worked example of a one-section cascade).
SMOKE = """
import os, sys
import numpy as np
import velkor
packaged = os.path.join(os.path.dirname(velkor.__file__), "libvelkor.so")
assert velkor.library_path == packaged, (velkor.library_path, packaged)
assert "site-packages" in packaged, packaged
y = velkor.IirFilter.from_sos([[1, 2, 1, 2, 0.5, 0.25]]).filter([1.0, 0.0, 0.0])
assert y.dtype == np.float32 and y.tolist() == [0.5, 0.875, 0.21875], y
print("installed velkor filters:", y.tolist(), "with", packaged)
"""


def run(cmd, **kw):
    shown = ["<smoke test>" if arg == SMOKE else arg for arg in cmd]
    print("+", " ".join(shown), flush=True)
    return subprocess.run(cmd, **kw).returncode


def check_wheel(path, library):
    """The wheel is a platform wheel and carries the library it was given."""
    name = os.path.basename(path)
    tag = name[:-len(".whl")].split("-")[-3:]
    if tag[-1] == "any" or not tag[-1]:
        return f"{name} is not a platform wheel (tag {'-'.join(tag)})"
    with zipfile.ZipFile(path) as whl:
        names = whl.namelist()
        if "velkor/libvelkor.so" not in names:
            return f"{name} does not carry velkor/libvelkor.so: {names}"
        with open(library, "rb") as f:
            if whl.read("velkor/libvelkor.so") != f.read():
                return f"{name} carries another library than {library}"
        wheel_meta = next(n for n in names if n.endswith(".dist-info/WHEEL"))
        if b"Root-Is-Purelib: false" not in whl.read(wheel_meta):
            return f"{name} says it is pure Python"
    print(f"{name}: platform wheel with velkor/libvelkor.so ({os.path.getsize(library)} bytes)", flush=True)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", required=True, help="the built libvelkor to carry in the package")
    ap.add_argument("--work", required=True, help="directory for the wheel and the environment (recreated)")
    ap.add_argument("pytest_args", nargs="*")
    args = ap.parse_args()
    library = os.path.realpath(args.library)
    work = os.path.abspath(args.work)

    env = dict(os.environ, VELKOR_BUNDLE_LIBRARY=library,
               VELKOR_BUILD_TEMP=os.path.join(work, "setuptools"),
               PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("VELKOR_LIBRARY", None)  # test the copy inside the package

    dist = os.path.join(work, "dist")
    shutil.rmtree(dist, ignore_errors=True)
    if run([sys.executable, "-m", "pip", "wheel", "-q", "--no-build-isolation", "--no-deps", "--no-index",
            "-w", dist, HERE], env=env):
        return "building the wheel failed"
    wheels = glob.glob(os.path.join(dist, "velkor-*.whl"))
    if len(wheels) != 1:
        return f"expected one velkor wheel in {dist}, found {wheels}"
    problem = check_wheel(wheels[0], library)
    if problem:
        return problem

    venv = os.path.join(work, "venv")
    shutil.rmtree(venv, ignore_errors=True)
    if run([sys.executable, "-m", "venv", "--system-site-packages", venv]):
        return "creating the virtual environment failed (is python3-venv installed?)"
    python = os.path.join(venv, "bin", "python")
    if run([python, "-m", "pip", "install", "-q", "--no-index", "--no-deps", wheels[0]], env=env):
        return "installing the wheel failed"
    # From the work directory, so that the source tree's velkor/ (which has
    # no library) cannot shadow the installed package.
    if run([python, "-c", SMOKE], env=env, cwd=work):
        return "the installed package did not run a filter"
    return run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", os.path.join(HERE, "tests")]
               + args.pytest_args, env=env, cwd=work)


if __name__ == "__main__":
    sys.exit(main())
