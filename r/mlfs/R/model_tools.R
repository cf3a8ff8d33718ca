# The tools of a fit beyond the estimates: draws of new data,
# the tables of broom's generics, and a caterpillar plot of the units.

# nsim draws of the outcomes from the fitted model, in the layout of the
# input: a list of lists of data frames (R, C, L2), each with its outcome
# columns drawn (missing where the input's were) and the rest as given. Of a
# fit of one frame with one outcome, as lme4's: a data frame of the draws,
# sim_1 to sim_<nsim>, a row per record.
simulate.mlfs <- function(object, nsim = 1, seed = NULL, ...) {
  no_dots("simulate()", c("object", "nsim", "seed"), ...)
  draws <- simulated_frames(object, nsim, seed)
  m <- object$model
  y <- m$kinds$R$y
  if (is.null(m$fixed_map) || length(y) != 1L) return(draws)
  out <- as.data.frame(lapply(draws, function(d) d$R[[y]]), row.names = rownames(m$data))
  names(out) <- paste0("sim_", seq_len(nsim))
  out
}

simulated_frames <- function(object, nsim, seed) {
  if (!is.null(seed)) set.seed(seed)
  m <- object$model
  units <- m$tables$units
  J <- units$n
  chol_rows <- function(S) if (nrow(S) == 0L) S else chol(S)
  draw <- function(n, S) if (nrow(S) == 0L) matrix(0, n, 0) else
    matrix(stats::rnorm(n * nrow(S)), n) %*% chol_rows(S)
  rows <- rownames(object$v2)
  a <- object$coefficients
  lapply(seq_len(nsim), function(i) {
    u <- draw(J, object$v2)
    colnames(u) <- rows
    out <- list()
    for (k in names(m$kinds)) {
      t <- m$tables[[k]]
      at <- match(t$id, units$id)
      mean0 <- record_means(object, k, 0L)
      Z <- cbind(1, matrix(t$z, nrow = t$n, byrow = TRUE))
      S <- if (k == "R") object$sgRR else object$sgCC
      e <- draw(t$n, S)
      y <- mean0
      for (j in seq_along(m$kinds[[k]]$y)) {
        b <- u[at, v2_column(m, k, j, seq_along(m$design[[k]])), drop = FALSE]
        y[, j] <- y[, j] + rowSums(Z * b) + e[, j]
      }
      observed <- matrix(t$y, nrow = t$n, byrow = TRUE)
      y[is.na(observed)] <- NA
      frame <- m$frames[[k]]
      frame[m$kinds[[k]]$y] <- as.data.frame(y)
      out[[k]] <- frame
    }
    if (length(m$y2) > 0L) {
      W <- cbind(1, matrix(units$w, nrow = J, byrow = TRUE))
      Y2 <- matrix(NA_real_, J, length(m$y2), dimnames = list(NULL, m$y2))
      g <- m$y2_terms
      first <- object$nalpha - length(m$y2) * length(g) + 1L
      for (j in seq_along(m$y2)) {
        coef_j <- a[first + (j - 1L) * length(g) + seq_along(g) - 1L]
        Y2[, j] <- m$offsets$L2 + drop(W[, g + 1L, drop = FALSE] %*% coef_j) +
          u[, v2_column(m, "L2", j)]
      }
      observed <- matrix(units$y, nrow = J, byrow = TRUE)
      Y2[is.na(observed)] <- NA
      frame <- m$units
      frame[m$y2] <- as.data.frame(Y2)
      out$L2 <- frame
    }
    out
  })
}

# broom's tidy() and glance(), registered when the generics are there.
# tidy() is shaped as broom.mixed's of lme4's fits: effect, group, term,
# estimate, std.error, statistic (z) and p.value, the fixed effects (named as
# fixef()) first, then the random effects' parameters as standard
# deviations and correlations (ran_pars: "sd__(Intercept)",
# "cor__(Intercept).Days", and of group "Residual" "sd__Observation"),
# without standard errors. mice's pool() asks for the fixed effects with
# exponentiate = FALSE and parametric = TRUE, the only values there are.
tidy_mlfs <- function(x, effects = c("ran_pars", "fixed"), conf.int = FALSE,
                      conf.level = 0.95, exponentiate = FALSE, parametric = TRUE, ...) {
  no_dots("tidy()", c("x", "effects", "conf.int", "conf.level", "exponentiate", "parametric"),
          ...)
  if (!isFALSE(exponentiate))
    stop("tidy(exponentiate = TRUE) is not implemented: the model is linear; leave it out",
         call. = FALSE)
  if (!isTRUE(parametric))
    stop("tidy(parametric = FALSE) is not implemented: every term is parametric; leave it out",
         call. = FALSE)
  if (!is.character(effects) || !length(effects) || !all(effects %in% c("ran_pars", "fixed")))
    stop("effects must be \"fixed\", \"ran_pars\" or both; other effects (\"ran_vals\", ",
         "\"ran_coefs\") are not implemented: ranef() gives the units' deviations",
         call. = FALSE)
  out <- list()
  if ("fixed" %in% effects) {
    est <- fixef.mlfs(x)
    # vcov(): of a fit of one frame the fixed effects' at the estimated
    # covariances, as lme4's; else the fixed block of the full matrix.
    V <- if (!is.null(x$model$fixed_map)) vcov.mlfs(x)
         else covariance(x, NULL)$matrix[seq_len(x$nalpha), seq_len(x$nalpha), drop = FALSE]
    se <- unname(standard_errors_of(unname(est), V))
    f <- data.frame(effect = "fixed", group = NA_character_, term = names(est),
                    estimate = unname(est), std.error = se, statistic = unname(est) / se,
                    p.value = 2 * stats::pnorm(-abs(unname(est) / se)), stringsAsFactors = FALSE)
    if (isTRUE(conf.int)) {
      ci <- wald_intervals(est, stats::setNames(se, names(est)), NULL, conf.level)
      f$conf.low <- unname(ci[, 1L])
      f$conf.high <- unname(ci[, 2L])
    }
    out$fixed <- f
  }
  if ("ran_pars" %in% effects) {
    g <- vc_groups(VarCorr.mlfs(x))
    r <- do.call(rbind, lapply(names(g), function(grp) {
      v <- g[[grp]]
      nm <- colnames(v)
      if (identical(nm, "")) nm <- "Observation"
      # Column by column down the lower triangle: each SD, then its
      # correlations with the later effects.
      lt <- lower.tri(v, diag = TRUE)
      i <- row(v)[lt]
      j <- col(v)[lt]
      data.frame(effect = "ran_pars", group = grp,
                 term = ifelse(i == j, paste0("sd__", nm[i]), paste0("cor__", nm[j], ".", nm[i])),
                 estimate = ifelse(i == j, attr(v, "stddev")[i], attr(v, "correlation")[lt]),
                 std.error = NA_real_, statistic = NA_real_, p.value = NA_real_,
                 stringsAsFactors = FALSE)
    }))
    if (isTRUE(conf.int)) r$conf.low <- r$conf.high <- NA_real_
    out$ran_pars <- r[c("effect", "group", "term", "estimate", "std.error", "statistic",
                        "p.value", if (isTRUE(conf.int)) c("conf.low", "conf.high"))]
  }
  out <- do.call(rbind, unname(out))
  rownames(out) <- NULL
  out
}

glance_mlfs <- function(x, ...) {
  L <- logLik.mlfs(x)
  data.frame(nobs = nobs.mlfs(x), units = x$counts[["J"]], logLik = as.numeric(L),
             AIC = stats::AIC(L), BIC = stats::BIC(L), deviance = deviance.mlfs(x),
             df.residual = df.residual.mlfs(x), passes = x$passes)
}

.onLoad <- function(libname, pkgname) {
  if (requireNamespace("generics", quietly = TRUE)) {
    registerS3method("tidy", "mlfs", tidy_mlfs, envir = asNamespace("generics"))
    registerS3method("glance", "mlfs", glance_mlfs, envir = asNamespace("generics"))
  }
  if (requireNamespace("emmeans", quietly = TRUE)) emmeans::.emm_register("mlfs", pkgname)
  # lme4's own generics getME() and isREML() dispatch to this package's methods too.
  if (isNamespaceLoaded("lme4")) register_getme()
  setHook(packageEvent("lme4", "onLoad"), function(...) register_getme())
}

register_getme <- function() {
  registerS3method("getME", "mlfs", getME.mlfs, envir = asNamespace("lme4"))
  registerS3method("isREML", "mlfs", isREML.mlfs, envir = asNamespace("lme4"))
}

# A caterpillar plot: each unit's conditional deviation of one coefficient,
# sorted, with its interval of `level`.
plot.mlfs <- function(x, which = 1L, level = 0.95, ...) {
  re <- ranef.mlfs(x, condVar = TRUE)[[1L]]
  rows <- rownames(x$v2)
  if (is.character(which))
    which <- if (length(which) == 1L) match(which, if (which %in% rows) rows else names(re))
             else NA
  if (length(which) != 1L || is.na(which) || which < 1L || which > length(rows))
    stop("which must name one of ", paste(rows, collapse = ", "), call. = FALSE)
  b <- re[[which]]
  se <- sqrt(pmax(attr(re, "postVar")[which, which, ], 0))
  q <- stats::qnorm((1 + level) / 2)
  o <- order(b)
  graphics::plot(b[o], seq_along(b), xlim = range(b - q * se, b + q * se), pch = 20,
                 xlab = rows[which], ylab = "units, sorted", yaxt = "n", ...)
  graphics::segments(b[o] - q * se[o], seq_along(b), b[o] + q * se[o], seq_along(b))
  graphics::abline(v = 0, lty = 2)
  out <- re[o, which, drop = FALSE]
  attr(out, "postVar") <- NULL
  invisible(out)
}
