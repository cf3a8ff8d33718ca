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
