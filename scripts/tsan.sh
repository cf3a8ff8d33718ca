#!/bin/sh
# Builds the programs and tests with ThreadSanitizer in build-tsan and runs
# the tests whose runs use several threads (whole runs at several thread
# counts, the fused pass against the staged one). A data race ends the
# offending process with a failure, so the suite fails.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-tsan -DMLFS_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:exitcode=66
export TSAN_OPTIONS
ctest --test-dir build-tsan -j "$jobs" --output-on-failure -R 'Threads\.|FusedPass\.|WholeRun\.'
