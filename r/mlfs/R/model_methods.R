# The methods of a fit of mlfs() (class "mlfs_model").

coef.mlfs_model <- function(object, ...) object$coefficients

fixef.mlfs_model <- function(object, ...) object$coefficients[seq_len(object$nalpha)]

vcov.mlfs_model <- function(object, type = c("observed", "opg", "robust"), ...) {
  type <- if (missing(type)) if (is.null(object$vcov$observed)) "opg" else "observed"
          else match.arg(type)
  V <- object$vcov[[type]]
  if (is.null(V))
    stop("no ", type, " covariance in this fit: ", object$se_failure, call. = FALSE)
  V
}

logLik.mlfs_model <- function(object, ...) {
  structure(object$loglik, df = length(object$coefficients), nobs = nobs.mlfs_model(object),
            class = "logLik")
}

# The units: what AIC and BIC count. The records of each kind are in
# attr(, "records").
nobs.mlfs_model <- function(object, ...) {
  t <- object$model$tables
  structure(t$units$n, records = c(R = t$R$n, C = if (is.null(t$C)) 0L else t$C$n))
}

sigma.mlfs_model <- function(object, ...) {
  sd <- function(S, k) {
    y <- rownames(S)
    stats::setNames(sqrt(diag(S)), if (length(y) > 1L) paste0(k, "[", y, "]") else k)
  }
  c(sd(object$sgRR, "R"), if (!is.null(object$sgCC)) sd(object$sgCC, "C"))
}

VarCorr.mlfs_model <- function(x, sigma = 1, ...) {
  Filter(Negate(is.null), list(v2 = x$v2, sgRR = x$sgRR, sgCC = x$sgCC))
}

# Each unit's conditional mean of its level-2 vector u (the coefficients'
# deviations, then the level-2 outcomes' residuals), with its ID; with
# condVar, the conditional covariances in attr(, "postVar") (d2 x d2 x J).
ranef.mlfs_model <- function(object, condVar = FALSE, ...) {
  rows <- rownames(object$v2)
  u <- object$units
  re <- data.frame(u$id, u$uhat, check.names = FALSE)
  names(re) <- c(object$model$id, rows)
  if (isTRUE(condVar)) {
    d2 <- length(rows)
    V <- array(u$Vu, c(d2, d2, length(u$id)))
    dimnames(V) <- list(rows, rows, NULL)
    attr(re, "postVar") <- V
  }
  re
}

# The records' residuals from their units' conditional means, in input
# order, with the ID and the row of the frame; NA at a missing outcome.
residuals.mlfs_model <- function(object, kind = c("R", "C"), ...) {
  kind <- match.arg(kind)
  t <- object$model$tables[[kind]]
  if (is.null(t)) stop("the model has no kind-", kind, " records", call. = FALSE)
  res <- object$residuals[[kind]]
  res[is.nan(res)] <- NA
  out <- data.frame(t$id, seq_len(t$n), res, check.names = FALSE)
  names(out) <- c(object$model$id, "row", object$model$kinds[[kind]]$y)
  out
}

# The records' means: level 0 the fixed part, level 1 with the units'
# conditional coefficients; in input order, one column per outcome. With
# newdata (a data frame of records, or a list with the kind's frame and
# L2 for units of its own), the records of newdata; units the fit does not
# hold have no deviation.
predict.mlfs_model <- function(object, newdata = NULL, level = 1L, kind = c("R", "C"), ...) {
  kind <- match.arg(kind)
  if (!level %in% c(0L, 1L)) stop("level must be 0 or 1", call. = FALSE)
  m <- object$model
  if (is.null(m$kinds[[kind]])) stop("the model has no kind-", kind, " records", call. = FALSE)
  units <- m$tables$units
  t <- m$tables[[kind]]
  if (!is.null(newdata)) {
    frame <- if (is.data.frame(newdata)) newdata else newdata[[kind]]
    if (!is.data.frame(frame))
      stop("newdata must be a data frame of kind-", kind, " records, or a list holding one",
           call. = FALSE)
    unit_frame <- if (!is.data.frame(newdata) && !is.null(newdata$L2)) newdata$L2 else m$units
    ids2 <- id_column(unit_frame, m$id, "newdata$L2")
    t <- record_table(m$kinds[[kind]], m$fixed[[kind]], frame, "newdata", m$id, unit_frame,
                      ids2, outcomes = FALSE)
    W <- cbind(1, matrix(vapply(m$w, function(w) columns_product(strsplit(w, ":")[[1L]],
                                                                  unit_frame, ids2, unit_frame,
                                                                  ids2, "newdata$L2"),
                                numeric(length(ids2))), length(ids2)))
    at <- match(t$id, ids2)
  } else {
    W <- cbind(1, matrix(units$w, nrow = units$n, byrow = TRUE))
    at <- match(t$id, units$id)
  }
  k <- m$kinds[[kind]]
  a <- object$coefficients
  Z <- cbind(1, matrix(t$z, nrow = t$n, byrow = TRUE))
  D <- matrix(t$d, nrow = t$n, byrow = TRUE)
  nY <- length(k$y)
  nD <- ncol(D)
  zq <- ncol(Z)
  # The first rows of the kind's blocks of alpha and of v2.
  rows <- rownames(object$v2)
  prefix <- function(y) if (nY > 1L) paste0(kind, "[", y, "]") else kind
  fixed_at <- if (kind == "R") 0L else length(m$kinds$R$y) * length(m$fixed$R)
  means_at <- length(m$kinds$R$y) * length(m$fixed$R) +
    if (is.null(m$kinds$C)) 0L else length(m$kinds$C$y) * length(m$fixed$C)
  if (kind == "C")
    means_at <- means_at + length(m$kinds$R$y) * sum(lengths(m$design$R))
  out <- matrix(NA_real_, t$n, nY, dimnames = list(NULL, k$y))
  for (j in seq_len(nY)) {
    eta <- if (nD > 0L) drop(D %*% a[fixed_at + (j - 1L) * nD + seq_len(nD)]) else rep(0, t$n)
    pos <- means_at + (j - 1L) * sum(lengths(m$design[[kind]]))
    for (c in seq_len(zq)) {
      g <- m$design[[kind]][[c]]
      beta <- drop(W[at, g + 1L, drop = FALSE] %*% a[pos + seq_along(g)])
      pos <- pos + length(g)
      b <- 0
      if (level == 1L) {
        b <- object$units$uhat[match(t$id, object$units$id),
                               match(paste(prefix(k$y[j]), names(m$design[[kind]])[c]), rows)]
        b[is.na(b)] <- 0
      }
      eta <- eta + Z[, c] * (beta + b)
    }
    out[, j] <- eta
  }
  out
}

fitted.mlfs_model <- function(object, kind = c("R", "C"), ...) {
  predict.mlfs_model(object, level = 1L, kind = match.arg(kind))
}

print.mlfs_model <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("mlfs fit by maximum likelihood\nCall: ", paste(deparse(x$call), collapse = "\n"), "\n",
      sep = "")
  n <- nobs.mlfs_model(x)
  cat(sprintf("Data: %d units, %d kind-R records%s\n", n, attr(n, "records")[["R"]],
              if (is.null(x$model$kinds$C)) "" else
                sprintf(", %d kind-C records", attr(n, "records")[["C"]])))
  cat(sprintf("Log-likelihood %s after %d passes\n", format(x$loglik, nsmall = 4L), x$passes))
  writeLines(c(loop_lines(x, x$sizes[["d2"]]), ""))
  print(cbind(Estimate = x$coefficients), digits = digits)
  invisible(x)
}

summary.mlfs_model <- function(object, type = c("observed", "opg", "robust"), ...) {
  V <- if (missing(type)) vcov.mlfs_model(object) else vcov.mlfs_model(object, match.arg(type))
  est <- object$coefficients
  se <- sqrt(pmax(diag(V), 0))
  z <- est / se
  structure(list(object = object, table = cbind(Estimate = est, `Std. Error` = se,
                                                `z value` = z, `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))),
            class = "summary.mlfs_model")
}

print.summary.mlfs_model <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  o <- x$object
  cat("mlfs fit by maximum likelihood (", o$passes, " passes)\n", sep = "")
  writeLines(loop_lines(o, o$sizes[["d2"]]))
  cat("Log-likelihood:", format(o$loglik, nsmall = 4L), "\n\n")
  stats::printCoefmat(x$table, digits = digits)
  invisible(x)
}

# Likelihood-ratio tests of nested fits of the same data, smallest first.
anova.mlfs_model <- function(object, ...) {
  fits <- c(list(object), list(...))
  if (length(fits) < 2L) stop("anova() needs two or more fits to compare", call. = FALSE)
  if (!all(vapply(fits, inherits, logical(1), "mlfs_model")))
    stop("anova() compares fits of mlfs()", call. = FALSE)
  same <- function(f) identical(f$model$tables$units$id, object$model$tables$units$id) &&
    identical(f$model$tables$R$y, object$model$tables$R$y)
  if (!all(vapply(fits, same, logical(1))))
    stop("the fits are not of the same data (units and outcomes)", call. = FALSE)
  df <- vapply(fits, function(f) length(f$coefficients), numeric(1))
  fits <- fits[order(df)]
  df <- sort(df)
  for (i in seq_along(fits)[-1L]) {
    small <- names(fits[[i - 1L]]$coefficients)
    if (!all(small %in% names(fits[[i]]$coefficients)))
      stop("the fits are not nested: ", setdiff(small, names(fits[[i]]$coefficients))[1L],
           " is not a parameter of the larger fit", call. = FALSE)
  }
  L <- vapply(fits, function(f) f$loglik, numeric(1))
  n <- vapply(fits, function(f) as.numeric(nobs.mlfs_model(f)), numeric(1))
  chisq <- c(NA, 2 * diff(L))
  ddf <- c(NA, diff(df))
  tab <- data.frame(npar = df, AIC = -2 * L + 2 * df, BIC = -2 * L + log(n) * df,
                    logLik = L, Chisq = chisq, Df = ddf,
                    `Pr(>Chisq)` = stats::pchisq(chisq, ddf, lower.tail = FALSE),
                    check.names = FALSE)
  rownames(tab) <- paste0("fit", seq_along(fits))
  structure(tab, heading = "Likelihood-ratio tests of nested mlfs fits\n",
            class = c("anova", "data.frame"))
}
