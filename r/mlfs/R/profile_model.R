# The model of a profile on three data frames, in the form formula_model()
# gives a model of formulas, so that a profile's fit is made, and answers,
# as every other fit: the profile's description, the library's tables of
# the frames' columns (selected and checked by mlfs_fit()), and the kinds,
# fixed terms and level-2 designs that predict(), simulate() and
# mlfs_impute() read.
profile_model <- function(p, level2, kind_r, kind_c, id, y, w, r, cc) {
  matrix_of <- function(frame, cols) matrix(as.double(unlist(frame[cols], use.names = FALSE)),
                                            nrow(frame), length(cols))
  # The IDs as R's integers: -2147483648, an ID of the programs' range
  # (check_ids), is R's NA_integer_, whose bits (INT_MIN) the library reads
  # as that ID.
  ids <- function(x) {
    out <- rep(NA_integer_, length(x))
    out[x != -2147483648] <- as.integer(x[x != -2147483648])
    out
  }
  records <- function(frame, cols) {
    t <- library_table(ids(frame[[id]]), frame[[y]], z = matrix_of(frame, cols$z),
                       d = matrix_of(frame, cols$d),
                       col_names = list(id = id, y = y, z = cols$z, d = cols$d))
    t$offset <- rep(0, nrow(frame))
    t
  }
  tables <- list(units = library_table(ids(level2[[id]]), level2[[y]], w = matrix_of(level2, w),
                                       col_names = list(id = id, y = y, w = w)),
                 R = records(kind_r, r), C = records(kind_c, cc))
  ids2 <- tables$units$id
  counts <- c(J = nrow(level2), NR = nrow(kind_r), n1Rval = observed_records(tables$R),
              NC = nrow(kind_c), n1Cval = observed_records(tables$C),
              empty = sum(!ids2 %in% c(tables$R$id, tables$C$id)))
  m <- list(text = p$text, tables = tables,
            kinds = list(R = list(y = y, z = r$z), C = list(y = y, z = cc$z)),
            fixed = list(R = r$d, C = cc$d),
            design = list(R = stats::setNames(p$xbetaR, c("(Intercept)", r$z)),
                          C = stats::setNames(p$xbetaC, c("(Intercept)", cc$z))),
            w = w, y2 = y, y2_terms = p$xbetaY[[1L]], id = id, units = level2,
            units_what = "level2", frames = list(R = kind_r, C = kind_c),
            offsets = list(R = tables$R$offset, C = tables$C$offset, L2 = rep(0, nrow(level2))),
            counts = counts, profile = p,
            covariates = list(w = w, z_r = r$z, d_r = r$d, z_c = cc$z, d_c = cc$d))
  m
}
