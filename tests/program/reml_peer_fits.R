# REML fits of mlfs --profile (MLFS_REML=1) against lme4's lmer(REML =
# TRUE) on lme4's sleepstudy, mlmRev's Exam and a set whose maximum is
# singular (v2 of rank 1), and against nlme's lme
# (method "REML") on two outcomes per record with missing values: the REML
# criterion to 1e-6 relative (lme4's REMLcrit, -2 times nlme's REML
# logLik, printed by mlfs as "REML criterion at convergence"), the fixed
# effects and the covariances to 1e-4; and the same files at 1 and 3
# threads.
# Usage: Rscript reml_peer_fits.R <mlfs program> <scratch folder>
args <- commandArgs(trailingOnly = TRUE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))))
source(file.path(here, "peer_common.R"))
mlfs <- peer_start(args, c("lme4", "mlmRev", "nlme"))
close <- function(a, b, tol) all(abs(a - b) <= tol * pmax(1, abs(b)))

# A random intercept and slope of z within id, no level-2 covariate: alpha
# is the intercept's mean, then the slope's.
fit_pair <- function(name, d, formula, threads = "1") {
  writeLines(c(paste("name =", name), "nW2 = 0", "nZR = 1", "nDR = 0", "nZC = 0", "nDC = 0", "nY2 = 0",
               "nYC = 0", "xbetaR_layout = full"), paste0(name, ".profile"))
  ids <- sort(unique(d$id))
  write_rows(data.frame(id = ids), paste0(name, "L2.dat"))
  write_rows(data.frame(id = d$id, y = num(d$y), z = num(d$z)), paste0(name, "L1R.dat"))
  writeLines(num(c(1, 0, 0, 1, 0, 0, 1)), paste0(name, ".init"))
  out <- system2("env", c("MLFS_REML=1", paste0("MLFS_THREADS=", threads), mlfs, "--profile",
                          paste0(name, ".profile")), stdout = TRUE)
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop("mlfs failed:\n", paste(out, collapse = "\n"))
  report <- readLines(paste0(name, ".out"))
  line <- grep("^REML criterion at convergence: ", report, value = TRUE)
  list(crit = as.numeric(sub("^REML criterion at convergence: ([-0-9.]+) .*", "\\1", line)),
       console = out, alpha = read_numbers(paste0(name, ".alp")), v2 = read_numbers(paste0(name, ".v2")),
       sig = read_numbers(paste0(name, ".sgRR")))
}

compare <- function(what, f, m) {
  peer <- lme4::REMLcrit(m)
  check(length(f$crit) == 1 && abs(f$crit - peer) <= 1e-6 * abs(peer),
        sprintf("%s: REML criterion mlfs %.8f, lme4 %.8f", what, f$crit, peer))
  check(any(f$console == sub("^\n", "", grep("REML criterion", f$console, value = TRUE)[1])),
        sprintf("%s: the console says the criterion is REML", what))
  fe <- unname(lme4::fixef(m))
  check(close(f$alpha, fe, 1e-4), sprintf("%s: fixed effects mlfs %s, lme4 %s", what,
                                         paste(signif(f$alpha, 8), collapse = " "),
                                         paste(signif(fe, 8), collapse = " ")))
  V <- c(as.matrix(lme4::VarCorr(m)[[1]]))
  check(close(f$v2, V, 1e-4), sprintf("%s: v2 mlfs %s, lme4 %s", what, paste(signif(f$v2, 8), collapse = " "),
                                      paste(signif(V, 8), collapse = " ")))
  check(close(f$sig, sigma(m)^2, 1e-4), sprintf("%s: residual variance mlfs %.8g, lme4 %.8g", what, f$sig,
                                               sigma(m)^2))
}

tight <- lme4::lmerControl(optCtrl = list(ftol_abs = 1e-14, xtol_abs = 1e-12))

## sleepstudy: Reaction ~ Days + (Days | Subject).
s <- lme4::sleepstudy
d <- data.frame(id = as.integer(s$Subject), y = s$Reaction, z = s$Days)
d <- d[order(d$id), ]
m <- lme4::lmer(Reaction ~ Days + (Days | Subject), data = lme4::sleepstudy, REML = TRUE, control = tight)
f <- fit_pair("sleep", d)
compare("sleepstudy", f, m)

## Exam: normexam ~ standLRT + (standLRT | school).
e <- mlmRev::Exam
d <- data.frame(id = as.integer(e$school), y = e$normexam, z = e$standLRT)
d <- d[order(d$id), ]
m <- lme4::lmer(normexam ~ standLRT + (standLRT | school), data = e, REML = TRUE, control = tight)
f1 <- fit_pair("exam", d, threads = "1")
compare("Exam", f1, m)
files <- c("exam.alp", "exam.v2", "exam.sgRR", "exam.out", "exam.itr")
one <- lapply(files, function(x) readBin(x, "raw", file.size(x)))
f3 <- fit_pair("exam", d, threads = "3")
three <- lapply(files, function(x) readBin(x, "raw", file.size(x)))
check(identical(one, three), "Exam: the same files at 1 and 3 threads")

## A singular maximum (v2 of rank 1), where lme4 ends on its boundary: the
## Newton finish on the Cholesky scale reaches lme4's REML criterion.
d <- singular_set()
m <- suppressMessages(lme4::lmer(y ~ w * z + (1 + z | id), data = d, REML = TRUE, control = tight))
check(lme4::isSingular(m), "lmer, singular: the set's REML maximum is singular")
writeLines(num(c(1, 0, 0, 1, 0, 0, 0, 0, 1)), "rc.init")
out <- system2("env", c("MLFS_REML=1", mlfs, "--profile", "rc.profile"), stdout = TRUE)
report <- readLines("rc.out")
line <- grep("^REML criterion at convergence: ", report, value = TRUE)
crit <- as.numeric(sub("^REML criterion at convergence: ([-0-9.]+) .*", "\\1", line))
peer <- lme4::REMLcrit(m)
check(length(crit) == 1 && abs(crit - peer) <= 1e-6 * abs(peer),
      sprintf("lmer, singular: REML criterion mlfs %.8f, lme4 %.8f", crit, peer))
check(any(report == "v2 has rank 1 of 2 at the maximum"), "lmer, singular: v2 has rank 1 of 2 at the maximum")
check(close(read_numbers("rc.alp"), unname(lme4::fixef(m)[c("(Intercept)", "w", "z", "w:z")]), 1e-4),
      "lmer, singular: fixed effects")
check(close(read_numbers("rc.v2"), c(as.matrix(lme4::VarCorr(m)$id)), 1e-4), "lmer, singular: v2")

## Two outcomes per record with correlated errors, each missing at random:
## nlme::lme with varIdent and corSymm, REML.
long <- two_outcome_set()
writeLines(num(c(1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1)), "bv.init")
nl <- two_outcome_lme(long, "REML")
out <- system2("env", c("MLFS_REML=1", mlfs, "--profile", "bv.profile"), stdout = TRUE)
line <- grep("^REML criterion at convergence: ", readLines("bv.out"), value = TRUE)
crit <- as.numeric(sub("^REML criterion at convergence: ([-0-9.]+) .*", "\\1", line))
peer <- -2 * as.numeric(logLik(nl$fit))
check(length(crit) == 1 && abs(crit - peer) <= 1e-6 * abs(peer),
      sprintf("lme, two outcomes: REML criterion mlfs %.8f, nlme %.8f", crit, peer))
check(close(read_numbers("bv.alp"), nl$alpha, 1e-4), "lme, two outcomes: fixed effects")
check(close(read_numbers("bv.v2"), c(nl$v2), 1e-4), "lme, two outcomes: v2")
check(close(read_numbers("bv.sgRR"), c(nl$Sig), 1e-4), "lme, two outcomes: sgRR")
quit(status = if (failures == 0) 0 else 1)
