# The records of newdata for predict() of a fit of one frame, as the
# library's tables: the fixed and random model matrices of newdata by the
# fit's terms (their predvars, so that poly() and ns() take the fit's
# bases), factor levels and contrasts.

# The records table (offsets in $offset) and the units table of newdata.
# At level 1 a record of a unit the fit holds belongs to it (the fit's code:
# its deviations), with w its value in newdata, which must take one value
# per unit; a record of a new ID (allow.new.levels, as lme4: else an error),
# without deviations, is a unit of its own, as is every record at level 0,
# where no ID is read.
frame_newdata <- function(m, newdata, level, allow.new.levels) {
  what <- "newdata"
  if (!is.data.frame(newdata)) stop("newdata must be a data frame of records", call. = FALSE)
  frame_rows(newdata, what, "give a row per record to predict")
  tX <- stats::delete.response(m$terms)
  tZ <- m$random_terms
  formula_columns(tX, newdata, what)
  formula_columns(tZ, newdata, what)
  mfX <- part_frame(tX, newdata, what, "fixed part", m$xlevels)
  X <- stats::model.matrix(tX, mfX, contrasts.arg = m$contrasts)
  finite_columns(X, what, "fixed-part")
  mfZ <- part_frame(tZ, newdata, what, "random part", m$random_xlevels)
  Z <- stats::model.matrix(tZ, mfZ, contrasts.arg = m$random_contrasts)
  finite_columns(Z, what, "random-part")
  n <- nrow(newdata)
  J <- length(m$id_values)
  if (level == 1L) {
    if (!m$id %in% names(newdata))
      stop("newdata has no column \"", m$id, "\", the grouping column, which predictions with ",
           "the units' deviations need (re.form = NA gives them without)",
           close_names(m$id, names(newdata)), call. = FALSE)
    given <- newdata[[m$id]]
    na <- which(is.na(given))
    if (length(na) > 0L)
      stop("the ID column \"", m$id, "\" of newdata is missing (NA) in row ", na[1L],
           "; give each record the ID of its unit", call. = FALSE)
    code <- match(as.character(given), as.character(m$id_values))
    new <- unique(as.character(given[is.na(code)]))
    if (length(new) > 0L && !isTRUE(allow.new.levels))
      stop("new levels detected in newdata: ", paste(new, collapse = ", "),
           "; allow.new.levels = TRUE predicts them without a deviation", call. = FALSE)
  } else {
    code <- rep(NA_integer_, n)
  }
  code[is.na(code)] <- J + seq_len(sum(is.na(code)))
  wcol <- m$fixed_map$column[m$fixed_map$role == "w" & m$fixed_map$outcome == m$kinds$R$y[1L]]
  dcol <- m$fixed_map$column[m$fixed_map$role == "d" & m$fixed_map$outcome == m$kinds$R$y[1L]]
  codes <- unique(code)
  at <- match(code, codes)
  W <- X[, wcol, drop = FALSE]
  if (level == 1L && length(wcol) > 0L) {
    varies <- library_unit_varies(W, at)
    j <- which(varies > 0L)[1L]
    if (!is.na(j)) {
      r <- varies[j]
      stop("the unit-level column \"", wcol[j], "\" takes two values in unit ", given[r],
           " of newdata (rows ", match(at[r], at), " and ", r, "); a unit holds one value of ",
           "it", call. = FALSE)
    }
  }
  zn <- m$kinds$R$z
  records <- library_table(code, matrix(NA_real_, n, length(m$kinds$R$y)),
                           z = Z[, zn, drop = FALSE], d = X[, dcol, drop = FALSE],
                           col_names = list(id = m$id, y = m$kinds$R$y, z = zn, d = dcol))
  records$offset <- frame_offset(mfX, what)
  units <- library_table(codes, matrix(0, length(codes), 0L), w = W[match(codes, code), ,
                                                                      drop = FALSE],
                         col_names = list(id = m$id, y = character(0), w = wcol))
  list(records = records, units = units)
}
