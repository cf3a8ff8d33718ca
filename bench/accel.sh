#!/bin/sh
# The two loops of the estimator side by side: the default loop and the
# accelerated loop (MLFS_ACCEL=squarem) on simulated data sets of both
# profiles, crawling (a kind-R random slope with true variance 1e-12 and no
# covariances, so the fit creeps towards a nearly singular v2) and ordinary
# (the simulator's built-in values), each from the neutral start.
# Prints a Markdown table: passes, wall-clock seconds and the final
# log-likelihood of each loop.
# Usage: bench/accel.sh BUILD_DIR [SCRATCH_DIR] [SEEDS...]
# MLFS_THREADS is passed on (default here: 2, which suits a few hundred units).
set -eu
build=$(cd "${1:?usage: accel.sh BUILD_DIR [SCRATCH_DIR] [SEEDS...]}" && pwd)
scratch=${2:-${TMPDIR:-/tmp}/mlfs_accel_bench}
[ $# -ge 2 ] && shift 2 || shift $#
seeds=${*:-3 4}
MLFS_THREADS=${MLFS_THREADS:-2}
export MLFS_THREADS
mkdir -p "$scratch"

now() { date +%s.%N; }

# slope_free IN OUT: the true values of IN with row and column 1 of v2 (the
# kind-R slope) zero but for a variance of 1e-12.
slope_free() {
    awk -v d2="$3" 'BEGIN { RS = "[ \t\n]+" }
        NF { k = n++; i = int(k / d2); j = k % d2
             if (k < d2 * d2 && (i == 1 || j == 1)) $0 = (i == j) ? "1e-12" : "0"
             printf "%s\n", $0 }' "$1" > "$2"
}

# run PROFILE DIR MODE: one fit; prints "passes seconds loglik fallbacks".
run() {
    prog="$build/mlfs_$1"
    work="$2/run_$3"
    rm -rf "$work"
    mkdir "$work"
    cp "$2"/data/* "$work"/
    t0=$(now)
    (cd "$work" && MLFS_ACCEL=$3 "$prog" > console.txt)
    t1=$(now)
    out=$(ls "$work"/*.out | grep -v res.out)
    itr=$(ls "$work"/*.itr)
    passes=$(cat "$itr")
    loglik=$(sed -n 's/^newlogl: \([^,]*\),.*/\1/p' "$out")
    fallbacks=$(sed -n 's/^MLFS_ACCEL=squarem: .* \([0-9]*\) fallbacks$/\1/p' "$work/console.txt")
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
    echo "$passes $secs $loglik ${fallbacks:--}"
}

echo "| profile | set | units | seed | default passes | default s | default log-likelihood | squarem passes | squarem s | squarem log-likelihood | fallbacks | pass ratio |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for profile in sim w; do
    sim="$build/tools/mlfs_simulate_$profile"
    if [ "$profile" = sim ]; then d2=5; else d2=7; fi
    for kind in crawling ordinary; do
        for seed in $seeds; do
            dir="$scratch/${profile}_${kind}_$seed"
            rm -rf "$dir"
            mkdir -p "$dir"
            if [ "$kind" = crawling ]; then
                units=300
                "$sim" --out "$dir/tmp" --units 10 >/dev/null
                slope_free "$dir/tmp/true_values.txt" "$dir/true_values.txt" "$d2"
                "$sim" --out "$dir/data" --units $units --seed "$seed" \
                    --true-values "$dir/true_values.txt" >/dev/null
            else
                units=1000
                "$sim" --out "$dir/data" --units $units --seed "$seed" >/dev/null
            fi
            rm -f "$dir/data/true_values.txt"
            set -- $(run "$profile" "$dir" none)
            dp=$1 ds=$2 dl=$3
            set -- $(run "$profile" "$dir" squarem)
            ap=$1 as=$2 al=$3 af=$4
            ratio=$(awk -v a="$dp" -v b="$ap" 'BEGIN { printf "%.1f", a / b }')
            echo "| $profile | $kind | $units | $seed | $dp | $ds | $dl | $ap | $as | $al | $af | $ratio |"
            rm -rf "$dir"
        done
    done
done
rmdir "$scratch" 2>/dev/null || true
