#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each one for a bounded
# time from its seed corpus: the start-up targets (one per profile) for the
# given time each, the targets of the run-time core (the description parser,
# the general model's readers, the C API's tables) for a third of it each.
# Fails on any finding; the input that showed it is left in
# build-fuzz/artifacts-<target>/.
# Usage: fuzz/run.sh [SECONDS_PER_PROFILE]   (default 60)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
short=$((seconds / 3 > 0 ? seconds / 3 : 1))
jobs=$(./scripts/jobs.sh)
# -O1 -g1: the sanitizers check the same at -O1, and the line tables are what
# their reports print; the build takes a quarter less time than at -O2 -g.
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz -j "$jobs"
# The targets make their scratch folders in a temporary folder of their own,
# which must be empty again when they end.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# run TARGET CORPUS SECONDS
run() {
  work=build-fuzz/corpus-$2
  artifacts=build-fuzz/artifacts-$2/
  log=build-fuzz/fuzz-$2.log
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$1 for ${3}s"
  # New inputs go to the first folder; the seeds in fuzz/corpus stay as they are.
  if ! TMPDIR="$scratch" ./build-fuzz/fuzz_$1 -max_total_time="$3" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$work" fuzz/corpus/$2 \
      >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz_$1 found a fault; see $log and $artifacts" >&2
    exit 1
  fi
  grep -E 'DONE|stat::number_of_executed_units|stat::average_exec_per_sec' "$log"
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "fuzz_$1 left its scratch folder behind: $(ls "$scratch")" >&2
    exit 1
  fi
}
for profile in sim w; do
  run start_up_$profile "$profile" "$seconds"
done
for target in description general_readers c_api_tables; do
  run "$target" "$target" "$short"
done
