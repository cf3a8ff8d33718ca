# The library's computations on a model of a data frame: which columns of a
# model matrix are the units', and the means of records under a fit.

# Per column of the numeric matrix X, the first row (from 1) whose value
# differs from that of the first row of its unit (unit: an integer code
# from 1 per row), 0 where the column is constant within every unit (NA
# equal to NA, 0 to -0).
library_unit_varies <- function(X, unit) {
  X <- as.matrix(X)
  storage.mode(X) <- "double"
  .Call(mlfs_r_unit_varies, X, as.integer(unit))
}

# The means of the records of kind `kind` ("R" or "C"), a table of
# library_table() (id, z, d), under the library's fit `handle`: units a
# table of the units they name (id, w), NULL for the fit's own; offset NULL
# or one number per record, added to every outcome; level 0 the fixed
# part, 1 with the units' conditional deviations (none for a unit the fit
# does not hold). An n x nY matrix.
library_predict <- function(handle, kind, records, units = NULL, offset = NULL, level = 1L) {
  out <- .Call(mlfs_r_fit_predict, handle, as.character(kind), records, units,
               if (!is.null(offset)) as.double(offset), as.integer(level))
  matrix(out, nrow = records$n, byrow = TRUE)
}
