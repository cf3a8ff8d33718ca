#!/bin/sh
# Runs the programs on their bundled examples under valgrind memcheck, each in
# a scratch copy of its example folder, failing on any memory error or leak.
# Usage: scripts/valgrind.sh [sim|w ...]   (default: both)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
profiles="${*:-sim w}"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMLFS_BUILD_TESTS=OFF \
  -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
for profile in $profiles; do
  cmake --build build-valgrind -j "$jobs" --target "mlfs_$profile" >/dev/null
done
for profile in $profiles; do
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-valgrind-XXXXXX")
  cp examples/"$profile"/* "$scratch"/
  echo "== mlfs_$profile on examples/$profile under valgrind"
  status=0
  (cd "$scratch" && valgrind --leak-check=full --show-leak-kinds=all --error-exitcode=9 \
    --log-file="$scratch/valgrind.log" "$root/build-valgrind/mlfs_$profile" >/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/valgrind.log"
    echo "mlfs_$profile: exit status $status under valgrind (scratch folder $scratch)" >&2
    exit 1
  fi
  sed -n 's/^==[0-9]*== //p' "$scratch/valgrind.log" | grep -E 'in use at exit|total heap usage|All heap blocks|ERROR SUMMARY'
  rm -rf "$scratch"
done
echo "valgrind: no errors, no leaks"
