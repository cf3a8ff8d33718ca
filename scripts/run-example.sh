#!/bin/sh
# Builds the programs and runs one on a bundled example in a scratch folder.
# Usage: scripts/run-example.sh [sim|w]   (default sim)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
profile="${1:-sim}"
case "$profile" in
  sim|w) ;;
  *) echo "usage: $0 [sim|w]" >&2; exit 2 ;;
esac
./scripts/need-debs.sh cmake g++ make
jobs=$(./scripts/jobs.sh)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMLFS_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$jobs" --target "mlfs_$profile" mlfs_summary >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-example-XXXXXX")
cp examples/"$profile"/* "$scratch"/
cd "$scratch"
"$root"/build/mlfs_"$profile"
echo
"$root"/build/mlfs_summary
echo
echo "Output files are in $scratch"
