"""pip install ./bindings/python: builds the extension with the project's own CMake build
(the core, the component and the WARC reader it links), offline, from Debian's packages:
cmake, a C++20 compiler, python3-dev, pybind11-dev, zlib1g-dev and setuptools. JOBS limits
the build's parallel jobs (default: one per processor)."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\([^)]*VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds the target zanhtml_python in a build tree of its own and takes the module."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        arguments = ["-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DPython_EXECUTABLE=" + sys.executable, "-DZAN_BUILD_PYTHON=ON",
                     "-DZAN_BUILD_TESTS=OFF", "-DZAN_BUILD_TOOLS=OFF",
                     "-DZAN_BUILD_PACKAGES=OFF", "-DZAN_BUILD_EXAMPLES=OFF", "-DZAN_BUILD_NODE=OFF",
                     "-DZAN_INSTALL=OFF"]
        try:
            import pybind11
            arguments.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # pybind11-dev's config in /usr
        jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
        subprocess.check_call(["cmake", *arguments])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "zanhtml_python",
                               "-j" + jobs])
        built = next((build / "python" / "zanhtml").glob("_zanhtml*.so"), None)
        if built is None:
            sys.exit("the build made no module: see CMake's 'Python module:' line above")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="zanhtml",
    version=version(),
    description="A push HTML scanner: events of a document, filtered in C++, and Dask "
    "pipelines over crawls",
    packages=["zanhtml"],
    package_data={"zanhtml": ["py.typed", "_zanhtml.pyi"]},
    ext_modules=[Extension("zanhtml._zanhtml", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.8",
    extras_require={"cluster": ["dask[bag]", "distributed"]},
    zip_safe=False,
)
