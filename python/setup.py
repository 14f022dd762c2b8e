"""Build the velkor package with the built libvelkor inside it.

No compiler step: the library is built by CMake beforehand, and this copies
it into the package.  Which library file is carried:

* the environment variable VELKOR_BUNDLE_LIBRARY (a path to libvelkor.so),
* else the release build of the surrounding tree, ../build/release.

VELKOR_BUILD_TEMP, if set, receives setuptools' build directories.

Install from the source tree without any download, next to Debian's numpy,
in an environment made from the interpreter that has it (Debian's
/usr/bin/python3 with python3-numpy, python3-venv, python3-pip,
python3-setuptools and python3-wheel):

    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/python -m pip install --no-build-isolation --no-index ./python

Without build isolation nothing is downloaded, so numpy (which the package
needs at run time) and wheel (which builds the wheel pip installs, where
setuptools cannot do it alone) must already be there: the build stops with
a message naming what is missing before it starts.
"""

import importlib.util
import os
import shutil
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ENV_BUNDLE = "VELKOR_BUNDLE_LIBRARY"
# Where setuptools puts its build and egg-info directories; the test driver
# points it into the CMake build tree, so that builds from two trees at once
# do not share (and the source tree stays clean).
ENV_BUILD_TEMP = "VELKOR_BUILD_TEMP"


def library_to_bundle():
    path = os.environ.get(ENV_BUNDLE)
    if path:
        if not os.path.isfile(path):
            raise SystemExit(f"velkor: {ENV_BUNDLE}={path!r} is not a file")
        return path
    path = os.path.join(os.path.dirname(HERE), "build", "release", "libvelkor.so.1")
    if os.path.isfile(path):
        return path
    raise SystemExit("velkor: no built library to carry; build it first"
                     " (cmake --preset release && cmake --build --preset release)"
                     f" or set {ENV_BUNDLE} to the libvelkor.so to carry")


def missing_prerequisites():
    """What this interpreter lacks for an install without downloads."""
    missing = []
    if importlib.util.find_spec("numpy") is None:
        missing.append("numpy (Debian: python3-numpy)")
    try:
        # setuptools 70.1 and later build wheels without the wheel package.
        import setuptools.command.bdist_wheel  # noqa: F401
    except ImportError:
        if importlib.util.find_spec("wheel") is None:
            missing.append("wheel (Debian: python3-wheel)")
    return missing


def check_prerequisites():
    missing = missing_prerequisites()
    if not missing:
        return
    raise SystemExit(
        f"velkor: cannot install with {sys.executable}: it has no {' and no '.join(missing)}.\n"
        "velkor: make the environment from the interpreter that has them, for example\n"
        "velkor:     /usr/bin/python3 -m venv --system-site-packages venv\n"
        "velkor:     venv/bin/python -m pip install --no-build-isolation --no-index ./python\n"
        "velkor: after apt-get install python3-numpy python3-venv python3-pip python3-setuptools python3-wheel,\n"
        "velkor: or install the missing packages into this environment first.")


class BuildWithLibrary(build_py):
    """build_py that puts the shared library into the package directory."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "velkor", "libvelkor.so")
        # copyfile follows the soname symlinks: the package holds the file itself.
        shutil.copyfile(library_to_bundle(), target)
        os.chmod(target, 0o755)


class BinaryDistribution(Distribution):
    # The wheel carries a native library, so it is tagged for this platform.
    def has_ext_modules(self):
        return True


def wheel_command():
    """bdist_wheel tagged py3-none-<platform>: the package is loaded through
    ctypes and has no extension module, so one wheel serves every Python 3
    on the platform the library was built for (not only this interpreter's
    ABI, which is what a distribution with native parts gets by default)."""
    try:
        from setuptools.command.bdist_wheel import bdist_wheel  # setuptools >= 70.1
    except ImportError:
        try:
            from wheel.bdist_wheel import bdist_wheel
        except ImportError:
            return {}

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    return {"bdist_wheel": PlatformWheel}


def build_options():
    temp = os.environ.get(ENV_BUILD_TEMP)
    if not temp:
        return {}
    os.makedirs(temp, exist_ok=True)
    return {"build": {"build_base": os.path.join(temp, "build")}, "egg_info": {"egg_base": temp}}


check_prerequisites()

setup(
    name="velkor",
    version="1.0.0",
    description="Single-precision signal processing (libvelkor) for numpy arrays",
    packages=["velkor"],
    python_requires=">=3.8",
    install_requires=["numpy"],
    cmdclass={"build_py": BuildWithLibrary, **wheel_command()},
    distclass=BinaryDistribution,
    zip_safe=False,
    options=build_options(),
)
