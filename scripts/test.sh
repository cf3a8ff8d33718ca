#!/bin/sh
# Builds the programs, the Python package's extension and all tests, then
# runs the tests, and the tests of the R package (scripts/r-test.sh) and of
# the Python package (scripts/python-test.sh).
set -eu
cd "$(dirname "$0")/.."
./scripts/need-debs.sh cmake g++ make libgtest-dev libgmock-dev r-base-core r-cran-nlme r-cran-testthat r-cran-lme4 r-cran-broom r-cran-mice r-cran-mitml r-cran-mlmrev r-cran-emmeans \
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-patsy python3-statsmodels
jobs=$(./scripts/jobs.sh)
# shellcheck disable=SC2046 # the generator option is two words or none
cmake -S . -B build $(./scripts/generator.sh build) -DCMAKE_BUILD_TYPE=Release -DMLFS_BUILD_TESTS=ON -DMLFS_PYTHON=ON \
  -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
./scripts/r-test.sh
./scripts/python-test.sh
