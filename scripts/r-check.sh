#!/bin/sh
# R CMD check of the R package r/mlfs (built into a tarball first), with its
# tests run against the programs in build/. Fails on any ERROR or WARNING.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
for program in mlfs_sim mlfs_w mlfs_summary; do
  if [ ! -x "build/$program" ]; then
    echo "R CMD check did not run: build/$program is missing (scripts/test.sh builds it)" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-rcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# A local empty repository: the check of the dependencies then looks up no
# remote package index.
mkdir -p repo/src/contrib
: > repo/src/contrib/PACKAGES
echo "options(repos = c(CRAN = \"file://$work/repo\"))" > Rprofile
echo "== R CMD check of r/mlfs"
# The package compiles the estimator: with MLFS_BUILD_JOBS jobs, or the -j
# of MAKEFLAGS, or on every core (scripts/jobs.sh).
MAKEFLAGS="${MAKEFLAGS:+$MAKEFLAGS }-j$("$root/scripts/jobs.sh")"
export MAKEFLAGS
R CMD build --no-build-vignettes "$root/r/mlfs" >build.log 2>&1 || { cat build.log; exit 1; }
status=0
R_PROFILE_USER="$work/Rprofile" MLFS_PROGRAM_DIR="$root/build" MLFS_SOURCE_DIR="$root" \
  R CMD check --no-manual mlfs_*.tar.gz >check.log 2>&1 || status=$?
cat check.log
if [ "$status" -ne 0 ] || grep -Eq '^Status:.*(ERROR|WARNING)' check.log; then
  for f in mlfs.Rcheck/00install.out mlfs.Rcheck/tests/testthat.Rout.fail; do
    [ -f "$f" ] && cat "$f"
  done
  echo "R CMD check failed" >&2
  exit 1
fi
# The tests must have run in full, none skipped.
summary=$(grep -h '^\[ FAIL' mlfs.Rcheck/tests/testthat.Rout || true)
echo "tests in R CMD check: ${summary:-no testthat summary}"
case "$summary" in
  *"SKIP 0 "*) ;;
  *) echo "R CMD check: the tests did not all run" >&2; exit 1 ;;
esac
