#!/bin/sh
# Reading benchmark: simulates profile-sim data sets of 10^4, 10^5 and 10^6
# level-2 units with about 10 records of each kind per unit, and times the
# estimator's start-up on each in a fresh process (bench/read_bench.cpp).
# Usage: bench/read_bench.sh BUILD_DIR [SCRATCH_DIR] [SIZES...]
# Every data set is deleted after its run.
set -eu
build=${1:?usage: read_bench.sh BUILD_DIR [SCRATCH_DIR] [SIZES...]}
scratch=${2:-${TMPDIR:-/tmp}/mlfs_read_bench}
[ $# -ge 2 ] && shift 2 || shift $#
sizes=${*:-10000 100000 1000000}
mkdir -p "$scratch"
for n in $sizes; do
    dir="$scratch/units_$n"
    "$build/tools/mlfs_simulate_sim" --out "$dir" --units "$n" --records-R 10 --records-C 10 \
        --seed 1 >/dev/null
    echo "== $n level-2 units"
    "$build/bench/mlfs_bench_read" "$dir"
    rm -rf "$dir"
done
rmdir "$scratch" 2>/dev/null || true
