# The head that print() and summary() share, laid out as lme4 prints its
# fits: the title, the formulas and the data, the table of AIC, BIC,
# log-likelihood, deviance and residual degrees of freedom, the random
# effects, and the counts of observations and groups.

# The formulas of a fit of mlfs() (the kind-R one first, the model's own as
# lme4 shows it where the model holds it), named by their argument of the
# call; none for mlfs_fit(), which has no such arguments.
fit_formulas <- function(x) {
  f <- Filter(Negate(is.null), lapply(c(formula = "formula", R = "R", C = "C", L2 = "L2"),
                                      function(a) x$call[[a]]))
  if (length(f) && !is.null(x$model$formula)) f[[1L]] <- x$model$formula
  f
}

# The formulas of a fit in one line ("y ~ x + (1 | g)", the other kinds'
# after "; C: " and "; L2: "), else its call: anova()'s list of models.
model_text <- function(x) {
  f <- fit_formulas(x)
  if (!length(f)) return(paste(deparse(x$call), collapse = " "))
  text <- vapply(f, function(e) paste(deparse(e), collapse = " "), character(1))
  paste(paste0(c("", if (length(f) > 1L) paste0(names(f)[-1L], ": ")), text), collapse = "; ")
}

# The title line, and the formulas and data of the call (else the call).
print_title <- function(x) {
  p <- x$profile
  cat(if (is_reml(x)) "Linear mixed model fit by REML ['mlfs']"
      else "Linear mixed model fit by maximum likelihood  ['mlfs']",
      if (!is.null(p)) paste0(" of the profile ", p$name),
      if (!is.null(x$program)) paste0(" (", if (is.na(x$program)) "a run folder"
                                      else basename(x$program), ")"), "\n", sep = "")
  f <- fit_formulas(x)
  if (!length(f)) {
    cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n", sep = "")
    return(invisible())
  }
  label <- c(formula = "Formula:", R = "Formula:", C = "      C:", L2 = "     L2:")
  for (a in names(f)) cat(label[[a]], deparse(f[[a]]), fill = TRUE)
  if (!is.null(x$call$data)) cat("   Data:", deparse(x$call$data), fill = TRUE)
}

# AIC, BIC, logLik, deviance and df.resid, rounded to `digits`; of a fit by
# REML, as lme4, its REML criterion instead.
print_aic_table <- function(x, digits) {
  if (is_reml(x)) {
    cat("REML criterion at convergence: ", format(round(-2 * x$loglik, digits)), "\n", sep = "")
    return(invisible())
  }
  L <- logLik.mlfs(x)
  tab <- c(AIC = stats::AIC(L), BIC = stats::BIC(L), logLik = as.numeric(L),
           deviance = deviance.mlfs(x), df.resid = df.residual.mlfs(x))
  shown <- format(round(tab, digits))
  shown["df.resid"] <- format(tab["df.resid"])
  print(shown, quote = FALSE)
}

# "Random effects:", the table of VarCorr() with the columns of `comp`,
# and the counts of lme4's fits: the observed records and the units.
print_random_effects <- function(x, digits, comp) {
  cat("Random effects:\n")
  print(format_vc(VarCorr.mlfs(x), digits, comp), quote = FALSE)
  cat(sprintf("Number of obs: %d, groups: ", nobs.mlfs(x)),
      paste(x$model$id, x$counts[["J"]], sep = ", "), fill = TRUE)
}
