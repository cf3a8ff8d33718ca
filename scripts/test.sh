#!/bin/sh
# Builds the programs and all tests, then runs the tests.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMLFS_BUILD_TESTS=ON -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
