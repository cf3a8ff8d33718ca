# The methods of a fit of class "mlfs".

coef.mlfs <- function(object, ...) object$coefficients

vcov.mlfs <- function(object, ...) object$vcov

nobs.mlfs <- function(object, ...) unname(object$counts[["J"]])

logLik.mlfs <- function(object, ...) {
  structure(object$loglik, df = object$profile$npar, nobs = nobs.mlfs(object),
            class = "logLik")
}

# Standard errors: square roots of the diagonal of S2I; NA where that is not
# positive.
standard_errors <- function(object) {
  v <- diag(object$vcov)
  se <- rep(NA_real_, length(v))
  se[v > 0] <- sqrt(v[v > 0])
  stats::setNames(se, names(object$coefficients))
}

confint.mlfs <- function(object, parm, level = 0.95, ...) {
  est <- object$coefficients
  if (missing(parm)) parm <- names(est)
  else if (is.numeric(parm)) parm <- names(est)[parm]
  if (anyNA(parm) || !all(parm %in% names(est)))
    stop("parm names no parameter of the fit", call. = FALSE)
  if (!is.numeric(level) || length(level) != 1L || !(level > 0 && level < 1))
    stop("level must be a number between 0 and 1", call. = FALSE)
  q <- if (level == 0.95) z_975 else stats::qnorm((1 + level) / 2)
  se <- standard_errors(object)[parm]
  ci <- cbind(est[parm] - q * se, est[parm] + q * se)
  a <- (1 - level) / 2
  dimnames(ci) <- list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE, digits = 3), "%"))
  ci
}

ranef <- function(object, ...) UseMethod("ranef")

ranef.mlfs <- function(object, ...) object$ranef

residuals.mlfs <- function(object, kind = c("both", "R", "C"), ...) {
  kind <- match.arg(kind)
  switch(kind, both = object$residuals, R = object$residuals$R, C = object$residuals$C)
}

print.mlfs <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("mlfs fit of the profile ", x$profile$name, " (", basename(x$program), ")\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  print_counts(x)
  cat("\n")
  print(cbind(Estimate = x$coefficients), digits = digits)
  cat("\nRun folder: ", x$dir, "\n", sep = "")
  invisible(x)
}

print_counts <- function(x) {
  n <- x$counts
  cat(sprintf("Data: %d level-2 units (%d with an observed outcome)\n", n[["J"]], n[["n2val"]]))
  cat(sprintf("      %d kind-R records (%d observed), %d kind-C records (%d observed)\n",
              n[["NR"]], n[["n1Rval"]], n[["NC"]], n[["n1Cval"]]))
  cat(sprintf("Passes: %d   log-likelihood: %s   (rise in the last pass: %s)\n",
              x$passes, format(x$loglik, nsmall = 6L), format(x$loglik_rise, scientific = TRUE,
                                                              digits = 4L)))
}

summary.mlfs <- function(object, ...) {
  est <- object$coefficients
  se <- standard_errors(object)
  z <- est / se
  table <- cbind(Estimate = est, `Std. Error` = se, `z value` = z,
                 `Pr(>|z|)` = 2 * stats::pnorm(-abs(z)),
                 lower = est - z_975 * se, upper = est + z_975 * se)
  structure(list(call = object$call, profile = object$profile, program = object$program,
                 counts = object$counts, passes = object$passes, loglik = object$loglik,
                 loglik_rise = object$loglik_rise, coefficients = table,
                 blocks = object$profile$blocks, covariates = object$covariates,
                 boundary = boundary_check(object)),
            class = "summary.mlfs")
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

print.summary.mlfs <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("mlfs fit of the profile ", x$profile$name, " (", basename(x$program), ")\n", sep = "")
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
  print_counts(x)
  # The columns behind the covariate names w1, z1, d1, ... where they differ.
  cov <- x$covariates
  kinds <- c(w = "w", z_r = "R z", d_r = "R d", z_c = "C z", d_c = "C d")
  lines <- character(0)
  for (k in names(kinds)) {
    cols <- cov[[k]]
    terms <- paste0(sub("^[RC] ", "", kinds[[k]]), seq_along(cols))
    if (length(cols) && any(cols != terms))
      lines <- c(lines, sprintf("  %-4s %s", kinds[[k]], paste0(terms, " = ", cols, collapse = ", ")))
  }
  if (length(lines)) cat("Covariates:", lines, sep = "\n")
  cat("\nEstimates: SE = sqrt(diagonal of S2I), z = estimate/SE, p two-sided,\n",
      "95% interval = estimate -/+ 1.959964 SE (NA: no SE, see the S2I flag)\n\n", sep = "")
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
  if (is.null(b$flag) && !length(b$S2I_nonpositive))
    cat("No boundary flag: v2 lies inside the positive-definite region.\n")
  if (length(b$S2I_nonpositive))
    cat("Warning: S2I FLAG: no standard error for ", paste(b$S2I_nonpositive, collapse = ", "),
        " (diagonal of S2I not positive); the other standard errors are doubtful too.\n",
        sep = "")
  invisible(x)
}
