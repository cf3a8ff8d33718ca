# mlfs_impute(): multiple imputations of the missing outcomes from a fit
# made in this process, drawn from the fit the library keeps, as long data frames (one per
# frame of the model) that mice and mitml take.

# A whole number in [lo, hi], or an error naming the argument.
whole_number <- function(x, name, lo, hi, range_text) {
  ok <- is.numeric(x) && length(x) == 1L && !is.na(x) && is.finite(x) && x == floor(x) &&
    x >= lo && x <= hi
  if (!ok)
    stop(name, " must be a whole number ", range_text, ", not ",
         if (is.numeric(x) && length(x) == 1L) format(x, digits = 17L)
         else paste0("a ", class(x)[1L], " of length ", length(x)), call. = FALSE)
  as.double(x)
}

mlfs_impute <- function(fit, m = 5, seed = 1, method = c("proper", "fixed")) {
  if (!inherits(fit, "mlfs"))
    stop("fit must be a fit of mlfs() or mlfs_fit() (class \"mlfs\"), not an object of class \"",
         class(fit)[1L], "\"", call. = FALSE)
  m <- as.integer(whole_number(m, "m", 1, 10000, "from 1 to 10000"))
  seed <- whole_number(seed, "seed", 0, 2^53, "from 0 to 2^53")
  if (!is.character(method) || length(method) < 1L || !method[1L] %in% c("proper", "fixed"))
    stop("method must be \"proper\" or \"fixed\"", call. = FALSE)
  method <- method[1L]
  if (!is.null(fit$dir))
    stop("mlfs_impute(): this fit was read from the run folder ", fit$dir, " of the program, ",
         "which keeps no library fit to draw from: fit in this process (mlfs_fit(profile = ) ",
         "without program) and impute from that fit", call. = FALSE)
  problem <- handle_problem(fit$handle)
  if (!is.null(problem)) stop("mlfs_impute(): ", problem, call. = FALSE)
  mod <- fit$model
  made <- if (!is.null(mod$fixed_map)) setdiff(mod$kinds$R$y, names(mod$frames$R))
  if (length(made) > 0L)
    stop("mlfs_impute(): the outcome ", made[1L], " is not a column of the data; the ",
         "imputations fill in columns: compute it as a column of its own and fit again",
         call. = FALSE)
  imp <- tryCatch(
    library_imputations(fit$handle, fit$sizes, m, seed, if (method == "proper") 0L else 1L),
    error = function(e) {
      d2 <- fit$sizes[["d2"]]
      advice <- if (isTRUE(fit$v2_rank < d2))
        paste0("; v2 has rank ", fit$v2_rank, " of ", d2, " at this fit's maximum; a fit ",
               "with loop = \"squarem\" stops short of the boundary, which may serve")
      else if (method == "proper")
        "; method = \"fixed\" imputes from the estimates themselves (for comparison only)"
      stop("mlfs_impute(): ", conditionMessage(e), advice, call. = FALSE)
    })
  theta <- imp$theta
  dimnames(theta) <- list(NULL, names(fit$coefficients))
  frames <- list(R = list(frame = mod$frames$R, y = mod$kinds$R$y, drawn = imp$y_R,
                          offset = mod$offsets$R))
  if (!is.null(mod$kinds$C))
    frames$C <- list(frame = mod$frames$C, y = mod$kinds$C$y, drawn = imp$y_C,
                     offset = mod$offsets$C)
  frames$L2 <- list(frame = mod$units, y = mod$y2, drawn = imp$y2, offset = mod$offsets$L2)
  out <- lapply(frames, function(f) long_frame(f$frame, f$y, f$drawn, m, f$offset))
  structure(c(out, list(theta = theta, method = method, seed = seed)),
            class = "mlfs_imputations")
}

# The rows of `frame` for .imp = 0 (as given) and 1..m, with .imp and .id
# (the row of the frame) first: the outcome columns `y` those of `drawn`
# (the m imputations' rows one after the other, a column per outcome),
# drawn less the offsets `offset`, which are added back; the observed cells
# as given. Each column is built once for all imputations.
long_frame <- function(frame, y, drawn, m, offset) {
  n <- nrow(frame)
  if (is.null(offset)) offset <- rep(0, n)
  at <- rep.int(seq_len(n), m + 1L)
  long <- lapply(frame, function(x) if (length(dim(x)) == 2L) x[at, , drop = FALSE] else x[at])
  for (j in seq_along(y)) {
    given <- as.double(frame[[y[j]]])
    seen <- !is.na(given)
    v <- drawn[, j] + rep.int(offset, m)
    v[rep.int(seen, m)] <- rep.int(given[seen], m)
    long[[y[j]]] <- c(given, v)
  }
  long <- c(list(.imp = rep(0:m, each = n), .id = at), long)
  structure(long, names = c(".imp", ".id", names(frame)), row.names = .set_row_names(n * (m + 1L)),
            class = "data.frame", outcomes = y)
}

print.mlfs_imputations <- function(x, ...) {
  m <- nrow(x$theta)
  kinds <- setdiff(names(x), c("theta", "method", "seed"))
  drawn <- vapply(kinds, function(k) {
    f <- x[[k]]
    y <- attr(f, "outcomes")
    sum(is.na(f[f$.imp == 0L, y, drop = FALSE]))
  }, numeric(1))
  cat(strwrap(paste0(
    m, " ", if (m == 1L) "imputation" else "imputations", " (method \"", x$method,
    "\", seed ", sprintf("%.0f", x$seed), ") of the missing outcomes; cells drawn in each: ",
    paste0(kinds, " ", drawn, collapse = ", "),
    ". Each frame holds .imp 0 (the data as given) to ", m, " and .id, the row of the input ",
    "frame: mice::as.mids() takes it.")), sep = "\n")
  invisible(x)
}
