#!/bin/sh
# Runs the tests of the R package r/mlfs (testthat) against the programs in
# build/ (built by scripts/test.sh) and the bundled examples. When they cannot
# run it says why and fails; a skipped test is a failure too.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
if ! command -v Rscript >/dev/null 2>&1; then
  echo "R tests did not run: Rscript not found (Debian packages r-base-core r-cran-testthat)" >&2
  exit 1
fi
if ! Rscript -e 'library(testthat)' >/dev/null 2>&1; then
  echo "R tests did not run: the R package testthat is missing (Debian package r-cran-testthat)" >&2
  exit 1
fi
if ! Rscript -e 'library(lme4)' >/dev/null 2>&1; then
  echo "R tests did not run: the R package lme4 is missing (Debian package r-cran-lme4)" >&2
  exit 1
fi
for program in mlfs_sim mlfs_w mlfs_summary; do
  if [ ! -x "build/$program" ]; then
    echo "R tests did not run: build/$program is missing (scripts/test.sh builds it)" >&2
    exit 1
  fi
done
lib=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-rlib-XXXXXX")
trap 'rm -rf "$lib"' EXIT
# The package compiles the estimator: with MLFS_BUILD_JOBS jobs, or the -j
# of MAKEFLAGS, or on every core (scripts/jobs.sh).
MAKEFLAGS="${MAKEFLAGS:+$MAKEFLAGS }-j$("$root/scripts/jobs.sh")"
export MAKEFLAGS
# --preclean: the objects of an earlier install, left in r/mlfs/src, would be
# taken again after a header changed (the package's rules know only the .cpp).
if ! R CMD INSTALL --preclean --no-docs --no-html -l "$lib" r/mlfs >"$lib/install.log" 2>&1; then
  cat "$lib/install.log" >&2
  echo "R tests did not run: the package r/mlfs does not install" >&2
  exit 1
fi
echo "== R package tests (testthat)"
MLFS_PROGRAM_DIR="$root/build" MLFS_SOURCE_DIR="$root" R_LIBS="$lib" Rscript -e '
  results <- as.data.frame(testthat::test_dir("r/mlfs/tests/testthat", package = "mlfs",
                                              load_package = "installed", reporter = "summary",
                                              stop_on_failure = TRUE))
  if (any(results$skipped)) {
    cat("R tests skipped:", results$test[results$skipped], sep = "\n  ")
    quit(status = 1)
  }
  cat(sprintf("R tests: %d tests, %d expectations, all passed\n", nrow(results), sum(results$nb)))
'
