# Fits in this R process, by the estimator compiled into the package (its C
# interface, include/mlfs/mlfs.h), on the doubles of the data frames.

# The sizes of the shape that the description `text` (lines) gives.
shape_sizes <- function(text, name = "description") {
  .Call(mlfs_r_shape, name, paste(text, collapse = "\n"))
}

# A table of the library from columns: the id, the outcome columns y
# (several for several outcomes) and the covariate columns, each matrix row
# by row. The names of the columns, for the library's messages, are those
# of col_names (a list of id, the ID's name, and y, w, z, d), else the
# matrices' column names; without either the library says "z-covariate 1
# of kind R".
library_table <- function(id, y = NULL, w = NULL, z = NULL, d = NULL, col_names = list()) {
  rows <- function(m) if (is.null(m) || ncol(m) == 0L) double(0) else as.double(t(m))
  width <- function(m) if (is.null(m)) 0L else ncol(m)
  as_matrix <- function(x) if (is.null(x)) NULL else as.matrix(x)
  y <- as_matrix(y); w <- as_matrix(w); z <- as_matrix(z); d <- as_matrix(d)
  named <- function(key, m) {
    x <- if (!is.null(col_names[[key]])) col_names[[key]] else if (!is.null(m)) colnames(m)
    if (is.null(x)) NULL else as.character(x)
  }
  list(n = length(id), id = as.integer(id), y = rows(y), w = rows(w), z = rows(z), d = rows(d),
       ny = width(y), nw = width(w), nz = width(z), nd = width(d),
       names = list(id = named("id", NULL), y = named("y", y), w = named("w", w),
                    z = named("z", z), d = named("d", d)))
}

# The fit of the tables from the start values (v2 d2 x d2, alpha, sgRR nYR x
# nYR, sgCC nYC x nYC, matrices as R matrices), to the end, by the loop
# `loop` (loops, loop.R). Matrices of the result are R matrices; residuals
# are per record (rows) and outcome.
# With impute = list(m, seed, method) (method 0 proper, 1 fixed; m 0 for
# none) the fit then draws imputations 1..m: r$imputations is list(theta,
# an m x npar matrix, and y2, y_R, y_C, each a list of m matrices of the
# table's outcomes, rows in input order, observed cells as given).
fit_tables <- function(text, units, kind_r, kind_c = NULL, start, threads = 0L,
                       loop = "newton", observed = FALSE, max_passes = 0L, quiet = TRUE,
                       name = "description", impute = NULL) {
  sizes <- shape_sizes(text, name)
  rows <- function(m) as.double(t(as.matrix(m)))
  s <- list(v2 = rows(start$v2), alpha = as.double(start$alpha), sgRR = rows(start$sgRR),
            sgCC = if (sizes[["nYC"]] > 0L) rows(start$sgCC) else double(0))
  empty <- library_table(integer(0))
  options <- list(threads = as.integer(threads), accelerate = loops[[loop]],
                  max_passes = as.integer(max_passes), observed = as.integer(isTRUE(observed)),
                  quiet = as.integer(isTRUE(quiet)), in_place = as.integer(interactive()),
                  impute = if (!is.null(impute))
                    list(m = as.integer(impute$m), seed = as.double(impute$seed),
                         method = as.integer(impute$method)))
  r <- .Call(mlfs_r_fit, name, paste(text, collapse = "\n"), units, kind_r,
             if (is.null(kind_c)) empty else kind_c, s, options)
  square <- function(x, n) matrix(x, n, n, byrow = TRUE)
  d2 <- sizes[["d2"]]
  r$v2 <- square(r$v2, d2)
  r$sgRR <- square(r$sgRR, sizes[["nYR"]])
  r$sgCC <- square(r$sgCC, sizes[["nYC"]])
  r$S2I <- square(r$S2I, sizes[["npar"]])
  r$observed <- if (length(r$observed) > 0L) square(r$observed, sizes[["npar"]])
  r$robust <- if (length(r$robust) > 0L) square(r$robust, sizes[["npar"]])
  r$uhat <- matrix(r$uhat, ncol = d2, byrow = TRUE)
  r$residuals_R <- matrix(r$residuals_R, ncol = sizes[["nYR"]], byrow = TRUE)
  r$residuals_C <- matrix(r$residuals_C, ncol = sizes[["nYC"]], byrow = TRUE)
  if (!is.null(r$imputations)) {
    imp <- r$imputations
    npar <- sizes[["npar"]]
    imp$theta <- matrix(imp$theta, ncol = npar, byrow = TRUE)
    widths <- c(y2 = sizes[["nY2"]], y_R = sizes[["nYR"]], y_C = sizes[["nYC"]])
    for (t in names(widths))
      imp[[t]] <- lapply(imp[[t]], matrix, ncol = widths[[t]], byrow = TRUE)
    r$imputations <- imp
  }
  r$sizes <- sizes
  r
}
