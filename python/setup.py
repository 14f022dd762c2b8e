"""Build the velkor package with the built libvelkor inside it.

No compiler step: the library is built by CMake beforehand, and this copies
it into the package.  Which library file is carried:

* the environment variable VELKOR_BUNDLE_LIBRARY (a path to libvelkor.so),
* else the release build of the surrounding tree, ../build/release.

VELKOR_BUILD_TEMP, if set, receives setuptools' build directories.

Install from the source tree without any download, next to Debian's numpy:

    python3 -m venv --system-site-packages venv
    venv/bin/python -m pip install --no-build-isolation --no-index ./python
"""

import os
import shutil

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


def build_options():
    temp = os.environ.get(ENV_BUILD_TEMP)
    if not temp:
        return {}
    os.makedirs(temp, exist_ok=True)
    return {"build": {"build_base": os.path.join(temp, "build")}, "egg_info": {"egg_base": temp}}


setup(
    name="velkor",
    version="1.0.0",
    description="Single-precision signal processing (libvelkor) for numpy arrays",
    packages=["velkor"],
    python_requires=">=3.8",
    install_requires=["numpy"],
    cmdclass={"build_py": BuildWithLibrary},
    distclass=BinaryDistribution,
    zip_safe=False,
    options=build_options(),
)
