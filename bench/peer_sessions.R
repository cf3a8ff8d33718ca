# An lme4 session against the same session in mlfs, side by side.
#
# Draws lme4's everyday model, y ~ x * w + (1 + x | g): 20 records per
# group, x a level-1 covariate, w a group's own covariate (repeated in its
# rows), a random intercept and slope, and 10 % of y missing. Fits it with
# lmer(REML = FALSE) on the rows with y (lme4 drops the others) and with
# mlfs(), the same call with the function's name changed, on every row (a
# missing outcome adds nothing to the likelihood of a model of one
# outcome). Prints, per number of groups, the elapsed time of each fit (the
# median of `reps`), their ratio and both log-likelihoods.
#
# Usage: Rscript bench/peer_sessions.R [GROUPS ...]   (default 1000 100000)
# Needs the R package mlfs installed and lme4 (Debian's r-cran-lme4).
suppressPackageStartupMessages({
  library(lme4)
  library(mlfs)
})
args <- commandArgs(trailingOnly = TRUE)
sizes <- if (length(args)) as.integer(args) else c(1000L, 100000L)

draw <- function(groups, per = 20L, seed = 1L) {
  set.seed(seed)
  g <- rep(seq_len(groups), each = per)
  n <- groups * per
  w <- rnorm(groups)[g]
  x <- rnorm(n)
  y <- 1 + 0.5 * x + 0.3 * w + 0.2 * x * w + rnorm(groups, sd = 0.8)[g] +
    rnorm(groups, sd = 0.4)[g] * x + rnorm(n)
  y[runif(n) < 0.1] <- NA
  data.frame(y = y, x = x, w = w, g = factor(g))
}

timed <- function(expr, reps) {
  times <- numeric(reps)
  for (r in seq_len(reps)) {
    start <- proc.time()[["elapsed"]]
    value <- eval.parent(substitute(expr))
    times[r] <- proc.time()[["elapsed"]] - start
  }
  list(time = stats::median(times), value = value)
}

cat(sprintf("%8s %8s %8s %7s %16s %16s\n", "groups", "lme4 s", "mlfs s", "ratio",
            "logLik lme4", "logLik mlfs"))
for (groups in sizes) {
  d <- draw(groups)
  reps <- if (groups > 10000L) 1L else 3L
  m <- timed(mlfs(y ~ x * w + (x | g), d, REML = FALSE), reps)
  l <- timed(lmer(y ~ x * w + (x | g), d, REML = FALSE), reps)
  cat(sprintf("%8d %8.3f %8.3f %7.1f %16.6f %16.6f\n", groups, l$time, m$time,
              l$time / m$time, as.numeric(logLik(l$value)), as.numeric(logLik(m$value))))
}
