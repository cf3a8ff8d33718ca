#!/bin/sh
# Runs the programs on their bundled examples under valgrind memcheck, each in
# a scratch copy of its example folder, failing on any memory error or leak.
# The programs are built in build-valgrind (RelWithDebInfo, so that a report
# names the lines); with MLFS_VALGRIND_BUILD set to a build folder (CI sets
# build, the Release build of scripts/test.sh), its programs run instead, as
# they are, and a report names the functions only.
# Usage: scripts/valgrind.sh [sim|w ...]   (default: both)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
profiles="${*:-sim w}"
jobs=$(./scripts/jobs.sh)
build="${MLFS_VALGRIND_BUILD:-build-valgrind}"
if [ -z "${MLFS_VALGRIND_BUILD:-}" ]; then
  cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMLFS_BUILD_TESTS=OFF \
    -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
  for profile in $profiles; do
    cmake --build build-valgrind -j "$jobs" --target "mlfs_$profile" >/dev/null
  done
fi
case "$build" in /*) ;; *) build="$root/$build" ;; esac
for profile in $profiles; do
  if [ ! -x "$build/mlfs_$profile" ]; then
    echo "valgrind: $build/mlfs_$profile is missing (MLFS_VALGRIND_BUILD=$build)" >&2
    exit 1
  fi
done
for profile in $profiles; do
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-valgrind-XXXXXX")
  cp examples/"$profile"/* "$scratch"/
  echo "== mlfs_$profile on examples/$profile under valgrind"
  status=0
  (cd "$scratch" && valgrind --leak-check=full --show-leak-kinds=all --error-exitcode=9 \
    --log-file="$scratch/valgrind.log" "$build/mlfs_$profile" >/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/valgrind.log"
    echo "mlfs_$profile: exit status $status under valgrind (scratch folder $scratch)" >&2
    exit 1
  fi
  sed -n 's/^==[0-9]*== //p' "$scratch/valgrind.log" | grep -E 'in use at exit|total heap usage|All heap blocks|ERROR SUMMARY'
  rm -rf "$scratch"
done
echo "valgrind: no errors, no leaks"
