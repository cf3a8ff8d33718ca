# What a fit counts of its data: the records with an observed outcome (its
# nobs, as lme4 counts rows), the level-2 units and those without records.

# The records of a library table with at least one observed outcome.
observed_records <- function(t) {
  if (is.null(t) || t$n == 0L || t$ny == 0L) return(0L)
  sum(rowSums(!is.na(matrix(t$y, nrow = t$n, byrow = TRUE))) > 0L)
}

# The line of print() on the level-2 units without level-1 records (rows of
# the frame `frame`), or nothing when every unit has some.
empty_units_line <- function(empty, frame) {
  if (is.null(empty) || empty == 0L) return(character(0))
  sprintf("      %s of %s %s no level-1 records\n",
          plural(empty, "level-2 unit"), frame, if (empty == 1L) "has" else "have")
}

# The conditional means of the units, as lme4's ranef(): a list by grouping
# column of data frames, one row per unit named by its ID.
print.ranef.mlfs <- function(x, ...) {
  with_var <- character(0)
  for (g in names(x)) {
    re <- x[[g]]
    if (!is.null(attr(re, "postVar"))) with_var <- c(with_var, g)
    attr(re, "postVar") <- NULL
    cat("$", g, "\n", sep = "")
    print(re, ...)
    cat("\n")
  }
  if (length(with_var))
    cat("with conditional variances for ", paste0("\"", with_var, "\"", collapse = ", "), "\n",
        sep = "")
  invisible(x)
}
