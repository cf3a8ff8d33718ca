#!/bin/sh
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize and runs it. Any report ends the offending process with a
# failure, so the suite fails.
#
# What runs under the sanitizers, and why it is enough:
#   - Every test executable that builds once for all profiles: the matrix
#     toolkit, the imputation draws, the bounded Newton maximiser, the
#     Cholesky scale, the core for shapes read at run time (its unit steps,
#     the general model against the dense oracle, whole runs of mlfs
#     --profile on the general model's test profiles, mlfs' command line),
#     the library's C interface, the description files and mlfs_summary.
#   - Every test of the shipped profiles sim and w: the unit tests of the
#     readers, the patterns, the unit steps, the updates and the fit loop,
#     and the whole runs of the programs that users run; but not w's tests
#     of the accelerated loop and the Newton finish (program_accel_test).
#     That loop steps along the parameter vector the same way whatever its
#     length, and it runs here for sim's core and for the runtime core (on
#     test_design, below); on w its crawl of a slowly converging set takes
#     twice as long as all of w's other tests.
#   - Every test of test_design, whose level-2 designs are its own, both
#     against mlfs_test_design and against mlfs --profile with its
#     description (the runtime core on a shape of the first model); but
#     the tests of the accelerated loop only through mlfs --profile: those
#     against mlfs_test_design run the loop of sim's core at other sizes,
#     and their crawls take twice as long as all of its other tests.
#   - Of the accelerated loop and the Newton finish, every test but the two
#     that count the passes on a slowly converging set (...OnACrawlingSet):
#     theirs are thousands of plain passes, the code of every other test,
#     and under the sanitizers they took a fifth of the suite's time. The
#     cycles' and the finish's own code runs in the others (a trial pass
#     that fails, a singular maximum, units too large for the finish); the
#     counts are checked in the ordinary build.
# The other test profiles are the same source at other sizes; they run in
# the ordinary build. The shape without level-2 covariates still runs here,
# through the runtime core (test_gen_bivariate in the general runs).
# The benchmarks and the writer of the stored inputs are not built: no test
# runs them.
#
# -O1 -g1: the sanitizers' checks are the same at -O1 as at -O2, and -O1
# keeps more of the loads and stores that they check; -g1 keeps the line
# tables that their reports print. Together they halve the time of this
# build.
set -eu
cd "$(dirname "$0")/.."
build=build-sanitize
jobs=$(./scripts/jobs.sh)
generator=$(./scripts/generator.sh "$build")
# GCC's maybe-uninitialized analysis gives false reports on instrumented
# code (inside the standard library's <regex> and <functional>), so that one
# warning is off in this build only.
extra=""
if "${CXX:-c++}" --version 2>/dev/null | grep -q 'Free Software Foundation'; then
  extra="-Wno-maybe-uninitialized"
fi
cmake -S . -B "$build" $generator -DMLFS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DMLFS_TEST_PROFILE_NAMES="test_design" -DMLFS_RUNTIME_TEST_PROFILES="test_design" \
  -DCMAKE_CXX_FLAGS="$extra" -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
# The test executables are those whose tests ctest includes (the files
# <target>[1]_include.cmake beside each folder's CTestTestfile.cmake); the
# programs they run come with them as dependencies, and mlfs for the tests
# that run it from a script.
targets=$(find "$build" -name CTestTestfile.cmake -exec \
  sed -n 's|^include(".*/\([^/]*\)\[1\]_include\.cmake")$|\1|p' {} + |
  grep -vxE 'program_accel_test_(w|test_design)' | sort)
[ -n "$targets" ] || { echo "sanitize: no test executables in $build" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target mlfs $targets
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS UBSAN_OPTIONS
# The tests of the executables left out above are listed as <target>_NOT_BUILT.
ctest --test-dir "$build" -j "$jobs" --output-on-failure -E '_NOT_BUILT$|OnACrawlingSet$'
