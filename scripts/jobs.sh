#!/bin/sh
# Prints the number of compile jobs that the build and test scripts run:
# MLFS_BUILD_JOBS when it is set, else the -j of MAKEFLAGS when it gives one
# (-j4, -j 4, --jobs=4), else the number of cores this process may run on.
set -eu
case "${MLFS_BUILD_JOBS:-}" in
  '') ;;
  *[!0-9]*|0*) echo "MLFS_BUILD_JOBS must be a whole number of jobs from 1, not '$MLFS_BUILD_JOBS'" >&2; exit 2 ;;
  *) echo "$MLFS_BUILD_JOBS"; exit 0 ;;
esac
jobs=$(printf ' %s\n' "${MAKEFLAGS:-}" |
  sed -n 's/.* \(-j *\|--jobs[= ]*\)\([1-9][0-9]*\).*/\2/p')
[ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 2)
echo "$jobs"
