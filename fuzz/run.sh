#!/bin/sh
# Builds the start-up fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each profile's target for
# a bounded time from the seed corpus. Fails on any finding; the input that
# showed it is left in build-fuzz/artifacts-<profile>/.
# Usage: fuzz/run.sh [SECONDS_PER_PROFILE]   (default 60)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j "$jobs"
# The targets make their scratch folders in a temporary folder of their own,
# which must be empty again when they end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for profile in sim w; do
  work=build-fuzz/corpus-$profile
  artifacts=build-fuzz/artifacts-$profile/
  log=build-fuzz/fuzz-$profile.log
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_start_up_$profile for ${seconds}s"
  # New inputs go to the first folder; the seeds in fuzz/corpus stay as they are.
  if ! TMPDIR="$scratch" ./build-fuzz/fuzz_start_up_$profile -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$work" fuzz/corpus/$profile \
      >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_start_up_$profile found a fault; see $log and $artifacts" >&2
    exit 1
  fi
  grep -E 'DONE|stat::number_of_executed_units|stat::average_exec_per_sec' "$log"
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "fuzz_start_up_$profile left its scratch folder behind: $(ls "$scratch")" >&2
    exit 1
  fi
done
