# Builds the package mlfs: its pure-Python modules and the extension
# mlfs._core, which compiles the library's sources (src/library_sources.txt,
# the list the library and the R package are built from) with the binding. The sources
# are those of the clone this folder sits in.
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def project_version():
    """The one version of the project: VERSION in project() of CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(mlfs VERSION ([0-9]+\.[0-9]+\.[0-9]+)", f.read())
    if m is None:
        raise SystemExit("setup.py: no project(mlfs VERSION ...) in " + ROOT + "/CMakeLists.txt")
    return m.group(1)


def library_sources():
    """The library's sources: the lines of src/library_sources.txt, without
    those starting with '#' and the blank ones, relative to src/."""
    listing = os.path.join(ROOT, "src", "library_sources.txt")
    if not os.path.exists(listing):
        raise SystemExit("setup.py: " + listing + " not found; build the package from a clone "
                         "of mlfs (python3 -m pip install --no-build-isolation ./python)")
    with open(listing, encoding="utf-8") as f:
        return [os.path.join(ROOT, "src", line.strip()) for line in f
                if line.strip() and not line.startswith("#")]


VERSION = project_version()
GENERATED = os.path.join(HERE, "build", "generated")
os.makedirs(GENERATED, exist_ok=True)
header = '// Written by setup.py from the project\'s VERSION.\n#pragma once\n#define MLFS_VERSION "%s"\n' % VERSION
path = os.path.join(GENERATED, "mlfs_version.h")
if not os.path.exists(path) or open(path, encoding="utf-8").read() != header:
    with open(path, "w", encoding="utf-8") as f:
        f.write(header)

# Every floating-point operation as written: no fused multiply-add, no
# reassociation, so the doubles are those of the programs.
FP_FLAGS = ["-ffp-contract=off", "-fno-fast-math"]

ParallelCompile("MLFS_BUILD_JOBS", default=0).install()

core = Pybind11Extension(
    "mlfs._core",
    [os.path.join(HERE, "src", "core.cpp")] + library_sources(),
    include_dirs=[os.path.join(ROOT, d) for d in ("src", "include", "cmake/runtime")] + [GENERATED],
    cxx_std=20,
    extra_compile_args=FP_FLAGS,
    extra_link_args=FP_FLAGS + ["-pthread"],
)

setup(
    name="mlfs",
    version=VERSION,
    description="Maximum-likelihood estimation of two-level normal models with missing outcomes",
    license="MIT",
    packages=["mlfs"],
    ext_modules=[core],
    cmdclass={"build_ext": build_ext},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas", "patsy"],
    zip_safe=False,
)
