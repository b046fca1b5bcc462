"""pip install ./bindings/python, offline, into a virtual environment with the system's site
packages (setuptools, wheel and pybind11 from Debian), as a user installs the module."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT

# What the module's build reads; copied so that the build leaves nothing in the tree.
SOURCES = ["CMakeLists.txt", "cmake", "src", "docs", "bindings/python"]


def test_pip_installs_the_module_offline(tmp_path):
    for tool in ("cmake",):
        if shutil.which(tool) is None:
            pytest.skip("%s is not installed" % tool)
    try:
        import setuptools  # noqa: F401
        import venv  # noqa: F401
    except ImportError as missing:
        pytest.skip("%s (python3-setuptools, python3-venv)" % missing)
    tree = tmp_path / "tree"
    for name in SOURCES:
        source = ROOT / name
        if source.is_dir():
            shutil.copytree(source, tree / name, ignore=shutil.ignore_patterns(
                "build", "*.egg-info", "__pycache__"))
        else:
            tree.mkdir(exist_ok=True)
            shutil.copy(source, tree / name)
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)],
                   check=True, timeout=240)
    python = environment / "bin" / "python"
    if subprocess.run([python, "-m", "pip", "--version"], capture_output=True).returncode:
        pytest.skip("pip is not installed (python3-pip)")
    # Neither the test's module (PYTHONPATH) nor the sanitizer runtimes reach the build.
    env = {k: v for k, v in os.environ.items()
           if k not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
               JOBS=os.environ.get("JOBS", "2"))
    done = subprocess.run([python, "-m", "pip", "install", str(tree / "bindings" / "python")],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    check = subprocess.run([python, "-c", """
import os, sys, zanhtml, zanhtml.cluster
folder = os.path.dirname(zanhtml.__file__)
assert folder.startswith(sys.prefix), folder
assert os.path.exists(os.path.join(folder, "py.typed"))
assert os.path.exists(os.path.join(folder, "_zanhtml.pyi"))
print(zanhtml.summary(b"<p><a href=x>")["events"]["OnTag"])
"""], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=240)
    assert check.returncode == 0, check.stderr
    assert check.stdout == "2\n"
    page = ROOT / "samples" / "sample.html"
    tool = subprocess.run([python, "-m", "zanhtml.cluster", "--serial", str(page)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=240)
    assert tool.returncode == 0 and '"OnTag":88' in tool.stdout, tool.stderr
