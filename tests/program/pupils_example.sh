#!/bin/sh
# The README's example of a model without a level-2 outcome: mlfs --profile
# on examples/pupils, then its comparison with lme4 (skipped, status 77,
# when R lacks lme4).
# Usage: pupils_example.sh <mlfs> <source folder> <scratch folder>
set -e
mlfs=$1 src=$2/examples/pupils work=$3
Rscript -e 'quit(status = if (requireNamespace("lme4", quietly = TRUE)) 0 else 77)' || exit 77
rm -rf "$work" && mkdir -p "$work"
cp "$src"/pupils.profile "$src"/pupils.init "$src"/pupilsL2.dat "$src"/pupilsL1R.dat \
   "$src"/compare_lme4.R "$work"
cd "$work"
"$mlfs" --profile pupils.profile > console.txt
Rscript compare_lme4.R
