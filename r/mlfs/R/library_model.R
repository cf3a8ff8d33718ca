# TEMPORARY: stand-ins for the library's functions of branch i32-core, with
# the same interface, until that branch is merged (then this file is theirs).
library_unit_varies <- function(X, unit) {
  X <- as.matrix(X)
  first <- match(seq_len(max(unit)), unit)
  vapply(seq_len(ncol(X)), function(j) {
    x <- X[, j]
    ref <- x[first[unit]]
    same <- (x == ref) | (is.nan(x) & is.nan(ref))
    same[is.na(same)] <- FALSE
    r <- which(!same)
    if (length(r)) r[1L] else 0L
  }, integer(1))
}

stand_in <- new.env()
library_predict <- function(handle, kind, records, units = NULL, offset = NULL, level = 1L) {
  object <- stand_in$object
  m <- object$model
  if (is.null(units)) units <- m$tables$units
  t <- records
  W <- cbind(1, matrix(units$w, nrow = units$n, byrow = TRUE))
  at <- match(t$id, units$id)
  if (anyNA(at)) stop("stand-in: record ID not among the units")
  k <- m$kinds[[kind]]
  a <- object$coefficients
  Z <- cbind(1, matrix(t$z, nrow = t$n, byrow = TRUE))
  D <- matrix(t$d, nrow = t$n, byrow = TRUE)
  nY <- length(k$y)
  nD <- ncol(D)
  fixed_at <- if (kind == "R") 0L else length(m$kinds$R$y) * length(m$fixed$R)
  means_at <- length(m$kinds$R$y) * length(m$fixed$R) +
    if (is.null(m$kinds$C)) 0L else length(m$kinds$C$y) * length(m$fixed$C)
  if (kind == "C") means_at <- means_at + length(m$kinds$R$y) * sum(lengths(m$design$R))
  out <- matrix(NA_real_, t$n, nY)
  for (j in seq_len(nY)) {
    eta <- if (nD > 0L) drop(D %*% a[fixed_at + (j - 1L) * nD + seq_len(nD)]) else rep(0, t$n)
    if (!is.null(offset)) eta <- offset + eta
    pos <- means_at + (j - 1L) * sum(lengths(m$design[[kind]]))
    for (c in seq_len(ncol(Z))) {
      g <- m$design[[kind]][[c]]
      beta <- drop(W[at, g + 1L, drop = FALSE] %*% a[pos + seq_along(g)])
      pos <- pos + length(g)
      b <- 0
      if (level == 1L) {
        b <- object$units$uhat[match(t$id, object$units$id), v2_column(m, kind, j, c)]
        b[is.na(b)] <- 0
      }
      eta <- eta + Z[, c] * (beta + b)
    }
    out[, j] <- eta
  }
  out
}
