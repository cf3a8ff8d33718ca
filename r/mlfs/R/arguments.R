# Checks of the arguments of the methods: an argument that a method does not
# take, or a choice it does not implement, is an error that says so, never
# silently ignored.

# Stops when the caller gave `...` anything: `what` names the call (e.g.
# "summary()"), `takes` the arguments it has.
no_dots <- function(what, takes, ...) {
  if (...length() == 0L) return(invisible())
  given <- names(as.list(substitute(list(...)))[-1L])
  if (is.null(given)) given <- rep("", ...length())
  first <- given[1L]
  stop(what, " of an mlfs fit has no argument ",
       if (nzchar(first)) first else "in that place (an unnamed one)",
       "; its arguments are ", paste(takes, collapse = ", "), call. = FALSE)
}

# The interval method of confint(): only Wald intervals exist.
check_interval_method <- function(method) {
  if (!is.character(method) || length(method) != 1L || is.na(method))
    stop("method must be \"Wald\"", call. = FALSE)
  if (method != "Wald")
    stop("confint(method = \"", method, "\") is not implemented: profile and bootstrap ",
         "intervals are not implemented yet; method = \"Wald\" (the default) gives Wald ",
         "intervals from the covariance that type chooses (\"observed\", \"opg\" or ",
         "\"robust\")", call. = FALSE)
}

# Names among `choices` close to `name` (a misspelling: at most one edit in
# three characters, at least one), as "; did you mean \"a\"?", or "" when
# none is close.
close_names <- function(name, choices) {
  distance <- function(a, b) {
    a <- strsplit(a, "")[[1L]]
    b <- strsplit(b, "")[[1L]]
    row <- 0:length(b)
    for (i in seq_along(a)) {
      prev <- row
      row[1L] <- i
      for (j in seq_along(b))
        row[j + 1L] <- min(prev[j + 1L] + 1L, row[j] + 1L, prev[j] + (a[i] != b[j]))
    }
    row[length(b) + 1L]
  }
  near <- choices[vapply(choices, distance, numeric(1), b = name) <=
                  max(1L, nchar(name) %/% 3L)]
  if (length(near) == 0L) return("")
  paste0("; did you mean ", paste0("\"", near, "\"", collapse = " or "), "?")
}

# Standard errors: square roots of the diagonal of the covariance matrix V;
# NA where that is not positive (a parameter without a positive variance has
# none), named as the estimates `est`.
standard_errors_of <- function(est, V) {
  v <- diag(V)
  se <- rep(NA_real_, length(v))
  se[!is.na(v) & v > 0] <- sqrt(v[!is.na(v) & v > 0])
  stats::setNames(se, names(est))
}

# Wald intervals of `est` from the standard errors `se` at `level`, for the
# parameters `parm` (names, positions or missing for all).
wald_intervals <- function(est, se, parm, level) {
  if (is.null(parm)) parm <- names(est)
  else if (is.numeric(parm)) parm <- names(est)[parm]
  if (anyNA(parm) || !all(parm %in% names(est)))
    stop("parm names no parameter of the fit", call. = FALSE)
  if (!is.numeric(level) || length(level) != 1L || !(level > 0 && level < 1))
    stop("level must be a number between 0 and 1", call. = FALSE)
  q <- if (level == 0.95) z_975() else stats::qnorm((1 + level) / 2)
  ci <- cbind(est[parm] - q * se[parm], est[parm] + q * se[parm])
  a <- (1 - level) / 2
  dimnames(ci) <- list(parm, paste(format(100 * c(a, 1 - a), trim = TRUE, digits = 3), "%"))
  ci
}
