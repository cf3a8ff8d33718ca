# predict(), fitted() and anova() of a fit.

# The level of predict() that re.form asks for, as lme4 reads it: NULL the
# units' deviations (1), NA or ~0 none (0).
re_form_level <- function(re.form) {
  if (is.null(re.form)) return(1L)
  if (is.atomic(re.form) && length(re.form) == 1L && is.na(re.form)) return(0L)
  if (inherits(re.form, "formula") && length(re.form) == 2L &&
      (identical(re.form[[2L]], 0) || identical(re.form[[2L]], 0L)))
    return(0L)
  stop("re.form = ", paste(deparse(re.form), collapse = " "), " is not implemented: give ",
       "re.form = NULL (with the units' deviations) or NA or ~0 (without them)", call. = FALSE)
}

# The records' means: level 0 the fixed part, level 1 with the units'
# conditional coefficients (re.form NA or ~0, and NULL, as in lme4), offsets
# included. A fit of one frame
# answers as lme4's: a vector named by the rows (a matrix, a column per
# outcome, with several), of newdata a frame of records (frame_newdata());
# a fit of the list form a matrix, of newdata a frame of the kind's records
# or a list with it and L2 for units of its own (list_newdata()). Units the
# fit does not hold have no deviation. The library computes them
# (library_predict, mlfs_fit_predict) from the tables of the records and of
# their units (record_means()).
predict.mlfs <- function(object, newdata = NULL, level = 1L, kind = c("R", "C"),
                         re.form = NULL, allow.new.levels = FALSE, ...) {
  no_dots("predict()", c("object", "newdata", "level", "kind", "re.form", "allow.new.levels"),
          ...)
  kind <- match.arg(kind)
  if (!missing(re.form)) {
    asked <- re_form_level(re.form)
    if (!missing(level) && !identical(as.integer(level), asked))
      stop("level = ", level, " and re.form = ", paste(deparse(re.form), collapse = " "),
           " ask for different predictions: give one of them", call. = FALSE)
    level <- asked
  }
  if (length(level) != 1L || !level %in% c(0L, 1L)) stop("level must be 0 or 1", call. = FALSE)
  out <- record_means(object, kind, as.integer(level), newdata, allow.new.levels)
  if (!is.null(object$model$fixed_map) && ncol(out) == 1L)
    return(stats::setNames(out[, 1L], rownames(if (is.null(newdata)) object$model$data
                                               else newdata)))
  out
}

# The means of the records of kind `kind` at level `level` (of newdata, or
# of the fit's own records), from the library: a matrix, a column per
# outcome.
record_means <- function(object, kind, level, newdata = NULL, allow.new.levels = FALSE) {
  m <- object$model
  if (is.null(m$kinds[[kind]])) stop("the model has no kind-", kind, " records", call. = FALSE)
  if (identical(.Call(mlfs_r_handle_state, object$handle), "none"))
    stop("predict(): this fit holds no library fit of this R session: a fit read back from a ",
         "file (readRDS(), load()) keeps its results but not the fit the predictions come ",
         "from; fit the model again with mlfs() in this session and predict from that fit",
         call. = FALSE)
  # The units' table is given even for the fit's own records: a fit read
  # from a run folder holds no data.
  new <- if (is.null(newdata)) list(records = m$tables[[kind]], units = m$tables$units)
         else if (!is.null(m$fixed_map)) frame_newdata(m, newdata, level, allow.new.levels)
         else list_newdata(m, newdata, kind)
  out <- library_predict(object$handle, kind, new$records, new$units, new$records$offset,
                         level)
  dimnames(out) <- list(NULL, m$kinds[[kind]]$y)
  out
}

# The records of newdata for a fit of the list form, and its units: those
# of newdata$L2, or the fit's.
list_newdata <- function(m, newdata, kind) {
  frame <- if (is.data.frame(newdata)) newdata else newdata[[kind]]
  if (!is.data.frame(frame))
    stop("newdata must be a data frame of kind-", kind, " records, or a list holding one",
         call. = FALSE)
  unit_frame <- if (!is.data.frame(newdata) && !is.null(newdata$L2)) newdata$L2 else m$units
  values <- NULL
  if (!is.null(m$id_values)) {
    # Coded as the fit's IDs, new ones after them.
    coded <- list_id_codes(list(R = frame, L2 = unit_frame), m$id, m$id_values)
    frame <- coded$data$R
    unit_frame <- coded$data$L2
    values <- coded$values
  }
  ids2 <- id_column(unit_frame, m$id, "newdata$L2")
  records <- record_table(m$kinds[[kind]], m$fixed[[kind]], frame, "newdata", m$id, unit_frame,
                          ids2, kind, outcomes = FALSE, values = values)
  W <- matrix(vapply(m$w, function(w) columns_product(strsplit(w, ":")[[1L]], unit_frame, ids2,
                                                      unit_frame, ids2, "newdata$L2"),
                     numeric(length(ids2))), length(ids2))
  list(records = records, units = library_table(ids2, matrix(0, length(ids2), 0L), w = W))
}

# The column of v2 (and of the units' uhat) of coefficient c (from 1) of
# outcome j of kind `kind`, or of level-2 outcome j (kind "L2"): each
# kind's coefficients outcome by outcome, R first, then the level-2
# outcomes.
v2_column <- function(m, kind, j, c = 1L) {
  q <- function(k) if (is.null(m$kinds[[k]])) 0L
                   else length(m$kinds[[k]]$y) * (1L + length(m$kinds[[k]]$z))
  base <- switch(kind, R = 0L, C = q("R"), L2 = q("R") + q("C"))
  width <- if (kind == "L2") 1L else 1L + length(m$kinds[[kind]]$z)
  base + (j - 1L) * width + c
}

fitted.mlfs <- function(object, kind = c("R", "C"), ...) {
  no_dots("fitted()", c("object", "kind"), ...)
  predict.mlfs(object, level = 1L, kind = match.arg(kind))
}

# Whether two fits of mlfs() are of the same data: the same level-2 units,
# the same kinds of records with the same IDs and outcome values, and the
# same level-2 outcome values; else what differs. The formulas may differ
# in any other way (as two parametrisations of the same mean do).
data_difference <- function(a, b) {
  outcomes <- function(frame, y) unname(as.matrix(frame[y]))
  ma <- a$model
  mb <- b$model
  # Fits of one frame hold their outcomes (an outcome may be log(y)).
  if (!is.null(ma$Y) || !is.null(mb$Y)) {
    same <- identical(unname(ma$Y), unname(mb$Y)) &&
      identical(ma$tables$R$id, mb$tables$R$id)
    return(if (same) NULL else "the kind-R outcomes")
  }
  if (!identical(ma$tables$units$id, mb$tables$units$id)) return("the level-2 units")
  if (!identical(names(ma$kinds), names(mb$kinds))) return("the kinds of records")
  for (k in names(ma$kinds)) {
    if (!identical(ma$tables[[k]]$id, mb$tables[[k]]$id))
      return(paste0("the kind-", k, " records"))
    if (!identical(outcomes(ma$frames[[k]], ma$kinds[[k]]$y),
                   outcomes(mb$frames[[k]], mb$kinds[[k]]$y)))
      return(paste0("the kind-", k, " outcomes"))
  }
  if (!identical(outcomes(ma$units, ma$y2), outcomes(mb$units, mb$y2)))
    return("the level-2 outcomes")
  NULL
}

# Likelihood-ratio tests of fits of the same data, smallest first, each
# against the one before it; rows named by the fits' names in the call.
# With refit (lme4's default), fits by REML are refitted by maximum
# likelihood first (anova_fits(), reml.R).
anova.mlfs <- function(object, ..., refit = TRUE) {
  fits <- c(list(object), list(...))
  named <- names(fits)[-1L]
  if (!is.null(named) && any(nzchar(named)))
    stop("anova() of mlfs fits has no argument ", named[nzchar(named)][1L], "; its arguments ",
         "are the fits to compare, and refit", call. = FALSE)
  if (length(fits) < 2L) stop("anova() needs two or more fits to compare", call. = FALSE)
  if (!all(vapply(fits, inherits, logical(1), "mlfs")))
    stop("anova() compares fits of mlfs()", call. = FALSE)
  given <- as.list(substitute(list(object, ...)))[-1L]
  labels <- make.unique(vapply(given, function(e) paste(deparse(e), collapse = " "),
                               character(1)))
  for (i in seq_along(fits)[-1L]) {
    what <- data_difference(object, fits[[i]])
    if (!is.null(what))
      stop("the fits are not of the same data: ", labels[1L], " and ", labels[i], " differ in ",
           what, "; a likelihood-ratio test compares fits of the same records and outcomes",
           call. = FALSE)
  }
  fits <- anova_fits(fits, refit)
  df <- vapply(fits, function(f) length(f$coefficients), numeric(1))
  o <- order(df)
  fits <- fits[o]
  df <- df[o]
  L <- vapply(fits, function(f) f$loglik, numeric(1))
  n <- nobs.mlfs(object)
  # As lme4: the statistic of each fit against the one before it, never
  # below 0.
  chisq <- 2 * pmax(0, c(NA, diff(L)))
  ddf <- c(NA, diff(df))
  tab <- data.frame(npar = df, AIC = -2 * L + 2 * df, BIC = -2 * L + log(n) * df,
                    logLik = L, deviance = -2 * L, Chisq = chisq, Df = ddf,
                    `Pr(>Chisq)` = stats::pchisq(chisq, ddf, lower.tail = FALSE),
                    check.names = FALSE)
  rownames(tab) <- labels[o]
  # lme4's heading: the data, then each model by its name.
  data <- object$call$data
  heading <- c(if (!is.null(data)) paste0("Data: ", paste(deparse(data), collapse = " ")),
               "Models:", paste0(labels[o], ": ", vapply(fits, model_text, character(1))))
  structure(tab, heading = heading, class = c("anova", "data.frame"))
}
