"""Install the velkor package into a fresh virtual environment and test it.

Run by ctest with the system interpreter that has Debian's numpy, scipy and
pytest:

    /usr/bin/python3 python/run_tests.py --library build/release/libvelkor.so.1 \
        --work build/release/python

It makes WORK/venv with --system-site-packages (so Debian's numpy is seen),
installs this package from the source tree with no download and the given
library inside it, and runs the tests against the installed copy.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, **kw):
    print("+", " ".join(cmd), flush=True)
    return subprocess.run(cmd, **kw).returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", required=True, help="the built libvelkor to carry in the package")
    ap.add_argument("--work", required=True, help="directory for the environment (recreated)")
    ap.add_argument("pytest_args", nargs="*")
    args = ap.parse_args()

    venv = os.path.join(args.work, "venv")
    shutil.rmtree(venv, ignore_errors=True)
    if run([sys.executable, "-m", "venv", "--system-site-packages", venv]):
        return "creating the virtual environment failed (is python3-venv installed?)"
    python = os.path.join(venv, "bin", "python")

    env = dict(os.environ, VELKOR_BUNDLE_LIBRARY=os.path.abspath(args.library),
               VELKOR_BUILD_TEMP=os.path.join(args.work, "setuptools"),
               PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("VELKOR_LIBRARY", None)  # test the copy inside the package
    if run([python, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index", HERE], env=env):
        return "installing the package failed"
    # From the work directory, so that the source tree's velkor/ (which has
    # no library) cannot shadow the installed package.
    return run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", os.path.join(HERE, "tests")]
               + args.pytest_args, env=env, cwd=args.work)


if __name__ == "__main__":
    sys.exit(main())
