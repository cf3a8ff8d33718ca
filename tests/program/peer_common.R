# What the peer scripts (peer_fits.R, reml_peer_fits.R) share: the checks
# counted in `failures`, their start (peer_start), numbers at 17 digits, the
# numbers of results files and rows of data files, and
# the data set of two outcomes per record with correlated errors, each
# missing at random, that they fit with nlme::lme (varIdent and corSymm) and
# with mlfs --profile.
# The start of a peer script run as `Rscript <script> <mlfs program>
# <scratch folder>`: skipped (exit status 77) when a package it needs is
# missing; else the scratch folder made and entered, and the program's path
# returned.
peer_start <- function(args, packages) {
  for (pkg in packages)
    if (!requireNamespace(pkg, quietly = TRUE)) {
      cat("skipped:", pkg, "is not installed\n")
      quit(status = 77)
    }
  program <- normalizePath(args[1])
  dir.create(args[2], showWarnings = FALSE, recursive = TRUE)
  setwd(args[2])
  program
}

failures <- 0
check <- function(ok, what) {
  cat(if (ok) "ok:" else "FAILED:", what, "\n")
  if (!ok) failures <<- failures + 1
}
num <- function(x) format(x, digits = 17)
# The numbers of a results file, in order.
read_numbers <- function(file) as.numeric(strsplit(trimws(paste(readLines(file), collapse = " ")), " +")[[1]])
write_rows <- function(df, file)
  write.table(df, file, row.names = FALSE, col.names = FALSE, quote = FALSE)

# singular_set(): a random intercept and slope of z whose slope is exactly
# half the intercept (v2 of rank 1), with a level-2 covariate w in both
# means (150 units); writes rc.profile, rcL2.dat and rcL1R.dat in the
# current folder and returns the records (id, y, z, w).
singular_set <- function() {
  set.seed(3)
  J <- 150
  w <- rnorm(J)
  u1 <- rnorm(J, 0, 1)
  u <- cbind(u1, 0.5 * u1)
  d <- do.call(rbind, lapply(1:J, function(j) {
    n <- sample(2:10, 1)
    z <- rnorm(n)
    y <- 1 + 0.4 * w[j] + u[j, 1] + (0.5 - 0.3 * w[j] + u[j, 2]) * z + rnorm(n, 0, 0.7)
    data.frame(id = j, y = y, z = z, w = w[j])
  }))
  writeLines(c("name = rc", "nW2 = 1", "nZR = 1", "nDR = 0", "nZC = 0", "nDC = 0", "nY2 = 0",
               "nYC = 0", "xbetaR_layout = full"), "rc.profile")
  write_rows(data.frame(id = 1:J, w = num(w)), "rcL2.dat")
  write_rows(data.frame(id = d$id, y = num(d$y), z = num(d$z)), "rcL1R.dat")
  d
}

# two_outcome_set() writes bv.profile, bvL2.dat and bvL1R.dat in the current
# folder and returns the observed values in long form (id, record r, x, y,
# the outcome k and the record's factor rec).
two_outcome_set <- function() {
  set.seed(12)
  J <- 120
  S <- matrix(c(1, 0.6, 0.6, 2), 2)
  V2 <- matrix(c(0.8, 0.3, 0.3, 0.5), 2)
  rec <- do.call(rbind, lapply(1:J, function(j) {
    n <- sample(2:8, 1)
    b <- drop(rnorm(2) %*% chol(V2))
    x <- rnorm(n)
    e <- matrix(rnorm(2 * n), n) %*% chol(S)
    data.frame(id = j, r = seq_len(n), x = x,
               y1 = 1 + 0.5 * x + b[1] + e[, 1], y2 = -1 + 0.2 * x + b[2] + e[, 2])
  }))
  rec$y1[sample(nrow(rec), 30)] <- NA
  rec$y2[sample(nrow(rec), 30)] <- NA
  writeLines(c("name = bv", "nW2 = 0", "nZR = 0", "nDR = 1", "nZC = 0", "nDC = 0", "nY2 = 0",
               "nYR = 2", "nYC = 0", "xbetaR_layout = full"), "bv.profile")
  write_rows(data.frame(id = 1:J), "bvL2.dat")
  miss <- function(y) ifelse(is.na(y), ".", num(y))
  write_rows(data.frame(id = rec$id, y1 = miss(rec$y1), y2 = miss(rec$y2), x = num(rec$x)), "bvL1R.dat")
  long <- rbind(data.frame(id = rec$id, r = rec$r, x = rec$x, y = rec$y1, k = 1),
                data.frame(id = rec$id, r = rec$r, x = rec$x, y = rec$y2, k = 2))
  long <- long[!is.na(long$y), ]
  long <- long[order(long$id, long$r, long$k), ]
  long$k <- factor(long$k)
  long$rec <- factor(paste(long$id, long$r))
  long
}

# nlme's fit of the set by `method` ("ML" or "REML"), with its estimates in
# mlfs's layout: alpha (each outcome's slope of x, then each intercept),
# v2 and Sig (2 x 2, column by column).
two_outcome_lme <- function(long, method) {
  g <- nlme::lme(y ~ 0 + k + k:x, random = list(id = nlme::pdSymm(~ 0 + k)),
                 weights = nlme::varIdent(form = ~ 1 | k),
                 correlation = nlme::corSymm(form = ~ as.integer(k) | id / rec),
                 data = long, method = method,
                 control = nlme::lmeControl(maxIter = 500, msMaxIter = 500, tolerance = 1e-10,
                                            msTol = 1e-12, niterEM = 100))
  sd <- g$sigma * c(1, unlist(coef(g$modelStruct$varStruct, unconstrained = FALSE)))
  rho <- unlist(coef(g$modelStruct$corStruct, unconstrained = FALSE))
  list(fit = g, alpha = unname(nlme::fixef(g)[c("k1:x", "k2:x", "k1", "k2")]),
       v2 = as.matrix(nlme::getVarCov(g)),
       Sig = matrix(c(sd[1]^2, rho * sd[1] * sd[2], rho * sd[1] * sd[2], sd[2]^2), 2))
}
