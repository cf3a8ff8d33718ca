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
# `loop` (loops, loop.R), by REML when reml (with loop "newton"): its results
# (fit_results()).
fit_tables <- function(text, units, kind_r, kind_c = NULL, start, threads = 0L,
                       loop = "newton", observed = FALSE, max_passes = 0L, quiet = TRUE,
                       name = "description", reml = FALSE) {
  sizes <- shape_sizes(text, name)
  handle <- new_fit(text, units, kind_r, kind_c, start, sizes,
                    list(threads = as.integer(threads), accelerate = loops[[loop]],
                         max_passes = as.integer(max_passes),
                         observed = as.integer(isTRUE(observed)),
                         reml = as.integer(isTRUE(reml))), name)
  .Call(mlfs_r_fit_run, handle, isTRUE(quiet), interactive())
  r <- fit_results(handle, sizes, observed)
  # The projected gradient is the Newton finish's.
  if (loop != "newton") r$projected_gradient <- NA_real_
  r
}

# The library's fit of the tables from the start values, before any pass,
# with the options of list(threads, accelerate, max_passes, observed, reml).
new_fit <- function(text, units, kind_r, kind_c, start, sizes, options, name) {
  rows <- function(m) as.double(t(as.matrix(m)))
  s <- list(v2 = rows(start$v2), alpha = as.double(start$alpha), sgRR = rows(start$sgRR),
            sgCC = if (sizes[["nYC"]] > 0L) rows(start$sgCC) else double(0))
  .Call(mlfs_r_fit_new, name, paste(text, collapse = "\n"), units, kind_r,
        if (is.null(kind_c)) library_table(integer(0)) else kind_c, s, options)
}

# What the library's fit `handle` (of data, or read from a run folder)
# answers, for a shape of sizes `sizes`: the counts of the loop, the
# estimates (R matrices), S2I, with `observed` the observed-information and
# robust matrices or in se_failure why there are none, the units' results,
# the records' residuals (per record, rows, and outcome) and `cycles`, the
# SQUAREM cycles and fallbacks (NULL for the scoring passes), and the
# labels, list(name, block, v2_row), in the names of the tables' columns (a
# read fit's generic). r$handle is the fit, kept for imputations
# (library_imputations).
fit_results <- function(handle, sizes, observed) {
  r <- c(.Call(mlfs_r_fit_counts, handle), .Call(mlfs_r_fit_estimates, handle),
         list(S2I = .Call(mlfs_r_fit_S2I, handle)), .Call(mlfs_r_fit_units, handle))
  r$labels <- .Call(mlfs_r_fit_labels, handle)
  r$cycles <- .Call(mlfs_r_fit_cycles, handle)
  square <- function(x, n) matrix(x, n, n, byrow = TRUE)
  npar <- sizes[["npar"]]
  cov <- if (isTRUE(observed)) .Call(mlfs_r_fit_covariances, handle)
         else "not asked for (se = \"opg\")"
  r$se_failure <- if (is.character(cov)) cov else ""
  if (!is.character(cov)) {
    r$observed <- square(cov$observed, npar)
    r$robust <- square(cov$robust, npar)
  }
  residuals <- .Call(mlfs_r_fit_residuals, handle)
  d2 <- sizes[["d2"]]
  r$v2 <- square(r$v2, d2)
  r$sgRR <- square(r$sgRR, sizes[["nYR"]])
  r$sgCC <- square(r$sgCC, sizes[["nYC"]])
  r$S2I <- square(r$S2I, npar)
  r$uhat <- matrix(r$uhat, ncol = d2, byrow = TRUE)
  r$residuals_R <- matrix(residuals$R, ncol = sizes[["nYR"]], byrow = TRUE)
  r$residuals_C <- matrix(residuals$C, ncol = sizes[["nYC"]], byrow = TRUE)
  r$sizes <- sizes
  r$handle <- handle
  r
}

# The covariance of the fixed effects (alpha) with the covariances held at
# their estimates, of the library's in-process fit `handle` (nalpha x
# nalpha, in the order of alpha), or the reason it could not be formed.
library_fixed_covariance <- function(handle, sizes) {
  V <- .Call(mlfs_r_fit_fixed_covariance, handle)
  if (is.character(V)) V else matrix(V, sizes[["nalpha"]], sizes[["nalpha"]], byrow = TRUE)
}

# Why the library's fit of a handle cannot be used here, or NULL when it
# can: a handle read back from a file (saveRDS, save) points at nothing,
# older fits hold none, and a forked process has none of its worker threads.
handle_problem <- function(handle) {
  state <- if (is.null(handle)) "none" else .Call(mlfs_r_handle_state, handle)
  switch(state, live = NULL,
         none = paste("this fit holds no library fit of this R session: a fit read back from a",
                      "file (readRDS(), load()) keeps its results but not the fit the",
                      "imputations draw from; fit the model again with mlfs() in this session",
                      "and impute from that fit"),
         forked = paste("this fit's library fit belongs to the R process that made it, not to",
                        "this forked one, which has none of its worker threads: impute in that",
                        "process; the draws are keyed by the seed and the imputation's number,",
                        "so one call of m imputations gives what separate calls would"))
}

# Imputations 1..m from the library's fit of `handle` (method 0 proper, 1
# fixed) with shape sizes `sizes`: list(theta, an m x npar matrix, and y2,
# y_R, y_C, each a matrix of the table's outcomes, one column per outcome,
# the rows of imputation 1 in input order, then those of imputation 2, ...;
# observed cells as given).
library_imputations <- function(handle, sizes, m, seed, method) {
  imp <- .Call(mlfs_r_fit_impute, handle, as.integer(m), as.double(seed), as.integer(method))
  widths <- c(theta = sizes[["npar"]], y2 = sizes[["nY2"]], y_R = sizes[["nYR"]],
              y_C = sizes[["nYC"]])
  for (t in names(widths)) imp[[t]] <- matrix(imp[[t]], ncol = widths[[t]], byrow = TRUE)
  imp
}
