# mlfs_impute(): multiple imputations of the missing outcomes from a fit of
# mlfs(), as long data frames (one per frame of the model) that mice and
# mitml take.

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
  if (!inherits(fit, "mlfs_model"))
    stop("fit must be a fit of mlfs() (class \"mlfs_model\"), not an object of class \"",
         class(fit)[1L], "\"", call. = FALSE)
  m <- as.integer(whole_number(m, "m", 1, 10000, "from 1 to 10000"))
  seed <- whole_number(seed, "seed", 0, 2^53, "from 0 to 2^53")
  if (!is.character(method) || length(method) < 1L || !method[1L] %in% c("proper", "fixed"))
    stop("method must be \"proper\" or \"fixed\"", call. = FALSE)
  method <- method[1L]
  if (is.null(fit$start))
    stop("fit holds no start values (it was made by an older mlfs()); fit the model again ",
         "with mlfs() and impute from that fit", call. = FALSE)
  mod <- fit$model
  # The same loop from the same start: the same estimates, to the bit.
  r <- tryCatch(
    fit_tables(mod$text, mod$tables$units, mod$tables$R, mod$tables$C, fit$start,
               threads = if (is.null(fit$threads)) 0L else fit$threads,
               loop = loop_of(fit), observed = FALSE,
               max_passes = if (is.null(fit$max_passes)) 0L else fit$max_passes, quiet = TRUE,
               name = "mlfs()",
               impute = list(m = m, seed = seed, method = if (method == "proper") 0L else 1L)),
    error = function(e) {
      d2 <- fit$sizes[["d2"]]
      advice <- if (isTRUE(fit$v2_rank < d2))
        paste0("; v2 has rank ", fit$v2_rank, " of ", d2, " at this fit's maximum; a fit ",
               "with loop = \"squarem\" stops short of the boundary, which may serve")
      else if (method == "proper")
        "; method = \"fixed\" imputes from the estimates themselves (for comparison only)"
      stop("mlfs_impute(): ", conditionMessage(e), advice, call. = FALSE)
    })
  if (!identical(r$loglik, fit$loglik))
    stop("the refit for the imputations reached log-likelihood ", format(r$loglik, digits = 17L),
         ", not the fit's ", format(fit$loglik, digits = 17L), "; the fit's data or start ",
         "values have changed since it was made: fit the model again with mlfs()",
         call. = FALSE)
  imp <- r$imputations
  theta <- imp$theta
  dimnames(theta) <- list(NULL, names(fit$coefficients))
  frames <- list(R = list(frame = mod$frames$R, y = mod$kinds$R$y, drawn = imp$y_R,
                          offset = mod$offsets$R))
  if (!is.null(mod$kinds$C))
    frames$C <- list(frame = mod$frames$C, y = mod$kinds$C$y, drawn = imp$y_C,
                     offset = mod$offsets$C)
  frames$L2 <- list(frame = mod$units, y = mod$y2, drawn = imp$y2, offset = mod$offsets$L2)
  out <- lapply(frames, function(f) long_frame(f$frame, f$y, f$drawn, f$offset))
  structure(c(out, list(theta = theta, method = method, seed = seed)),
            class = "mlfs_imputations")
}

# The rows of `frame` for .imp = 0 (as given) and 1..m (the outcome columns
# `y` those of the matrices `drawn`, drawn less the offsets `offset`, which
# are added back; the observed cells as given), with .imp and .id (the row
# of the frame) first.
long_frame <- function(frame, y, drawn, offset) {
  n <- nrow(frame)
  m <- length(drawn)
  if (is.null(offset)) offset <- rep(0, n)
  rownames(frame) <- NULL
  long <- frame[rep(seq_len(n), m + 1L), , drop = FALSE]
  for (j in seq_along(y)) {
    given <- as.double(frame[[y[j]]])
    seen <- !is.na(given)
    with_offset <- function(d) {
      v <- d[, j] + offset
      v[seen] <- given[seen]
      v
    }
    long[[y[j]]] <- c(given, unlist(lapply(drawn, with_offset), use.names = FALSE))
  }
  long <- data.frame(.imp = rep(0:m, each = n), .id = rep(seq_len(n), m + 1L), long,
                     check.names = FALSE)
  rownames(long) <- NULL
  attr(long, "outcomes") <- y
  long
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
