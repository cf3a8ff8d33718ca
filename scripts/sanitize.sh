#!/bin/sh
# Builds the programs and all tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize, then runs the tests. Any
# report ends the offending process with a failure, so the suite fails.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-sanitize -DMLFS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS UBSAN_OPTIONS
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure
