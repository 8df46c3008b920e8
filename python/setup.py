"""Builds the native module of the eyet3 package with the project's CMake, for the wheel pyproject.toml describes.

The library is built static and linked into the module, so that the wheel needs nothing of the project installed.
EYET3_SOURCE_DIR names the project's source tree when these files are built from a copy elsewhere (default: the
folder above this one). EYET3_CMAKE_ARGS adds arguments to the configuration (e.g. -DCMAKE_CXX_COMPILER=clang++); EYET3_BUILD_JOBS sets
the build's parallelism (default: the cores this process may use).
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_DIR = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = pathlib.Path(os.environ.get("EYET3_SOURCE_DIR") or PACKAGE_DIR.parent)


def project_version():
    """The version of the CMake project, which `t3 --version` shows too."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*EyeT3\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("no project(EyeT3 VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE_DIR), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DBUILD_SHARED_LIBS=OFF", "-DT3_BUILD_TESTS=OFF", "-DT3_BUILD_BENCH=OFF",
                     "-DT3_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        configure += shlex.split(os.environ.get("EYET3_CMAKE_ARGS", ""))
        jobs = os.environ.get("EYET3_BUILD_JOBS") or str(len(os.sched_getaffinity(0)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "eyet3_native", "-j", jobs], check=True)
        built = build / "python" / "eyet3"
        modules = sorted(built.glob("_eyet3*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"expected one native module in {built}, found {modules}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(modules[0], target)
        shutil.copy2(built / "_version.py", target.parent / "_version.py")  # made by CMake from the project


setup(version=project_version(), ext_modules=[Extension("eyet3._eyet3", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
