# The tools of a fit beyond the estimates: draws of new data,
# the tables of broom's generics, and a caterpillar plot of the units.

# nsim draws of the outcomes from the fitted model, in the layout of the
# input: a list of lists of data frames (R, C, L2), each with its outcome
# columns drawn (missing where the input's were) and the rest as given.
simulate.mlfs <- function(object, nsim = 1, seed = NULL, ...) {
  no_dots("simulate()", c("object", "nsim", "seed"), ...)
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
      mean0 <- predict.mlfs(object, level = 0L, kind = k)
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
tidy_mlfs <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  est <- x$coefficients
  se <- standard_errors_of(est, covariance(x, NULL)$matrix)
  out <- data.frame(term = names(est), estimate = unname(est), std.error = unname(se),
                    statistic = unname(est / se),
                    p.value = unname(2 * stats::pnorm(-abs(est / se))), stringsAsFactors = FALSE)
  if (isTRUE(conf.int)) {
    ci <- wald_intervals(est, se, NULL, conf.level)
    out$conf.low <- unname(ci[, 1L])
    out$conf.high <- unname(ci[, 2L])
  }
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
