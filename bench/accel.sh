#!/bin/sh
# The three loops of the estimator side by side: the default loop, the
# accelerated loop (MLFS_ACCEL=squarem) and its Newton finish
# (MLFS_ACCEL=newton), on simulated data sets of both profiles: crawling (a
# kind-R random slope with true variance 1e-12 and no covariances, so the
# fit creeps towards a nearly singular v2), singular (the kind-R slope
# exactly 0.7 times the kind-R intercept, so v2 is singular and about half
# of the sets have their maximum on the boundary) and ordinary (the
# simulator's built-in values), each from the neutral start.
# Prints a Markdown table: passes (and Newton iterations), wall-clock
# seconds and the final log-likelihood of each loop, and each loop's
# distance below the best log-likelihood that any loop reaches on the set
# (the Newton finish runs to a projected gradient of 1e-9 relative).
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

# together IN OUT D2: the true values of IN with the kind-R slope (row and
# column 1 of v2) 0.7 times the kind-R intercept (row and column 0).
together() {
    awk -v d2="$3" 'BEGIN { RS = "[ \t\n]+" }
        NF { v[n++] = $0 }
        END { for (k = 0; k < n; k++) { i = int(k / d2); j = k % d2; x = v[k]
                if (k < d2 * d2) {
                    if (i == 1 && j == 1) x = 0.49 * v[0]
                    else if (i == 1) x = 0.7 * v[j]
                    else if (j == 1) x = 0.7 * v[i * d2] }
                printf "%.17g\n", x } }' "$1" > "$2"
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
    newton=$(sed -n 's/^MLFS_ACCEL=newton: .* \([0-9]*\) Newton iterations.*/\1/p' "$work/console.txt")
    [ -n "$newton" ] && passes="$passes ($newton)" && passes=$(echo "$passes" | tr ' ' '_')
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
    echo "$passes $secs $loglik ${fallbacks:--}"
}

echo "| profile | set | units | seed | default passes | s | below best | squarem passes | s | below best | newton passes (iterations) | s | below best | best log-likelihood | newton s / default s |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for profile in sim w; do
    sim="$build/tools/mlfs_simulate_$profile"
    if [ "$profile" = sim ]; then d2=5; else d2=7; fi
    for kind in crawling singular ordinary; do
        for seed in $seeds; do
            dir="$scratch/${profile}_${kind}_$seed"
            rm -rf "$dir"
            mkdir -p "$dir"
            if [ "$kind" = ordinary ]; then
                units=1000
                "$sim" --out "$dir/data" --units $units --seed "$seed" >/dev/null
            else
                units=300
                "$sim" --out "$dir/tmp" --units 10 >/dev/null
                if [ "$kind" = crawling ]; then
                    slope_free "$dir/tmp/true_values.txt" "$dir/true_values.txt" "$d2"
                else
                    together "$dir/tmp/true_values.txt" "$dir/true_values.txt" "$d2"
                fi
                "$sim" --out "$dir/data" --units $units --seed "$seed" \
                    --true-values "$dir/true_values.txt" >/dev/null
            fi
            rm -f "$dir/data/true_values.txt"
            set -- $(run "$profile" "$dir" none)
            dp=$1 ds=$2 dl=$3
            set -- $(run "$profile" "$dir" squarem)
            ap=$1 as=$2 al=$3
            set -- $(run "$profile" "$dir" newton)
            np=$(echo "$1" | tr '_' ' ') ns=$2 nl=$3
            best=$(awk -v a="$dl" -v b="$al" -v c="$nl" 'BEGIN { m = a; if (b > m) m = b; if (c > m) m = c; printf "%.6f", m }')
            below() { awk -v b="$best" -v x="$1" 'BEGIN { printf "%.6f", b - x }'; }
            ratio=$(awk -v a="$ds" -v b="$ns" 'BEGIN { printf "%.2f", b / a }')
            echo "| $profile | $kind | $units | $seed | $dp | $ds | $(below "$dl") | $ap | $as | $(below "$al") | $np | $ns | $(below "$nl") | $best | $ratio |"
            rm -rf "$dir"
        done
    done
done
rmdir "$scratch" 2>/dev/null || true
