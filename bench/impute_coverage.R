# Coverage of pooled 95% intervals from multiple imputation: data drawn by
# the simulator of the profile sim with many missing level-2 outcomes, M
# imputations by mlfs_sim (MLFS_IMPUTE, proper and fixed), and on each
# completed set the mean of the level-2 outcome given w1 (the intercept of
# lm(y ~ w1 - mean(w1)), whose target is 1.5 + 0.6 mean(w1) under the
# simulator's true values), pooled by Rubin's rules. Proper imputations
# should cover near 0.95; fixed ones, which leave out the uncertainty of the
# estimates, less.
# Usage: Rscript bench/impute_coverage.R BUILD_DIR [replications] [units] [missing-2] [M]
args <- commandArgs(trailingOnly = TRUE)
build <- normalizePath(args[1])
reps <- if (length(args) > 1) as.integer(args[2]) else 200L
units <- if (length(args) > 2) as.integer(args[3]) else 200L
missing2 <- if (length(args) > 3) as.numeric(args[4]) else 0.6
M <- if (length(args) > 4) as.integer(args[5]) else 20L

pooled_interval <- function(imp) {
  sets <- split(imp, imp$.imp)[-1L]
  fits <- lapply(sets, function(d) summary(lm(y ~ I(w1 - mean(w1)), data = d))$coefficients[1L, 1:2])
  q <- vapply(fits, `[`, 0, 1L)
  u <- vapply(fits, `[`, 0, 2L)^2
  m <- length(q)
  qbar <- mean(q)
  ubar <- mean(u)
  b <- stats::var(q)
  total <- ubar + (1 + 1 / m) * b
  df <- if (b > 0) (m - 1) * (1 + ubar / ((1 + 1 / m) * b))^2 else Inf
  qbar + c(-1, 1) * stats::qt(0.975, df) * sqrt(total)
}

covered <- c(proper = 0L, fixed = 0L)
width <- c(proper = 0, fixed = 0)
for (r in seq_len(reps)) {
  dir <- tempfile("coverage-")
  system2(file.path(build, "tools", "mlfs_simulate_sim"),
          c("--out", dir, "--units", units, "--missing-2", missing2, "--seed", r), stdout = FALSE)
  for (method in names(covered)) {
    run <- file.path(dir, method)
    dir.create(run)
    file.copy(list.files(dir, pattern = "^sim", full.names = TRUE), run)
    status <- system2("sh", c("-c", shQuote(sprintf(
      "cd %s && MLFS_IMPUTE=%d MLFS_IMPUTE_METHOD=%s MLFS_IMPUTE_SEED=%d %s > console.txt",
      shQuote(run), M, method, r, shQuote(file.path(build, "mlfs_sim"))))))
    if (status != 0) stop("mlfs_sim failed in ", run)
    imp <- read.table(file.path(run, "sim.imp_L2"), header = TRUE, check.names = FALSE,
                      na.strings = "NA")
    target <- 1.5 + 0.6 * mean(imp$w1[imp$.imp == 0])
    ci <- pooled_interval(imp)
    covered[method] <- covered[method] + (ci[1] <= target && target <= ci[2])
    width[method] <- width[method] + diff(ci)
  }
  unlink(dir, recursive = TRUE)
}
cat(sprintf("units=%d missing-2=%.2f M=%d replications=%d\n", units, missing2, M, reps))
for (method in names(covered))
  cat(sprintf("%-6s coverage %.3f (se %.3f)  mean width %.4f\n", method, covered[method] / reps,
              sqrt(0.95 * 0.05 / reps), width[method] / reps))
