#!/bin/sh
# Builds the programs and tests with ThreadSanitizer in build-tsan and runs
# the tests whose runs use several threads (whole runs at several thread
# counts, the fused pass against the staged one, bad input read by two
# threads, the Newton finish of the library on seven threads). A data race
# ends the offending process with a failure, so the suite fails.
# They run for the cores of the shipped profiles sim and w and for the
# runtime core (through the C interface, on the general model's test
# profiles); the test profiles of tests/profiles are not built: their cores
# are the same source as sim's and w's, threaded the same way, at other
# sizes.
set -eu
cd "$(dirname "$0")/.."
build=build-tsan
jobs=$(./scripts/jobs.sh)
generator=$(./scripts/generator.sh "$build")
# -g1: the line tables that the reports print, without the variables'
# descriptions, which no report reads.
cmake -S . -B "$build" $generator -DMLFS_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DMLFS_TEST_PROFILE_NAMES="" -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
# Only the tests that run several threads.
targets=""
for profile in sim w; do
  targets="$targets program_run_test_$profile fit_fused_test_$profile data_bad_input_$profile"
done
targets="$targets api_c_test cluster_general_oracle_test"
cmake --build "$build" -j "$jobs" --target $targets
TSAN_OPTIONS=halt_on_error=1:exitcode=66
export TSAN_OPTIONS
ctest --test-dir "$build" -j "$jobs" --output-on-failure -R 'Threads\.|FusedPass\.|WholeRun\.|BadInputRun\.|CApi\.TwoShapes|OnAnyNumberOfThreads|TheNewtonFinishIsTheProgramsToo'
