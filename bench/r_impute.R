# Time of an in-process fit of mlfs() and of imputations from it: simulated
# data of `units` units with about 10 records each (Poisson counts), a
# random intercept and slope, 15 % of the outcomes missing; the fit, then
# mlfs_impute() of 2 and of 20 imputations from that fit, each timed `runs`
# times in this process (medians printed, in seconds, with every run).
# Usage: R_LIBS=<library with mlfs> Rscript bench/r_impute.R [units] [runs] [threads]
args <- commandArgs(trailingOnly = TRUE)
units <- if (length(args) > 0) as.integer(args[1]) else 20000L
runs <- if (length(args) > 1) as.integer(args[2]) else 5L
threads <- if (length(args) > 2) as.integer(args[3]) else 4L
suppressPackageStartupMessages(library(mlfs))

set.seed(1)
n <- pmax(1L, stats::rpois(units, 10))
id <- rep(seq_len(units), n)
level2 <- data.frame(id = seq_len(units), w = stats::rnorm(units))
b0 <- stats::rnorm(units, sd = 0.8)
b1 <- stats::rnorm(units, sd = 0.3)
records <- data.frame(id = id, x = stats::rnorm(length(id)), d = stats::rbinom(length(id), 1, 0.4))
records$y <- 1 + 0.5 * records$d + 0.3 * level2$w[id] + b0[id] +
  (0.7 + b1[id]) * records$x + stats::rnorm(length(id))
records$y[stats::runif(length(id)) < 0.15] <- NA
data <- list(R = records, L2 = level2)
formula <- y ~ d + w * x + (1 + x | id)

seconds <- function(expr) {
  t <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - t
}
times <- list(fit = numeric(0), impute2 = numeric(0), impute20 = numeric(0))
for (r in seq_len(runs)) {
  fit <- NULL
  times$fit <- c(times$fit, seconds(fit <- mlfs(R = formula, data = data, quiet = TRUE,
                                                threads = threads)))
  times$impute2 <- c(times$impute2, seconds(mlfs_impute(fit, m = 2, seed = r)))
  times$impute20 <- c(times$impute20, seconds(mlfs_impute(fit, m = 20, seed = r)))
}
cat(sprintf("mlfs %s, %d units, %d records, %d threads, %d passes, %d runs\n",
            utils::packageVersion("mlfs"), units, nrow(records), threads, fit$passes, runs))
for (k in names(times))
  cat(sprintf("%-9s median %.3f s   runs %s\n", k, stats::median(times[[k]]),
              paste(sprintf("%.3f", times[[k]]), collapse = " ")))
cat(sprintf("2 imputations / fit: %.2f\n", stats::median(times$impute2) / stats::median(times$fit)))
