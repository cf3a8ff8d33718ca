# The general model against lme4 and nlme on the same data: the
# log-likelihood of mlfs --profile at the peer's estimates (the first pass
# of a run started there) equals the peer's maximum, and mlfs's own
# maximum is not below it; at a singular maximum the Newton finish reaches
# lme4's.
# Usage: Rscript peer_fits.R <mlfs program> <scratch folder>
args <- commandArgs(trailingOnly = TRUE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "peer_common.R"))
mlfs <- peer_start(args, c("lme4", "nlme"))

# The newlogl of each pass, from the console of a run (the block of pass k
# shows the log-likelihood of pass k - 1).
run_mlfs <- function(profile, env = character()) {
  out <- system2("env", c(env, mlfs, "--profile", profile), stdout = TRUE)
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop("mlfs failed:\n", paste(out, collapse = "\n"))
  l <- grep("^newlogl:", out, value = TRUE)
  as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", l))
}

## A random-coefficient model: lme4::lmer with REML = FALSE.
set.seed(11)
J <- 150
w <- rnorm(J)
u <- cbind(rnorm(J, 0, 1), rnorm(J, 0, 0.6))
u[, 2] <- 0.5 * u[, 1] + u[, 2]
d <- do.call(rbind, lapply(1:J, function(j) {
  n <- sample(2:10, 1)
  z <- rnorm(n)
  y <- 1 + 0.4 * w[j] + u[j, 1] + (0.5 - 0.3 * w[j] + u[j, 2]) * z + rnorm(n, 0, 0.7)
  data.frame(id = j, y = y, z = z, w = w[j])
}))
d$y[sample(nrow(d), 40)] <- NA
writeLines(c("name = rc", "nW2 = 1", "nZR = 1", "nDR = 0", "nZC = 0", "nDC = 0", "nY2 = 0",
             "nYC = 0", "xbetaR_layout = full"), "rc.profile")
write_rows(data.frame(id = 1:J, w = num(w)), "rcL2.dat")
write_rows(data.frame(id = d$id, y = ifelse(is.na(d$y), ".", num(d$y)), z = num(d$z)), "rcL1R.dat")
m <- lme4::lmer(y ~ w * z + (1 + z | id), data = d, REML = FALSE,
                control = lme4::lmerControl(optCtrl = list(ftol_abs = 1e-12, xtol_abs = 1e-10)))
f <- lme4::fixef(m)
V <- as.matrix(lme4::VarCorr(m)$id)
# alpha: the intercept's mean terms (1, w1), then the slope's.
writeLines(num(c(V, f[c("(Intercept)", "w", "z", "w:z")], sigma(m)^2)), "rc.init")
L <- run_mlfs("rc.profile")
peer <- as.numeric(logLik(m))
check(abs(L[2] - peer) < 1e-6, sprintf("lmer: mlfs %.6f at lme4's estimates, lme4 %.8f", L[2], peer))
writeLines(num(c(1, 0, 0, 1, 0, 0, 0, 0, 1)), "rc.init")
L <- run_mlfs("rc.profile", "MLFS_ACCEL=squarem")
check(L[length(L)] > peer - 1e-5, sprintf("lmer: mlfs's maximum %.6f, lme4 %.8f", L[length(L)], peer))

## A singular maximum: the slope is exactly half the intercept, and lme4 ends
## on its boundary (isSingular). The Newton finish reaches the same maximum
## from the neutral start and says that v2 has rank 1.
d <- singular_set()
m <- suppressMessages(lme4::lmer(y ~ w * z + (1 + z | id), data = d, REML = FALSE,
                control = lme4::lmerControl(optCtrl = list(ftol_abs = 1e-12, xtol_abs = 1e-10))))
check(lme4::isSingular(m), "lmer: the set's maximum is singular")
peer <- as.numeric(logLik(m))
writeLines(num(c(1, 0, 0, 1, 0, 0, 0, 0, 1)), "rc.init")
out <- system2("env", c("MLFS_ACCEL=newton", mlfs, "--profile", "rc.profile"), stdout = TRUE)
L <- as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", grep("^newlogl:", out, value = TRUE)))
report <- readLines("rc.out")
final <- as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", grep("^newlogl:", report, value = TRUE)[1]))
check(abs(final - peer) < 1e-6, sprintf("lmer, singular: mlfs's maximum %.6f, lme4 %.8f", final, peer))
check(any(out == "v2 has rank 1 of 2 at the maximum") && any(report == "v2 has rank 1 of 2 at the maximum"),
      "lmer, singular: v2 has rank 1 of 2 at the maximum")
V <- as.numeric(strsplit(trimws(paste(readLines("rc.v2"), collapse = " ")), " +")[[1]])
check(abs(V[1] * V[4] - V[2]^2) < 1e-8 * V[1] * V[4], "lmer, singular: det(v2) = 0 to rounding")

## A random slope of zero variance beside one that varies: lme4 ends on its
## boundary with one theta at 0 (isSingular). The Newton finish reaches its
## maximum, and the rank it gives is that of lme4's covariance (eigenvalues
## above 1e-8 of the largest); at that rank it writes no covariance files.
set.seed(4)
J <- 200
w <- rnorm(J)
u <- cbind(rnorm(J, 0, 1), rnorm(J, 0, 0.6))
d <- do.call(rbind, lapply(1:J, function(j) {
  n <- sample(3:10, 1)
  z1 <- rnorm(n)
  z2 <- rnorm(n)
  y <- 1 + 0.4 * w[j] + u[j, 1] + (0.5 + u[j, 2]) * z1 - 0.3 * z2 + rnorm(n, 0, 0.7)
  data.frame(id = j, y = y, z1 = z1, z2 = z2, w = w[j])
}))
writeLines(c("name = rs", "nW2 = 1", "nZR = 2", "nDR = 0", "nZC = 0", "nDC = 0", "nY2 = 0",
             "nYC = 0", "xbetaR_layout = full"), "rs.profile")
write_rows(data.frame(id = 1:J, w = num(w)), "rsL2.dat")
write_rows(data.frame(id = d$id, y = num(d$y), z1 = num(d$z1), z2 = num(d$z2)), "rsL1R.dat")
m <- suppressMessages(lme4::lmer(y ~ w * (z1 + z2) + (1 + z1 + z2 | id), data = d, REML = FALSE,
                control = lme4::lmerControl(optCtrl = list(ftol_abs = 1e-12, xtol_abs = 1e-10))))
check(lme4::isSingular(m), "lmer, zero slope: the set's maximum is singular")
e <- eigen(as.matrix(lme4::VarCorr(m)$id), only.values = TRUE)$values
rank <- sum(e > 1e-8 * max(e))
peer <- as.numeric(logLik(m))
writeLines(num(c(diag(3), rep(0, 6), 1)), "rs.init")
out <- system2("env", c("MLFS_ACCEL=newton", "MLFS_SE=observed", mlfs, "--profile", "rs.profile"),
               stdout = TRUE)
report <- readLines("rs.out")
final <- as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", grep("^newlogl:", report, value = TRUE)[1]))
check(final > peer - 1e-6 && abs(final - peer) < 1e-5,
      sprintf("lmer, zero slope: mlfs's maximum %.6f, lme4 %.8f", final, peer))
line <- sprintf("v2 has rank %d of 3 at the maximum", rank)
check(rank == 2 && any(out == line) && any(report == line),
      sprintf("lmer, zero slope: %s, as lme4's eigenvalues %s", line, paste(signif(e, 3), collapse = " ")))
check(!file.exists("rs.vcov_observed") && !file.exists("rs.vcov_robust") &&
        any(grepl("not written: v2 has rank 2 of 3 at the final estimates", out, fixed = TRUE)),
      "lmer, zero slope: no covariance files at rank 2")

## lme4's sleepstudy in its own units (Reaction in ms, variances near 600),
## Reaction ~ Days + (Days | Subject) and, with a random slope whose mean is
## 0 (the design group 0: no element of alpha), Reaction ~ 1 + (Days |
## Subject): the log-likelihood at lme4's estimates is lme4's maximum, and
## from the neutral start the Newton finish reaches lme4's maximum with
## every estimate (fixed effects, variances, covariance) within 1e-7 of
## lme4's, relative (a stop on the gradient, which is in the data's units,
## left the intercept variance 606.03 on a flat ridge, 2e-4 above lme4's
## 605.92).
## lme4's optimizers themselves differ by 2e-6 in the covariance here
## (bobyqa at rhoend 1e-12 and nloptwrap at xtol_abs 1e-14), so bobyqa's
## maximum is polished by Newton steps on lme4's profiled deviance in its
## theta (central differences of step 1e-5: with 1e-4 their truncation
## left the covariance 4e-7 off, relative; with 1e-5 the estimates are
## within 1e-8 of mlfs's) and made a fit by lme4's modular functions.
ss <- lme4::sleepstudy
polished_lmer <- function(formula, data) {
  lf <- lme4::lFormula(formula, data = data, REML = FALSE)
  dev <- do.call(lme4::mkLmerDevfun, lf)
  opt <- lme4::optimizeLmer(dev, optimizer = "bobyqa", control = list(rhoend = 1e-12))
  th <- opt$par
  k <- length(th)
  e <- diag(1e-5, k)
  for (it in 1:3) {
    g <- numeric(k)
    H <- matrix(0, k, k)
    for (i in 1:k) {
      g[i] <- (dev(th + e[, i]) - dev(th - e[, i])) / 2e-5
      for (j in 1:k)
        H[i, j] <- (dev(th + e[, i] + e[, j]) - dev(th + e[, i] - e[, j]) -
                      dev(th - e[, i] + e[, j]) + dev(th - e[, i] - e[, j])) / 4e-10
    }
    th <- th - solve(H, g)
  }
  opt$par <- th
  opt$fval <- dev(th)
  lme4::mkMerMod(environment(dev), opt, lf$reTrms, fr = lf$fr)
}
sleep <- list(list(what = "Reaction ~ Days + (Days | Subject)", layout = "xbetaR_layout = full",
                   formula = Reaction ~ Days + (Days | Subject), start = c(1, 0, 0, 1, 0, 0, 1),
                   order = c(3:6, 1:2, 7)),
              list(what = "Reaction ~ 1 + (Days | Subject)", layout = "xbetaR = 1 | 0",
                   formula = Reaction ~ 1 + (Days | Subject), start = c(1, 0, 0, 1, 0, 1),
                   order = c(2:5, 1, 6)))
for (s in sleep) {
  writeLines(c("name = ss", "nW2 = 0", "nZR = 1", "nDR = 0", "nZC = 0", "nDC = 0", "nY2 = 0",
               "nYC = 0", s$layout), "ss.profile")
  write_rows(data.frame(id = 1:18), "ssL2.dat")
  write_rows(data.frame(id = as.integer(ss$Subject), y = num(ss$Reaction), z = ss$Days), "ssL1R.dat")
  m <- polished_lmer(s$formula, ss)
  peer <- as.numeric(logLik(m))
  theirs <- c(lme4::fixef(m), as.matrix(lme4::VarCorr(m)$Subject), sigma(m)^2)
  writeLines(num(theirs[s$order]), "ss.init")
  L <- run_mlfs("ss.profile")
  check(abs(L[2] - peer) < 1e-6 * abs(peer),
        sprintf("lmer, %s: mlfs %.8f at lme4's estimates, lme4 %.8f", s$what, L[2], peer))
  writeLines(num(s$start), "ss.init")
  files <- c("ss.alp", "ss.v2", "ss.sgRR", "ss.itr")
  out <- system2("env", c("MLFS_ACCEL=newton", "MLFS_THREADS=7", mlfs, "--profile", "ss.profile"), stdout = TRUE)
  seven <- lapply(files, readLines)
  out <- system2("env", c("MLFS_ACCEL=newton", "MLFS_THREADS=1", mlfs, "--profile", "ss.profile"), stdout = TRUE)
  check(identical(lapply(files, readLines), seven), sprintf("lmer, %s: the same files at 1 and 7 threads", s$what))
  report <- readLines("ss.out")
  final <- as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", grep("^newlogl:", report, value = TRUE)[1]))
  check(abs(final - peer) < 1e-6 * abs(peer),
        sprintf("lmer, %s: mlfs's maximum %.8f, lme4 %.8f", s$what, final, peer))
  mine <- c(read_numbers("ss.alp"), read_numbers("ss.v2"), read_numbers("ss.sgRR"))
  check(length(mine) == length(theirs) && all(abs(mine - theirs) < 1e-7 * abs(theirs)),
        sprintf("lmer, %s: alpha, v2 and sgRR %s, lme4 %s (largest relative difference %.2g)", s$what,
                paste(signif(mine, 10), collapse = " "), paste(signif(theirs, 10), collapse = " "),
                max(abs(mine - theirs) / abs(theirs))))
}

## Two outcomes per record with correlated errors: nlme::lme, varIdent and corSymm, ML.
long <- two_outcome_set()
nl <- two_outcome_lme(long, "ML")
peer <- as.numeric(logLik(nl$fit))
# alpha: alpR (outcome 1's x, outcome 2's x), then each outcome's intercept.
writeLines(num(c(nl$v2, nl$alpha, nl$Sig)), "bv.init")
L <- run_mlfs("bv.profile")
check(abs(L[2] - peer) < 1e-6, sprintf("lme: mlfs %.6f at nlme's estimates, nlme %.8f", L[2], peer))
writeLines(num(c(1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1)), "bv.init")
L <- run_mlfs("bv.profile", "MLFS_ACCEL=squarem")
check(L[length(L)] > peer - 1e-5, sprintf("lme: mlfs's maximum %.6f, nlme %.8f", L[length(L)], peer))
quit(status = if (failures == 0) 0 else 1)
