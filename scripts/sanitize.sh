#!/bin/sh
# Builds the programs and all tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize, then runs the tests. Any
# report ends the offending process with a failure, so the suite fails.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# GCC's maybe-uninitialized analysis gives false reports on instrumented
# code (inside the standard library's <regex> and <functional>), so that one
# warning is off in this build only.
extra=""
if "${CXX:-c++}" --version 2>/dev/null | grep -q 'Free Software Foundation'; then
  extra="-Wno-maybe-uninitialized"
fi
# The shipped profiles and the test profiles with no level-2 covariate and with
# designs of their own: the same source as the others, at other sizes.
cmake -S . -B build-sanitize -DMLFS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMLFS_TEST_PROFILE_NAMES="test_now2;test_design" -DMLFS_RUNTIME_TEST_PROFILES="test_design" \
  -DCMAKE_CXX_FLAGS="$extra" -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS UBSAN_OPTIONS
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure
