# The checks of the data frames, made before anything is written or run. Each
# error names the data frame, the column and the first offending row.

check_frame <- function(x, what) {
  if (!is.data.frame(x))
    stop(what, " must be a data frame, not ", class(x)[1L], call. = FALSE)
  if (nrow(x) == 0L)
    stop(what, " has no rows: give a row per ",
         switch(what, level2 = "level-2 unit", kind_r = "kind-R record", kind_c = "kind-C record"),
         call. = FALSE)
}

check_names <- function(x, what, cols, arg) {
  if (!is.character(cols) || anyNA(cols))
    stop(arg, " must be a character vector of column names of ", what, call. = FALSE)
  absent <- setdiff(cols, names(x))
  if (length(absent))
    stop(what, ": no column \"", absent[1L], "\" (", arg, "); its columns are ",
         paste0("\"", names(x), "\"", collapse = ", "), call. = FALSE)
  dup <- cols[duplicated(cols)]
  if (length(dup)) stop(what, ": column \"", dup[1L], "\" is named twice in ", arg,
                        call. = FALSE)
}

# The covariate columns of a level-1 frame: z and d given by name, or, where
# both are NULL, the columns other than id and y in their order, z first.
# Where only one is given, the other takes the remaining columns.
select_level1 <- function(x, what, z, d, nz, nd, id, y, arg_z, arg_d, profile) {
  rest <- setdiff(names(x), c(id, y))
  if (is.null(z) && is.null(d)) {
    if (length(rest) != nz + nd)
      stop(what, ": profile ", profile, " needs ", nz, " z- and ", nd, " d-covariate(s), ",
           nz + nd, " column(s) besides \"", id, "\" and \"", y, "\", but there are ",
           length(rest), covariate_list(rest), call. = FALSE)
    z <- rest[seq_len(nz)]
    d <- rest[nz + seq_len(nd)]
  } else if (is.null(d)) {
    check_names(x, what, z, arg_z)
    d <- setdiff(rest, z)
  } else if (is.null(z)) {
    check_names(x, what, d, arg_d)
    z <- setdiff(rest, d)
  }
  check_names(x, what, z, arg_z)
  check_names(x, what, d, arg_d)
  if (length(z) != nz)
    stop(what, ": profile ", profile, " needs ", nz, " z-covariate(s), ", arg_z, " has ",
         length(z), covariate_list(z), call. = FALSE)
  if (length(d) != nd)
    stop(what, ": profile ", profile, " needs ", nd, " d-covariate(s), ", arg_d, " has ",
         length(d), covariate_list(d), call. = FALSE)
  both <- intersect(z, d)
  if (length(both))
    stop(what, ": column \"", both[1L], "\" is both a z- and a d-covariate", call. = FALSE)
  list(z = z, d = d)
}

select_level2 <- function(x, w, nw, id, y, profile) {
  if (is.null(w)) {
    w <- setdiff(names(x), c(id, y))
    if (length(w) != nw)
      stop("level2: profile ", profile, " needs ", nw, " level-2 covariate(s), ",
           "the columns besides \"", id, "\" and \"", y, "\", but there are ", length(w),
           covariate_list(w), call. = FALSE)
  }
  check_names(x, "level2", w, "w")
  if (length(w) != nw)
    stop("level2: profile ", profile, " needs ", nw, " level-2 covariate(s), w has ",
         length(w), covariate_list(w), call. = FALSE)
  w
}

covariate_list <- function(cols) {
  if (length(cols) == 0L) "" else paste0(" (", paste0("\"", cols, "\"", collapse = ", "), ")")
}

check_covariates <- function(x, what, cols) {
  for (col in cols) {
    v <- x[[col]]
    if (!is.numeric(v))
      stop(what, ": covariate column \"", col, "\" is not numeric (", class(v)[1L], ")",
           call. = FALSE)
    bad <- which(!is.finite(v))
    if (length(bad))
      stop(what, ": covariate column \"", col, "\" has ", format(v[bad[1L]]), " in row ",
           bad[1L], "; covariates must be finite numbers", call. = FALSE)
  }
}

# The outcome: numeric, NA (or NaN) where missing, otherwise finite. A column
# that is all NA may come as logical.
check_outcome <- function(x, what, y) {
  v <- x[[y]]
  if (is.logical(v) && all(is.na(v))) return(as.numeric(v))
  if (!is.numeric(v))
    stop(what, ": outcome column \"", y, "\" is not numeric (", class(v)[1L], ")",
         call. = FALSE)
  bad <- which(is.infinite(v))
  if (length(bad))
    stop(what, ": outcome column \"", y, "\" has ", format(v[bad[1L]]), " in row ", bad[1L],
         "; a missing outcome is NA", call. = FALSE)
  as.numeric(v)
}

# IDs: whole numbers in the 32-bit range, as doubles.
check_ids <- function(x, what, id) {
  v <- x[[id]]
  if (!is.numeric(v))
    stop(what, ": ID column \"", id, "\" is not numeric (", class(v)[1L], ")", call. = FALSE)
  v <- as.numeric(v)
  bad <- which(!is.finite(v) | v != round(v) | v < -2147483648 | v > 2147483647)
  if (length(bad))
    stop(what, ": ID column \"", id, "\" has ", format(v[bad[1L]], digits = 17), " in row ",
         bad[1L], "; IDs are whole numbers from -2147483648 to 2147483647", call. = FALSE)
  v
}

check_unique_ids <- function(ids, id) {
  dup <- which(duplicated(ids))
  if (length(dup)) {
    first <- match(ids[dup[1L]], ids)
    stop("level2: ID column \"", id, "\" has ", format(ids[dup[1L]], digits = 17),
         " twice, in rows ", first, " and ", dup[1L], call. = FALSE)
  }
}

check_level1_ids <- function(ids, level2_ids, what, id) {
  bad <- which(is.na(match(ids, level2_ids)))
  if (length(bad))
    stop(what, ": ID ", format(ids[bad[1L]], digits = 17), " in row ", bad[1L],
         " (column \"", id, "\") has no level-2 unit in level2", call. = FALSE)
}
