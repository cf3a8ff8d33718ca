#!/bin/sh
# Fit benchmark: draws data sets of both profiles with the simulator (10 + 10
# level-1 records per unit on average), runs the fit at 1, 2 and 8 threads
# and all cores in a fresh process each (bench/fit_bench.cpp), and prints
# one table row per run: start-up and `wc -w` on the same three files, the
# median time of a pass, ns per unit and pass, the speed-up of a pass over
# one thread, and the peak resident memory per unit and per record.
# When the build has mlfs_bench_fit_runtime (the core of `mlfs --profile`),
# every run is repeated with it on the profile's description, in a second
# row marked `--profile`, with the ratio of its pass time to the compiled
# program's ("vs compiled"; 1.00 in the compiled rows).
# Usage: bench/fit.sh BUILD_DIR [SCRATCH_DIR] [SIZES...]
# (default sizes 1000 10000 100000; every data set is deleted after its runs)
set -eu
build=$(cd "${1:?usage: fit.sh BUILD_DIR [SCRATCH_DIR] [SIZES...]}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${2:-${TMPDIR:-/tmp}/mlfs_fit_bench}
[ $# -ge 2 ] && shift 2 || shift $#
sizes=${*:-1000 10000 100000}
all=$(nproc)
runtime="$build/bench/mlfs_bench_fit_runtime"
[ -x "$runtime" ] || runtime=""
mkdir -p "$scratch"
printf '| profile | core | units | records | threads | passes | start-up s | wc -w s | pass s | ns / unit / pass | speed-up | vs compiled | RSS / unit | RSS / record |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
# one table row: profile core units records threads passes start-up wc pass
# one-thread-pass compiled-pass rss-kb
row() {
  echo "$@" |
    awk '{ printf "| %s | %s | %d | %d | %d | %d | %.2f | %.2f | %.4f | %.0f | %.2f | %.2f | %.0f B | %.0f B |\n",
            $1, $2, $3, $4, $5, $6, $7, $8, $9, $9 / $3 * 1e9, $10 / $9, $9 / $11,
            $12 * 1024 / $3, $12 * 1024 / $4 }'
}
for profile in sim w; do
  case $profile in
    sim) description="$root/profiles/sim.profile" ;;
    w) description="$root/profiles/L1Cw8Rw1R2A.profile" ;;
  esac
  for n in $sizes; do
    dir="$scratch/${profile}_$n"
    rm -rf "$dir"
    "$build/tools/mlfs_simulate_$profile" --out "$dir" --units "$n" --records-R 10 \
      --records-C 10 --seed 1 >/dev/null
    cd "$dir"
    records=$(($(cat ./*L1R*.dat | wc -l) + $(cat ./*L1C*.dat | wc -l)))
    t0=$(date +%s.%N)
    wc -w ./*.dat >/dev/null
    wc=$(echo "$(date +%s.%N) - $t0" | bc)
    one=""
    one_r=""
    counts=$(for t in 1 2 8 "$all"; do [ "$t" -le "$all" ] && echo "$t"; done | sort -n | uniq)
    for t in $counts; do
      line=$(MLFS_THREADS=$t "$build/bench/mlfs_bench_fit_$profile" 2>&1 >/dev/null)
      eval "$(echo "$line" | tr ' ' '\n' | sed 's/^/b_/')"
      [ -z "$one" ] && one=$b_pass_s
      row "$profile" compiled "$n" "$records" "$t" "$b_passes" "$b_startup_s" "$wc" \
        "$b_pass_s" "$one" "$b_pass_s" "$b_peak_rss_kb"
      if [ -n "$runtime" ]; then
        line=$(MLFS_THREADS=$t "$runtime" "$description" 2>&1 >/dev/null)
        eval "$(echo "$line" | tr ' ' '\n' | sed 's/^/r_/')"
        [ -z "$one_r" ] && one_r=$r_pass_s
        row "$profile" --profile "$n" "$records" "$t" "$r_passes" "$r_startup_s" "$wc" \
          "$r_pass_s" "$one_r" "$b_pass_s" "$r_peak_rss_kb"
      fi
    done
    cd - >/dev/null
    rm -rf "$dir"
  done
done
rmdir "$scratch" 2>/dev/null || true
