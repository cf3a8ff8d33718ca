# The methods of a fit of mlfs() (class "mlfs_model").

coef.mlfs_model <- function(object, ...) {
  no_dots("coef()", "object", ...)
  object$coefficients
}

fixef.mlfs_model <- function(object, ...) {
  no_dots("fixef()", "object", ...)
  object$coefficients[seq_len(object$nalpha)]
}

vcov.mlfs_model <- function(object, type = c("observed", "opg", "robust"), ...) {
  no_dots("vcov()", c("object", "type"), ...)
  type <- if (missing(type)) if (is.null(object$vcov$observed)) "opg" else "observed"
          else match.arg(type)
  V <- object$vcov[[type]]
  if (is.null(V))
    stop("no ", type, " covariance in this fit: ", object$se_failure, call. = FALSE)
  V
}

logLik.mlfs_model <- function(object, ...) {
  no_dots("logLik()", "object", ...)
  structure(object$loglik, df = length(object$coefficients), nobs = nobs.mlfs_model(object),
            class = "logLik")
}

# The level-1 records with an observed outcome (of either kind), as lme4
# counts the rows of its fits: what AIC and BIC count. The level-2 units
# are object$counts[["J"]].
nobs.mlfs_model <- function(object, ...) {
  no_dots("nobs()", "object", ...)
  unname(object$counts[["n1Rval"]] + object$counts[["n1Cval"]])
}

# -2 log-likelihood: every fit is by maximum likelihood.
deviance.mlfs_model <- function(object, ...) {
  no_dots("deviance()", "object", ...)
  -2 * object$loglik
}

# The records used less the parameters, as lme4's df.residual of its fits.
df.residual.mlfs_model <- function(object, ...) {
  no_dots("df.residual()", "object", ...)
  nobs.mlfs_model(object) - length(object$coefficients)
}

sigma.mlfs_model <- function(object, ...) {
  no_dots("sigma()", "object", ...)
  sd <- function(S, k) {
    y <- rownames(S)
    stats::setNames(sqrt(diag(S)), if (length(y) > 1L) paste0(k, "[", y, "]") else k)
  }
  c(sd(object$sgRR, "R"), if (!is.null(object$sgCC)) sd(object$sgCC, "C"))
}

VarCorr.mlfs_model <- function(x, sigma = 1, ...) {
  no_dots("VarCorr()", c("x", "sigma"), ...)
  if (!identical(sigma, 1) && !identical(sigma, 1L))
    stop("VarCorr(sigma = ...) is not implemented: the covariances are those of the fit, on ",
         "the outcomes' scale; leave sigma out", call. = FALSE)
  Filter(Negate(is.null), list(v2 = x$v2, sgRR = x$sgRR, sgCC = x$sgCC))
}

confint.mlfs_model <- function(object, parm, level = 0.95, type = c("observed", "opg", "robust"),
                               method = "Wald", ...) {
  no_dots("confint()", c("object", "parm", "level", "type", "method"), ...)
  check_interval_method(method)
  V <- if (missing(type)) vcov.mlfs_model(object) else vcov.mlfs_model(object, match.arg(type))
  wald_intervals(object$coefficients, standard_errors_of(object$coefficients, V),
                 if (missing(parm)) NULL else parm, level)
}

# The names of the columns of ranef(): the coefficients as lme4 names them
# ("(Intercept)", "x") when v2 is one kind's of one outcome, else the rows of
# v2 (kind, outcome and coefficient).
ranef_columns <- function(m, rows) {
  if (length(m$kinds) == 1L && length(m$kinds$R$y) == 1L && length(m$y2) == 0L)
    names(m$design$R)
  else rows
}

# Each unit's conditional mean of its level-2 vector u (the coefficients'
# deviations, then the level-2 outcomes' residuals), shaped as lme4's: a
# list by the grouping column of a data frame, a row per unit named by its
# ID; with condVar (the default, as lme4's), the conditional covariances in
# attr(, "postVar") (d2 x d2 x J).
ranef.mlfs_model <- function(object, condVar = TRUE, ...) {
  no_dots("ranef()", c("object", "condVar"), ...)
  cols <- ranef_columns(object$model, rownames(object$v2))
  u <- object$units
  re <- as.data.frame(u$uhat, optional = TRUE)
  names(re) <- cols
  rownames(re) <- as.character(u$id)
  if (isTRUE(condVar)) {
    d2 <- length(cols)
    attr(re, "postVar") <- array(u$Vu, c(d2, d2, length(u$id)),
                                 dimnames = list(cols, cols, NULL))
  }
  structure(stats::setNames(list(re), object$model$id), class = "ranef.mlfs")
}

# The records' residuals from their units' conditional means, in input
# order, with the ID and the row of the frame; NA at a missing outcome.
residuals.mlfs_model <- function(object, kind = c("R", "C"), ...) {
  no_dots("residuals()", c("object", "kind"), ...)
  kind <- match.arg(kind)
  t <- object$model$tables[[kind]]
  if (is.null(t)) stop("the model has no kind-", kind, " records", call. = FALSE)
  res <- object$residuals[[kind]]
  res[is.nan(res)] <- NA
  out <- data.frame(t$id, seq_len(t$n), res, check.names = FALSE)
  names(out) <- c(object$model$id, "row", object$model$kinds[[kind]]$y)
  out
}

# The level of predict() that re.form asks for, as lme4 reads it: NULL the
# units' deviations (1), NA or ~0 none (0).
re_form_level <- function(re.form) {
  if (is.null(re.form)) return(1L)
  if (is.atomic(re.form) && length(re.form) == 1L && is.na(re.form)) return(0L)
  if (inherits(re.form, "formula") && length(re.form) == 2L &&
      (identical(re.form[[2L]], 0) || identical(re.form[[2L]], 0L)))
    return(0L)
  stop("re.form = ", paste(deparse(re.form), collapse = " "), " is not implemented: give ",
       "re.form = NULL (with the units' deviations) or NA or ~0 (without them)", call. = FALSE)
}

# The records' means: level 0 the fixed part, level 1 with the units'
# conditional coefficients (re.form NA or ~0, and NULL, as in lme4), offsets
# included; in input order, one column per outcome. With newdata (a data
# frame of records, or a list with the kind's frame and L2 for units of its
# own), the records of newdata; units the fit does not hold have no
# deviation.
predict.mlfs_model <- function(object, newdata = NULL, level = 1L, kind = c("R", "C"),
                               re.form = NULL, ...) {
  no_dots("predict()", c("object", "newdata", "level", "kind", "re.form"), ...)
  kind <- match.arg(kind)
  if (!missing(re.form)) {
    asked <- re_form_level(re.form)
    if (!missing(level) && !identical(as.integer(level), asked))
      stop("level = ", level, " and re.form = ", paste(deparse(re.form), collapse = " "),
           " ask for different predictions: give one of them", call. = FALSE)
    level <- asked
  }
  if (length(level) != 1L || !level %in% c(0L, 1L)) stop("level must be 0 or 1", call. = FALSE)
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
                      ids2, kind, outcomes = FALSE)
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
    eta <- t$offset + eta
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
  no_dots("fitted()", c("object", "kind"), ...)
  predict.mlfs_model(object, level = 1L, kind = match.arg(kind))
}

print.mlfs_model <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  no_dots("print()", c("x", "digits"), ...)
  cat("mlfs fit by maximum likelihood\nCall: ", paste(deparse(x$call), collapse = "\n"), "\n",
      sep = "")
  n <- x$counts
  observed <- function(k) sprintf("%d kind-%s records (%d observed)", n[[paste0("N", k)]], k,
                                  n[[paste0("n1", k, "val")]])
  cat(sprintf("Data: %d level-2 units, %s%s\n", n[["J"]], observed("R"),
              if (is.null(x$model$kinds$C)) "" else paste0(", ", observed("C"))))
  cat(empty_units_line(n[["empty"]], x$model$units_what))
  cat(nobs_line(nobs.mlfs_model(x)))
  cat(sprintf("Log-likelihood %s after %d passes\n", format(x$loglik, nsmall = 4L), x$passes))
  writeLines(c(loop_lines(x, x$sizes[["d2"]]), ""))
  print(cbind(Estimate = x$coefficients), digits = digits)
  invisible(x)
}

summary.mlfs_model <- function(object, type = c("observed", "opg", "robust"), ...) {
  no_dots("summary()", c("object", "type"), ...)
  V <- if (missing(type)) vcov.mlfs_model(object) else vcov.mlfs_model(object, match.arg(type))
  est <- object$coefficients
  # A parameter without a positive variance has no standard error.
  se <- standard_errors_of(est, V)
  z <- est / se
  structure(list(object = object, table = cbind(Estimate = est, `Std. Error` = se,
                                                `z value` = z, `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)))),
            class = "summary.mlfs_model")
}

print.summary.mlfs_model <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  no_dots("print()", c("x", "digits"), ...)
  o <- x$object
  cat("mlfs fit by maximum likelihood (", o$passes, " passes)\n", sep = "")
  writeLines(loop_lines(o, o$sizes[["d2"]]))
  cat("Log-likelihood:", format(o$loglik, nsmall = 4L), "\n\n")
  stats::printCoefmat(x$table, digits = digits)
  invisible(x)
}

# Whether two fits of mlfs() are of the same data: the same level-2 units,
# the same kinds of records with the same IDs and outcome values, and the
# same level-2 outcome values; else what differs. The formulas may differ
# in any other way (as two parametrisations of the same mean do).
data_difference <- function(a, b) {
  outcomes <- function(frame, y) unname(as.matrix(frame[y]))
  ma <- a$model
  mb <- b$model
  if (!identical(ma$tables$units$id, mb$tables$units$id)) return("the level-2 units")
  if (!identical(names(ma$kinds), names(mb$kinds))) return("the kinds of records")
  for (k in names(ma$kinds)) {
    if (!identical(ma$tables[[k]]$id, mb$tables[[k]]$id))
      return(paste0("the kind-", k, " records"))
    if (!identical(outcomes(ma$frames[[k]], ma$kinds[[k]]$y),
                   outcomes(mb$frames[[k]], mb$kinds[[k]]$y)))
      return(paste0("the kind-", k, " outcomes"))
  }
  if (!identical(outcomes(ma$units, ma$y2), outcomes(mb$units, mb$y2)))
    return("the level-2 outcomes")
  NULL
}

# Likelihood-ratio tests of fits of the same data, smallest first, each
# against the one before it; rows named by the fits' names in the call.
anova.mlfs_model <- function(object, ...) {
  fits <- c(list(object), list(...))
  named <- names(fits)[-1L]
  if (!is.null(named) && any(nzchar(named)))
    stop("anova() of mlfs fits has no argument ", named[nzchar(named)][1L], "; its arguments ",
         "are the fits to compare, all by maximum likelihood", call. = FALSE)
  if (length(fits) < 2L) stop("anova() needs two or more fits to compare", call. = FALSE)
  if (!all(vapply(fits, inherits, logical(1), "mlfs_model")))
    stop("anova() compares fits of mlfs()", call. = FALSE)
  given <- as.list(substitute(list(object, ...)))[-1L]
  labels <- make.unique(vapply(given, function(e) paste(deparse(e), collapse = " "),
                               character(1)))
  for (i in seq_along(fits)[-1L]) {
    what <- data_difference(object, fits[[i]])
    if (!is.null(what))
      stop("the fits are not of the same data: ", labels[1L], " and ", labels[i], " differ in ",
           what, "; a likelihood-ratio test compares fits of the same records and outcomes",
           call. = FALSE)
  }
  df <- vapply(fits, function(f) length(f$coefficients), numeric(1))
  o <- order(df)
  fits <- fits[o]
  df <- df[o]
  L <- vapply(fits, function(f) f$loglik, numeric(1))
  n <- nobs.mlfs_model(object)
  # As lme4: the statistic of each fit against the one before it, never
  # below 0.
  chisq <- 2 * pmax(0, c(NA, diff(L)))
  ddf <- c(NA, diff(df))
  tab <- data.frame(npar = df, AIC = -2 * L + 2 * df, BIC = -2 * L + log(n) * df,
                    logLik = L, deviance = -2 * L, Chisq = chisq, Df = ddf,
                    `Pr(>Chisq)` = stats::pchisq(chisq, ddf, lower.tail = FALSE),
                    check.names = FALSE)
  rownames(tab) <- labels[o]
  structure(tab, heading = "Likelihood-ratio tests of mlfs fits of the same data\n",
            class = c("anova", "data.frame"))
}
