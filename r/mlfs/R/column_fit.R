# mlfs_fit() without a profile: the shape inferred from the columns it is
# given, fitted in this process as mlfs() fits formulas.

# `x` as the column names of one frame: y may name one column for every
# frame, or be a list by frame (L2, R, C), several names for several
# outcomes and none for no level-2 outcome.
columns_of <- function(x, frame) if (is.list(x)) x[[frame]] else x

# The formula terms of column names (none for none: paste0 would make an
# empty name of them).
term_of <- function(name) if (length(name) == 0L) character(0) else paste0("`", name, "`")

column_formula <- function(y, z, d, w, id) {
  lhs <- if (length(y) == 1L) term_of(y) else paste0("cbind(", paste(term_of(y), collapse = ", "), ")")
  means <- if (length(w) == 0L && length(z) == 0L) character(0)
           else if (length(w) == 0L) paste(term_of(z), collapse = " + ")
           else if (length(z) == 0L) paste(term_of(w), collapse = " + ")
           else paste0("(", paste(term_of(w), collapse = " + "), ") * (",
                       paste(term_of(z), collapse = " + "), ")")
  random <- paste0("(", paste(c("1", term_of(z)), collapse = " + "), " | ", term_of(id), ")")
  rhs <- paste(c(term_of(d), means, random), collapse = " + ")
  stats::as.formula(paste(lhs, "~", rhs), env = baseenv())
}

column_fit <- function(call, level2, kind_r, kind_c, id, y, w, z_r, d_r, z_c, d_c, init, threads,
                       se, loop, quiet, REML = FALSE) {
  for (f in list(list(level2, "level2"), list(kind_r, "kind_r")))
    if (!is.data.frame(f[[1L]])) stop(f[[2L]], " must be a data frame", call. = FALSE)
  y2 <- columns_of(y, "L2")
  yR <- columns_of(y, "R")
  yC <- columns_of(y, "C")
  if (is.null(w)) w <- setdiff(names(level2), c(id, y2))
  rest <- function(frame, y, z) setdiff(names(frame), c(id, y, z))
  if (is.null(d_r)) d_r <- rest(kind_r, yR, z_r)
  fR <- column_formula(yR, z_r, d_r, w, id)
  fC <- NULL
  if (!is.null(kind_c)) {
    if (!is.data.frame(kind_c)) stop("kind_c must be a data frame", call. = FALSE)
    if (is.null(d_c)) d_c <- rest(kind_c, yC, z_c)
    fC <- column_formula(yC, z_c, d_c, w, id)
  }
  fL2 <- if (length(y2) > 0L)
    stats::as.formula(paste(if (length(y2) == 1L) term_of(y2) else
                              paste0("cbind(", paste(term_of(y2), collapse = ", "), ")"), "~",
                            paste(c("1", term_of(w)), collapse = " + ")), env = baseenv())
  fit <- mlfs(R = fR, C = fC, L2 = fL2, data = list(R = kind_r, C = kind_c, L2 = level2),
              start = init, threads = threads, se = if (identical(se, "opg")) "opg" else "observed",
              loop = loop, quiet = quiet, REML = REML)
  fit$call <- call
  fit
}
