# The methods of a fit, class "mlfs": of mlfs(), of mlfs_fit() with or
# without a profile, and of a run folder read by mlfs_read().

# Every estimate, named by the library; of a fit of one frame, as lme4's
# coef(), the units' coefficients (unit_coefficients()), every estimate being
# fit$coefficients.
coef.mlfs <- function(object, ...) {
  no_dots("coef()", "object", ...)
  if (!is.null(object$model$fixed_map)) return(unit_coefficients(object))
  object$coefficients
}

# As lme4's coef(): by the grouping column, a data frame with a row per unit
# (named by its ID) and a column per fixed effect, the fixed effect plus the
# unit's deviation where the column has one; a random slope of mean 0 (no
# fixed effect) comes first, its deviation alone, as lme4 puts it.
unit_coefficients <- function(object) {
  b <- fixef.mlfs(object)
  re <- ranef.mlfs(object, condVar = FALSE)[[1L]]
  zero <- setdiff(names(re), names(b))
  b <- c(stats::setNames(numeric(length(zero)), zero), b)
  out <- as.data.frame(matrix(b, nrow(re), length(b), byrow = TRUE,
                              dimnames = list(rownames(re), names(b))), optional = TRUE)
  for (c in intersect(names(re), names(b))) out[[c]] <- out[[c]] + re[[c]]
  stats::setNames(list(out), object$model$id)
}

# A fit of one frame (lme4's call shape) names and orders its fixed effects
# as lme4 does: the columns of the fixed model matrix (fit$model$fixed_map);
# a fit of the list form keeps the library's names and order of alpha.
fixef.mlfs <- function(object, ...) {
  no_dots("fixef()", "object", ...)
  a <- object$coefficients[seq_len(object$nalpha)]
  map <- object$model$fixed_map
  if (is.null(map)) a else stats::setNames(unname(a[map$alpha]), map$name)
}

# The covariance of the estimates. As lme4's vcov() of its fits, that of a
# fit of one frame is the fixed effects' with the covariances held at their
# estimates (the inverse of their own block of the information, X' V^-1 X
# summed over the units), named and ordered as fixef(). A type asked for
# gives instead the fixed block of that matrix of all the parameters, which
# allows for the uncertainty of the covariances (the observed information's
# is larger); full = TRUE (and every fit of the list form) gives the whole
# matrix, named as coef().
vcov.mlfs <- function(object, type = c("observed", "opg", "robust"), full = FALSE, ...) {
  no_dots("vcov()", c("object", "type", "full"), ...)
  map <- object$model$fixed_map
  if (!isTRUE(full) && !is.null(map) && missing(type)) return(fixed_covariance(object))
  V <- covariance(object, if (missing(type)) NULL else type)$matrix
  if (isTRUE(full) || is.null(map)) return(V)
  V <- V[map$alpha, map$alpha, drop = FALSE]
  dimnames(V) <- list(map$name, map$name)
  V
}

# The covariance of a fit of one frame's fixed effects at the estimated
# covariances (lme4's vcov()), named and ordered as fixef().
fixed_covariance <- function(object) {
  V <- object[["fixed_vcov"]]
  why <- object[["why_no_fixed_vcov"]]
  if (is.null(V))
    stop("no covariance of the fixed effects in this fit: ",
         if (isTRUE(nzchar(why))) why else "it was not fitted in this process by mlfs()",
         call. = FALSE)
  map <- object$model$fixed_map
  V <- V[map$alpha, map$alpha, drop = FALSE]
  dimnames(V) <- list(map$name, map$name)
  V
}

se_types <- c("observed", "opg", "robust")

# The covariance matrix `type` of a fit, with its name and what it is. NULL:
# the observed-information matrix when the run wrote it, else S2I (OPG), as
# mlfs_summary chooses without --se.
covariance <- function(object, type) {
  asked <- !is.null(type)
  if (!asked) {
    type <- if (is.null(object$vcov$observed)) "opg" else "observed"
  } else if (!is.character(type) || length(type) != 1L || !type %in% se_types) {
    stop("type must be \"observed\", \"opg\" or \"robust\"", call. = FALSE)
  }
  # A profile's fit names the file of the matrix, which a run writes.
  file <- function(f) if (!is.null(object$profile)) paste0(" (", object$profile[[f]], ")") else ""
  what <- switch(type,
    observed = list(name = "vcov_observed", file = file("file_vcov_observed"),
                    description = "observed information", noun = "observed-information",
                    notes = paste("The inverse of the negative Hessian of the log-likelihood at",
                                  "the final estimates.")),
    robust = list(name = "vcov_robust", file = file("file_vcov_robust"),
                  description = "robust sandwich", noun = "robust",
                  notes = paste("H^-1 B H^-1 at the final estimates: H the Hessian of the",
                                "log-likelihood, B the summed outer products of the units'",
                                "scores.")),
    opg = list(name = "S2I", file = file("file_S2I"), description = "OPG", noun = "OPG",
               notes = paste("The inverse of the summed outer products of the units' scores",
                             "at the start of the last pass.")))
  m <- object$vcov[[type]]
  if (is.null(m))
    stop("no ", what$noun, " matrix", what$file, " in this fit: ",
         if (identical(object$se, "opg"))
           "it ran with se = \"opg\"; fit with se = \"observed\" for it"
         else object$se_failure, call. = FALSE)
  notes <- what$notes
  if (type == "opg" && !asked)
    notes <- c(notes, if (identical(object$se, "opg"))
      "se = \"observed\" adds the observed-information and robust matrices."
      else paste("The observed-information matrix is missing:", object$se_failure))
  J <- object$counts[["J"]]
  if (type == "opg" && J < 1000L)
    notes <- c(notes, sprintf(paste("With fewer than 1,000 level-2 units (here %d), OPG",
                                    "intervals tend to be too wide; the observed information",
                                    "gives better ones."), J))
  list(type = type, matrix = m, name = what$name,
       description = paste0(what$description, what$file), notes = notes)
}

# The level-1 records with an observed outcome, as lme4 counts the rows of
# its fits: what AIC and BIC count. The level-2 units are counts[["J"]].
nobs.mlfs <- function(object, ...) {
  no_dots("nobs()", "object", ...)
  unname(object$counts[["n1Rval"]] + object$counts[["n1Cval"]])
}

logLik.mlfs <- function(object, ...) {
  no_dots("logLik()", "object", ...)
  structure(object$loglik, df = length(object$coefficients), nobs = nobs.mlfs(object),
            class = "logLik")
}

# -2 log-likelihood; of a fit by REML, as lme4's, the REML criterion with a
# warning that says so.
deviance.mlfs <- function(object, ...) {
  no_dots("deviance()", "object", ...)
  if (is_reml(object))
    warning("deviance() of a fit by REML is its REML criterion, -2 logLik(fit) (lme4's ",
            "REMLcrit()); fit with REML = FALSE for the deviance", call. = FALSE)
  -2 * object$loglik
}

# The records used less the parameters, as lme4's df.residual of its fits.
df.residual.mlfs <- function(object, ...) {
  no_dots("df.residual()", "object", ...)
  nobs.mlfs(object) - length(object$coefficients)
}

# The level-1 standard deviations, named "R", "C" or "R[y]"; of a fit of
# one frame of one kind and one outcome, as lme4's sigma(), one unnamed number.
sigma.mlfs <- function(object, ...) {
  no_dots("sigma()", "object", ...)
  if (!is.null(object$model$fixed_map) && is.null(object$sgCC) && nrow(object$sgRR) == 1L)
    return(sqrt(object$sgRR[[1L]]))
  sd <- function(S, k) {
    y <- rownames(S)
    stats::setNames(sqrt(diag(S)), if (length(y) > 1L) paste0(k, "[", y, "]") else k)
  }
  c(sd(object$sgRR, "R"), if (!is.null(object$sgCC)) sd(object$sgCC, "C"))
}

# Standard errors: NA where the diagonal of V is not positive.
standard_errors <- function(object, V) standard_errors_of(object$coefficients, V)

confint.mlfs <- function(object, parm, level = 0.95, type = c("observed", "opg", "robust"),
                         method = "Wald", ...) {
  no_dots("confint()", c("object", "parm", "level", "type", "method"), ...)
  check_interval_method(method)
  cov <- covariance(object, if (missing(type)) NULL else type)
  ci <- wald_intervals(object$coefficients, standard_errors(object, cov$matrix),
                       if (missing(parm)) NULL else parm, level)
  attr(ci, "se") <- cov$type
  ci
}

# ranef() is the generic of nlme (imported and exported again), the one lme4
# exports too, so that attaching either does not hide this method.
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
ranef.mlfs <- function(object, condVar = TRUE, ...) {
  no_dots("ranef()", c("object", "condVar"), ...)
  cols <- ranef_columns(object$model, rownames(object$v2))
  u <- object$units
  if (isTRUE(condVar) && is.null(u$Vu)) {
    if (!missing(condVar))
      stop("ranef(condVar = TRUE) is not available for a fit read from a run folder: the run ",
           "writes no conditional covariances (l2res.out holds the means); the fit in this ",
           "process (mlfs_fit() without program, or mlfs()) gives them", call. = FALSE)
    condVar <- FALSE
  }
  re <- as.data.frame(u$uhat, optional = TRUE)
  names(re) <- cols
  ids <- object$model$id_values
  rownames(re) <- as.character(if (is.null(ids)) u$id else ids[u$id])
  if (isTRUE(condVar)) {
    d2 <- length(cols)
    attr(re, "postVar") <- array(u$Vu, c(d2, d2, length(u$id)),
                                 dimnames = list(cols, cols, NULL))
  }
  structure(stats::setNames(list(re), object$model$id), class = "ranef.mlfs")
}

# The records' residuals from their units' conditional means, in input
# order; NA at a missing outcome. Of a fit of the list form, a data frame
# with the ID and the row of the frame.
residuals.mlfs <- function(object, kind = c("R", "C"), ...) {
  no_dots("residuals()", c("object", "kind"), ...)
  kind <- match.arg(kind)
  t <- object$model$tables[[kind]]
  if (is.null(t)) stop("the model has no kind-", kind, " records", call. = FALSE)
  res <- object$residuals[[kind]]
  res[is.nan(res)] <- NA
  # A fit of one frame answers as lme4's: a vector named by the rows (a
  # matrix, a column per outcome, with several).
  m <- object$model
  if (!is.null(m$fixed_map)) {
    if (ncol(res) == 1L) return(stats::setNames(res[, 1L], rownames(m$data)))
    return(structure(res, dimnames = list(rownames(m$data), m$kinds$R$y)))
  }
  ids <- m$id_values
  out <- data.frame(if (is.null(ids)) t$id else ids[t$id], seq_len(t$n), res,
                    check.names = FALSE)
  names(out) <- c(object$model$id, "row", object$model$kinds[[kind]]$y)
  out
}

# lme4's print of a fit (print_title(), print_aic_table(),
# print_random_effects(): lme4_head.R) with the variances too, the fixed
# effects, then what the fit counted and how the loop ran.
print.mlfs <- function(x, digits = max(3L, getOption("digits") - 3L),
                       ranef.comp = c("Variance", "Std.Dev."), ...) {
  no_dots("print()", c("x", "digits", "ranef.comp"), ...)
  print_title(x)
  print_aic_table(x, 4L)
  print_random_effects(x, digits, ranef.comp)
  cat("Fixed Effects:\n")
  print.default(format(fixef.mlfs(x), digits = digits), print.gap = 2L, quote = FALSE)
  print_fit_details(x)
  if (!is.null(x$dir)) cat("Run folder: ", x$dir, "\n", sep = "")
  invisible(x)
}

# The lines after lme4's head: the data's counts, the passes and the loop.
print_fit_details <- function(x) {
  n <- x$counts
  observed <- function(k) sprintf("%d kind-%s records (%d observed)", n[[paste0("N", k)]], k,
                                  n[[paste0("n1", k, "val")]])
  cat(sprintf("Records: %d level-2 units, %s%s\n", n[["J"]], observed("R"),
              if (is.null(x$model$kinds$C)) "" else paste0(", ", observed("C"))))
  cat(empty_units_line(n[["empty"]], x$model$units_what))
  cat(sprintf("Passes: %d   %slog-likelihood: %s   (rise in the last pass: %s)\n",
              x$passes, if (is_reml(x)) "REML " else "", format(x$loglik, nsmall = 6L), format(x$rise, scientific = TRUE,
                                                              digits = 4L)))
  writeLines(loop_lines(x, x$sizes[["d2"]], cycles = x$accelerated, variable = !is.null(x$dir)))
}

summary.mlfs <- function(object, type = c("observed", "opg", "robust"), ...) {
  no_dots("summary()", c("object", "type"), ...)
  cov <- covariance(object, if (missing(type)) NULL else type)
  est <- object$coefficients
  se <- standard_errors(object, cov$matrix)
  z <- est / se
  table <- cbind(Estimate = est, `Std. Error` = se, `z value` = z,
                 `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)),
                 lower = est - z_975() * se, upper = est + z_975() * se)
  # lme4's table of the fixed effects: named and ordered as fixef(); of a
  # fit of one frame without a type asked for, from vcov(), as lme4's.
  map <- object$model$fixed_map
  rows <- if (is.null(map)) seq_len(object$nalpha) else map$alpha
  fixed <- table[rows, 1:4, drop = FALSE]
  fixed_cov <- unname(cov$matrix[rows, rows, drop = FALSE])
  if (!is.null(map) && missing(type)) {
    fixed_cov <- unname(fixed_covariance(object))
    b <- fixed[, "Estimate"]
    fse <- standard_errors_of(b, fixed_cov)
    fixed[, "Std. Error"] <- fse
    fixed[, "z value"] <- b / fse
    fixed[, "Pr(>|z|)"] <- 2 * stats::pnorm(-abs(b / fse))
  }
  rownames(fixed) <- names(fixef.mlfs(object))
  structure(list(object = object, coefficients = table, fixed = fixed,
                 fixed_cov = fixed_cov,
                 se = cov[c("type", "name", "description", "notes")],
                 blocks = object$blocks,
                 boundary = boundary_check(object, cov$matrix)),
            class = "summary.mlfs")
}

# coef(summary(fit)): of a fit of one frame, lme4's table of the fixed
# effects (named as fixef()), as coef() of lme4's summary gives it; else
# the table of every estimate.
coef.summary.mlfs <- function(object, ...) {
  no_dots("coef()", "object", ...)
  if (!is.null(object$object$model$fixed_map)) object$fixed else object$coefficients
}

# lme4's "Correlation of Fixed Effects:" (by default for at most 12 fixed
# effects, as lme4's option lme4.summary.cor.max), the lower triangle, from
# the covariance summary() used.
print_fixed_correlation <- function(x, correlation) {
  p <- nrow(x$fixed)
  if (is.null(correlation)) correlation <- p <= 12L
  if (!is.logical(correlation) || length(correlation) != 1L || is.na(correlation))
    stop("correlation must be TRUE, FALSE or NULL", call. = FALSE)
  if (!correlation || p < 2L) return(invisible())
  V <- unname(x$fixed_cov)
  # NA where a variance is not positive (no standard error either).
  sd <- rep(NA_real_, p)
  sd[!is.na(diag(V)) & diag(V) > 0] <- sqrt(diag(V)[!is.na(diag(V)) & diag(V) > 0])
  cor <- V / outer(sd, sd)
  rn <- rownames(x$fixed)
  shown <- matrix(format(round(cor, 3L), nsmall = 3L), p, p,
                  dimnames = list(abbreviate(rn, minlength = 11L),
                                  abbreviate(rn, minlength = 6L)))
  shown[!lower.tri(shown)] <- ""
  cat("\nCorrelation of Fixed Effects:\n")
  print(shown[-1L, -p, drop = FALSE], quote = FALSE)
}

block_titles <- c(
  "R fixed" = "fixed coefficients of the kind-R covariates d",
  "C fixed" = "fixed coefficients of the kind-C covariates d",
  "R coefficient means" = "means of the kind-R unit coefficients on 1, w1, ...",
  "C coefficient means" = "means of the kind-C unit coefficients on 1, w1, ...",
  "Y2 mean" = "mean of the level-2 outcome on 1, w1, ...",
  "v2" = "level-2 covariance, distinct elements",
  "sgRR" = "kind-R level-1 error variance",
  "sgCC" = "kind-C level-1 error variance")

# lme4's summary head (without the scaled residuals), its table of the
# fixed effects with z values, then the details of print() and every
# estimate with its standard error, interval and flags.
print.summary.mlfs <- function(x, digits = max(3L, getOption("digits") - 3L),
                               ranef.comp = c("Variance", "Std.Dev."), correlation = NULL,
                               ...) {
  no_dots("print()", c("x", "digits", "ranef.comp", "correlation"), ...)
  fit <- x$object
  print_title(fit)
  cat("\n")
  print_aic_table(fit, 1L)
  cat("\n")
  print_random_effects(fit, digits, ranef.comp)
  if (nrow(x$fixed) > 0L) {
    cat("\nFixed effects:\n")
    stats::printCoefmat(x$fixed, digits = digits, signif.stars = FALSE)
    print_fixed_correlation(x, correlation)
  }
  cat("\n")
  print_fit_details(fit)
  cat("Standard errors: ", x$se$description, "\n", sep = "")
  for (note in x$se$notes) cat(strwrap(note, width = 78, indent = 2L, exdent = 2L), sep = "\n")
  cat("\nEstimates: SE = sqrt(diagonal of ", x$se$name, "), z = estimate/SE, p two-sided,\n",
      "95% interval = estimate -/+ ", sprintf("%.6f", z_975()), " SE (NA: no SE, see the ",
      x$se$name, " flag)\n\n", sep = "")
  tab <- x$coefficients
  w <- max(nchar(rownames(tab)))
  num <- function(v) {
    out <- ifelse(v != 0 & (abs(v) < 1e-4 | abs(v) >= 1e7), sprintf("%11.3e", v),
                  sprintf("%11.6f", v))
    out[is.na(v)] <- sprintf("%11s", "NA")
    out
  }
  z <- ifelse(is.na(tab[, 3]), sprintf("%8s", "NA"), sprintf("%8.2f", tab[, 3]))
  pv <- ifelse(is.na(tab[, 4]), "NA", format.pval(tab[, 4], digits = 2L, eps = 1e-16))
  cat(sprintf("  %-*s %11s %11s %8s %8s %11s %11s\n", w, "", "estimate", "se", "z", "p",
              "lower", "upper"))
  rows <- sprintf("  %-*s %s %s %s %8s %s %s", w, rownames(tab), num(tab[, 1]), num(tab[, 2]),
                  z, pv, num(tab[, 5]), num(tab[, 6]))
  for (b in unique(x$blocks)) {
    cat("[", b, "] ", block_titles[[b]], "\n", sep = "")
    cat(rows[x$blocks == b], sep = "\n")
  }
  b <- x$boundary
  cat(sprintf("\nv2: eigenvalues from %.6g to %.6g; the smallest is %s se from 0\n",
              b$min_eigen, b$max_eigen,
              if (is.na(b$min_eigen_se)) "NA" else sprintf("%.2f", b$min_eigen / b$min_eigen_se)))
  if (!is.null(b$flag))
    cat("Warning: BOUNDARY FLAG (", b$flag, "): the fit lies on or near the boundary of ",
        "the parameter space,\n  where v2 is singular; the standard errors and intervals, ",
        "above all those of v2, are unreliable.\n", sep = "")
  if (is.null(b$flag) && !length(b$nonpositive))
    cat("No boundary flag: v2 lies inside the positive-definite region.\n")
  if (length(b$nonpositive))
    cat("Warning: ", x$se$name, " FLAG: no standard error for ",
        paste(b$nonpositive, collapse = ", "), " (diagonal of ", x$se$name,
        " not positive); the other standard errors are doubtful too.\n", sep = "")
  invisible(x)
}
