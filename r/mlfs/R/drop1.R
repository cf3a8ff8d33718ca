# drop1(): each droppable fixed term (stats::drop.scope(): marginality
# kept) left out in turn by update(), as lme4's drop1 of its fits: npar
# (the parameters left out), AIC, and with test = "Chisq" the
# likelihood-ratio statistic LRT and its p-value Pr(Chi).

# The fixed part of the fit's formula, with its response: the terms
# without a bar.
fixed_formula <- function(f) {
  labels <- attr(stats::terms(f), "term.labels")
  labels <- labels[!grepl("|", labels, fixed = TRUE)]
  g <- stats::reformulate(if (length(labels)) labels else "1", response = f[[2L]],
                          intercept = attr(stats::terms(f), "intercept") == 1L)
  environment(g) <- environment(f)
  g
}

# The fit's kind-R formula: the model's, else the call's.
fit_formula <- function(object) {
  f <- object$model$formula
  if (is.null(f)) f <- stats::formula(object)
  f
}

drop1.mlfs <- function(object, scope, scale = 0, test = c("none", "Chisq"), k = 2,
                       trace = FALSE, ...) {
  no_dots("drop1()", c("object", "scope", "scale", "test", "k", "trace"), ...)
  test <- match.arg(test)
  if (!identical(scale, 0) && !identical(scale, 0L))
    stop("drop1(scale = ) is not implemented: the fits are by maximum likelihood, with their ",
         "own residual variances; leave scale out", call. = FALSE)
  f <- fit_formula(object)
  fixed <- fixed_formula(f)
  labels <- attr(stats::terms(fixed), "term.labels")
  if (missing(scope)) {
    scope <- stats::drop.scope(fixed)
  } else {
    if (!is.character(scope))
      scope <- attr(stats::terms(stats::update.formula(fixed, scope)), "term.labels")
    if (!all(scope %in% labels))
      stop("scope names terms that are not fixed terms of the fit (",
           paste(setdiff(scope, labels), collapse = ", "), "); its fixed terms are ",
           paste(labels, collapse = ", "), call. = FALSE)
  }
  npar <- function(fit) length(fit$coefficients)
  # A random slope's fixed term left out holds the slope's mean at 0, as
  # lme4's refit does.
  fits <- lapply(scope, function(term) {
    if (trace) message("trying - ", term)
    call <- stats::update(object, stats::as.formula(paste("~ . -", term)), quiet = TRUE,
                          evaluate = FALSE)
    fit <- eval(call, environment(f))
    if (nobs.mlfs(fit) != nobs.mlfs(object))
      stop("the fit without ", term, " uses ", nobs.mlfs(fit), " records, not ",
           nobs.mlfs(object), ": leave out the records with missing values first",
           call. = FALSE)
    fit
  })
  p <- c(npar(object), vapply(fits, npar, numeric(1)))
  L <- c(object$loglik, vapply(fits, function(x) x$loglik, numeric(1)))
  dfs <- p[1L] - p
  dfs[1L] <- NA
  tab <- data.frame(npar = dfs, AIC = -2 * L + k * p, row.names = c("<none>", scope))
  if (test == "Chisq") {
    lrt <- c(NA, 2 * (L[1L] - L[-1L]))
    tab$LRT <- lrt
    tab$`Pr(Chi)` <- c(NA, stats::pchisq(lrt[-1L], dfs[-1L], lower.tail = FALSE))
  }
  structure(tab, heading = c("Single term deletions", "\nModel:", deparse(f)),
            class = c("anova", "data.frame"))
}
