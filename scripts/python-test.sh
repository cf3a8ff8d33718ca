#!/bin/sh
# Runs the tests of the Python package python/ (pytest) against the program
# build/mlfs (built by scripts/test.sh) and the bundled examples: it installs
# the package with pip into a fresh venv over the system's Python (which
# brings numpy, pandas, pytest and pybind11 from Debian), as the README
# shows. When they cannot run it says why and fails.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/need-debs.sh python3-venv python3-dev python3-pybind11 pybind11-dev python3-pandas python3-numpy python3-patsy \
  python3-statsmodels python3-pytest
python=/usr/bin/python3
if [ ! -x build/mlfs ]; then
  echo "Python tests did not run: build/mlfs is missing (scripts/test.sh builds it)" >&2
  exit 1
fi
venv=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-venv-XXXXXX")
trap 'rm -rf "$venv"' EXIT
"$python" -m venv --system-site-packages "$venv"
# The extension compiles the library: with MLFS_BUILD_JOBS jobs, or the -j of
# MAKEFLAGS, or on every core (scripts/jobs.sh).
MLFS_BUILD_JOBS=$(./scripts/jobs.sh) \
  "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index ./python
# From outside the clone, so that the installed package is the one imported.
cd "$venv"
MLFS_SOURCE_DIR="$root" MLFS_PROGRAM_DIR="$root/build" \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
