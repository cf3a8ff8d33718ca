# Proper imputation near the boundary: data sets of a general shape (one
# kind of record with an intercept and a slope of z varying over J units, one
# level-2 outcome, one level-2 covariate w1) whose level-2 outcome has a small
# residual variance given the unit's coefficients, so that the fitted v2 is
# near singular; `mlfs --profile` fits each and draws M proper imputations.
# On each completed level-2 frame the mean of the level-2 outcome given w1
# (the intercept of lm(y ~ w1 - mean(w1)), whose target is
# a20 + a21 mean(w1) under the true values) is pooled by Rubin's rules. The
# script prints how many fits wrote no imputation files (and why), and how
# often the pooled 95% interval covers the true value, with its mean width.
# The data sets of the fits that wrote none are copied into the keep folder.
# Usage: Rscript bench/impute_boundary_coverage.R BUILD_DIR [replications]
#        [units] [M] [residual variance] [keep-failures folder]
args <- commandArgs(trailingOnly = TRUE)
build <- normalizePath(args[1])
reps <- if (length(args) > 1) as.integer(args[2]) else 300L
units <- if (length(args) > 2) as.integer(args[3]) else 100L
M <- if (length(args) > 3) as.integer(args[4]) else 20L
resid2 <- if (length(args) > 4) as.numeric(args[5]) else 0.01
keep <- if (length(args) > 5) args[6] else ""

profile <- c("name = nb", "nW2 = 1", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 0",
             "nY2 = 1", "nYR = 1", "nYC = 0", "xbetaR_layout = full")
# u = (b0, b1, e2): the level-2 residual e2 shares 0.3 with b0 and keeps
# `resid2` of its own, the pivot that sits near 0.
v2 <- matrix(c(1.0, 0.1, 0.3,
               0.1, 0.2, 0.0,
               0.3, 0.0, 0.09 + resid2), 3, 3)
alpR <- 0.5
alphaX <- c(1.0, 0.3, 0.4, 0.2)  # b0 on (1, w1), b1 on (1, w1)
alpha2 <- c(1.5, 0.6)            # the level-2 outcome on (1, w1)
sgRR <- 1.0

simulate <- function(dir, seed) {
  set.seed(seed)
  id <- sample(1e6L, units)
  w1 <- rnorm(units)
  u <- matrix(rnorm(units * 3), units, 3) %*% chol(v2)
  y2 <- alpha2[1] + alpha2[2] * w1 + u[, 3]
  y2[runif(units) < 0.5] <- NA
  n <- rpois(units, 5) + 1L
  unit <- rep(seq_len(units), n)
  z <- rnorm(length(unit))
  d <- rnorm(length(unit))
  b0 <- alphaX[1] + alphaX[2] * w1 + u[, 1]
  b1 <- alphaX[3] + alphaX[4] * w1 + u[, 2]
  y <- alpR * d + b0[unit] + b1[unit] * z + rnorm(length(unit), sd = sqrt(sgRR))
  y[runif(length(y)) < 0.15] <- NA
  dir.create(dir, recursive = TRUE)
  writeLines(profile, file.path(dir, "nb.profile"))
  writeLines(c("1 0 0", "0 1 0", "0 0 1", rep("0", 7), "1"), file.path(dir, "nb.init"))
  fmt <- function(x) ifelse(is.na(x), "NA", sprintf("%.9g", x))
  writeLines(paste(id, fmt(y2), fmt(w1)), file.path(dir, "nbL2.dat"))
  writeLines(paste(id[unit], fmt(y), fmt(z), fmt(d)), file.path(dir, "nbL1R.dat"))
}

pooled_interval <- function(imp) {
  sets <- split(imp, imp$.imp)[-1L]
  fits <- lapply(sets, function(s) summary(lm(y ~ I(w1 - mean(w1)), data = s))$coefficients[1L, 1:2])
  q <- vapply(fits, `[`, 0, 1L)
  u <- vapply(fits, `[`, 0, 2L)^2
  m <- length(q)
  b <- stats::var(q)
  ubar <- mean(u)
  total <- ubar + (1 + 1 / m) * b
  df <- if (b > 0) (m - 1) * (1 + ubar / ((1 + 1 / m) * b))^2 else Inf
  mean(q) + c(-1, 1) * stats::qt(0.975, df) * sqrt(total)
}

covered <- 0L
width <- 0
pooled <- 0L
failures <- character()
for (r in seq_len(reps)) {
  dir <- tempfile("boundary-")
  simulate(dir, r)
  status <- system2("sh", c("-c", shQuote(sprintf(
    "cd %s && MLFS_THREADS=1 MLFS_IMPUTE=%d MLFS_IMPUTE_SEED=%d %s --profile nb.profile > console.txt",
    shQuote(dir), M, r, shQuote(file.path(build, "mlfs"))))))
  if (status != 0) stop("mlfs --profile failed in ", dir)
  console <- readLines(file.path(dir, "console.txt"))
  lost <- grep("not written", console, value = TRUE)
  if (length(lost) > 0) {
    failures <- c(failures, sprintf("seed %d: %s", r, lost[1]))
    if (nzchar(keep)) {
      dir.create(keep, showWarnings = FALSE, recursive = TRUE)
      file.copy(dir, keep, recursive = TRUE)
    }
  } else {
    imp <- read.table(file.path(dir, "nb.imp_L2"), header = TRUE, check.names = FALSE,
                      na.strings = "NA")
    target <- alpha2[1] + alpha2[2] * mean(imp$w1[imp$.imp == 0])
    ci <- pooled_interval(imp)
    pooled <- pooled + 1L
    covered <- covered + (ci[1] <= target && target <= ci[2])
    width <- width + diff(ci)
  }
  unlink(dir, recursive = TRUE)
}
cat(sprintf("units=%d M=%d residual variance=%g replications=%d\n", units, M, resid2, reps))
singular <- grepl("negative Hessian", failures)
cat(sprintf("fits with no imputation files: %d (%d of them with an observed information that is not positive definite)\n",
            length(failures), sum(singular)))
for (f in failures) cat("  ", f, "\n", sep = "")
cat(sprintf("pooled: %d  coverage %.3f (se %.3f)  mean width %.4f\n", pooled, covered / pooled,
            sqrt(0.95 * 0.05 / pooled), width / pooled))
