# The model of one data frame in lme4's call shape:
#
#   mlfs(normexam ~ standLRT * schavg + sex + (standLRT | school), data = Exam)
#
# The fixed part goes through model.frame() and model.matrix(), as lme4's
# does (treatment contrasts and their names, sexM; interactions, I(), poly(),
# ns(), offset()); so does the random part (1 + x | g). Each column of the
# fixed model matrix is one of:
#   - "(Intercept)": the constant of the random intercept's mean;
#   - a column of the random part (x of (1 + x | g)): the constant of that
#     slope's mean;
#   - else, when it takes one value within every unit (the library's
#     unit_varies), a level-2 covariate w in the random intercept's mean;
#   - else a fixed level-1 covariate d.
# A cross-level product x:w, x a random slope and w constant within units,
# varies within units, so it is a d column: the same likelihood as a term w
# of x's mean (z (gamma w) = gamma (z w)) and one rule for every column that
# varies. The estimates are lme4's either way.
#
# The fit keeps, in fit$model, what lme4's methods and emmeans read:
#   formula       the whole formula;
#   terms         the fixed part's terms (response, offsets, predvars);
#   random_terms  the random part's terms (~ 1 + x, predvars);
#   xlevels, random_xlevels   the factors' levels of each part;
#   contrasts, random_contrasts   the contrasts of each model matrix;
#   frame         the model frame: the fixed part's variables, then the
#                 random part's and the grouping column (terms: the fixed);
#   X, Z          the fixed and random model matrices, a row per record;
#   fixed_map     a row per outcome and column of X, in fixef() order: name
#                 (fixef()'s), outcome, column (of X), role ("d": a fixed
#                 covariate, "w": a level-2 covariate of the intercept's mean,
#                 "mean": the constant of the mean of `coefficient`),
#                 coefficient (the unit coefficient whose mean holds it, NA
#                 for d) and alpha (its element of the library's alpha);
#   id_values     the user's IDs of the units, unit k (the library's ID k)
#                 holding id_values[k]: sorted, as lme4's factor levels;
#   data          the data frame as given; data_name its name in messages;
#   Y             the outcomes, a column each (named y, or log(y) for an
#                 outcome that is an expression of columns).
# With several outcomes, cbind(y1, y2) ~ ..., fixef()'s names are the
# outcome, ":" and the column: "y1:(Intercept)", "y1:sexM", "y2:(Intercept)".

# The user's name of the data frame for messages: the argument's text when
# it is a name (Exam), else "data".
data_name <- function(expr) if (is.name(expr)) as.character(expr) else "data"

# The IDs of a grouping column as the library's codes (1 .. J, as lme4's
# factor levels sort: numbers by value, text and factors by level) and the
# user's values of each code. `what` names the frame.
unit_codes <- function(x, name, what) {
  na <- which(is.na(x))
  if (length(na) > 0L)
    stop("the ID column \"", name, "\" of ", what, " is missing (NA) in row ", na[1L],
         "; every row needs the ID of its unit: give it, or leave the row out", call. = FALSE)
  # The levels factor(x) would give (sort(unique(x))), unused ones dropped,
  # by sorting the distinct values only.
  if (is.factor(x)) {
    used <- sort(unique(as.integer(x)))
    return(list(code = match(as.integer(x), used), values = levels(x)[used]))
  }
  if (is.character(x)) {
    values <- sort(unique(x))
    return(list(code = match(x, values), values = values))
  }
  if (!is.numeric(x))
    stop("the ID column \"", name, "\" of ", what, " is ", class(x)[1L], "; IDs are a factor, ",
         "text or whole numbers", call. = FALSE)
  x <- whole_ids(x, name, what)
  values <- sort(unique(x))
  list(code = match(x, values), values = values)
}

# Every variable of the formula is a column of the frame, or an object of
# the formula's environment that is not a function (a number such as the
# degree of poly(x, k)); else the error names the closest columns.
formula_columns <- function(formula, data, what) {
  env <- environment(formula)
  for (v in all.vars(formula)) {
    if (v %in% names(data)) next
    if (!is.null(env) && exists(v, envir = env) && !is.function(get(v, envir = env))) next
    stop(what, " has no column \"", v, "\"", close_names(v, names(data)), call. = FALSE)
  }
}

# model.frame() of `f` on `data`, every row kept (na.pass: the rows stay the
# frame's, for the messages), unused factor levels dropped, as lme4 does.
part_frame <- function(f, data, what, part, xlev = NULL) {
  tryCatch(stats::model.frame(f, data, na.action = stats::na.pass, drop.unused.levels = TRUE,
                              xlev = xlev),
           error = function(e)
             stop("the ", part, " of the formula cannot be computed on ", what, ": ",
                  conditionMessage(e), call. = FALSE))
}

# A model matrix's columns are finite numbers in every row; else the first
# row that is not, named with its column.
finite_columns <- function(X, what, part) {
  if (all(is.finite(X))) return(invisible())
  bad <- which(!is.finite(X), arr.ind = TRUE)
  i <- min(bad[, 1L])
  j <- min(bad[bad[, 1L] == i, 2L])
  stop("the ", part, " column \"", colnames(X)[j], "\" is ", format(X[i, j]), " in row ", i,
       " of ", what, "; every record needs its covariates (only outcomes may be missing): ",
       "give them, or leave the row out", call. = FALSE)
}

# The outcomes of the model frame `mf` (its response), a column each,
# named `y`; numeric, NA where missing. `columns`: the names of the data's
# columns (an outcome not among them is an expression of them).
frame_outcomes <- function(mf, y, what, columns) {
  r <- stats::model.response(mf)
  if (!is.numeric(r) || is.factor(r))
    stop("the outcome ", y[1L], " of ", what, " is not numeric (it is ", class(r)[1L], ")",
         call. = FALSE)
  Y <- matrix(as.double(r), nrow(mf), dimnames = list(NULL, y))
  for (j in seq_along(y)) {
    outcome_values(Y[, j], y[j], what)
    # NaN of an expression (log of a negative number) is no missing outcome.
    nan <- which(is.nan(Y[, j]))
    if (length(nan) > 0L && !y[j] %in% columns)
      stop("the outcome column \"", y[j], "\" of ", what, " is NaN in row ", nan[1L],
           "; a missing outcome is NA", call. = FALSE)
  }
  Y
}

# The offsets of a model frame: model.offset(), 0 without any, finite.
frame_offset <- function(mf, what) {
  off <- stats::model.offset(mf)
  if (is.null(off)) return(rep(0, nrow(mf)))
  bad <- which(!is.finite(off))
  if (length(bad) > 0L)
    stop("the offset is ", format(off[bad[1L]]), " in row ", bad[1L], " of ", what,
         "; an offset must be a finite number", call. = FALSE)
  as.double(off)
}

# The pieces of a formula with one random part: the outcomes y, the fixed
# formula (the response and the fixed terms, in the formula's environment),
# the random part's formula ~ 1 + x, the grouping column and the random
# part's text.
split_formula <- function(formula, what) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop("the first argument must be a formula: outcome ~ fixed terms + (1 + x | id)",
         call. = FALSE)
  lhs <- formula[[2L]]
  # A column, cbind() of columns, or one expression of columns (log(y)).
  y <- if (is.call(lhs) && !identical(lhs[[1L]], as.name("cbind")))
         paste(deparse(lhs), collapse = " ")
       else outcome_names(formula, "the formula")
  parts <- sum_terms(formula[[3L]])
  for (p in parts) {
    e <- p
    while (is.call(e) && identical(e[[1L]], as.name("("))) e <- e[[2L]]
    if (is.call(e) && identical(e[[1L]], as.name("||")))
      stop("the random part ", paste(deparse(p), collapse = " "), " is not implemented: the ",
           "model's unit coefficients are correlated; give (1 + x | id)", call. = FALSE)
  }
  bars <- Filter(is_bar, parts)
  if (length(bars) != 1L)
    stop("the formula needs one random part (1 + x | id), not ", length(bars), call. = FALSE)
  bar <- bars[[1L]]
  while (identical(bar[[1L]], as.name("("))) bar <- bar[[2L]]
  if (!is.name(bar[[3L]]))
    stop("the grouping of the random part ", deparse(bar), " must be a column of ", what,
         call. = FALSE)
  fixed <- Filter(Negate(is_bar), parts)
  rhs <- if (length(fixed) == 0L) 1 else Reduce(function(a, b) call("+", a, b), fixed)
  env <- environment(formula)
  fixed_f <- stats::as.formula(call("~", formula[[2L]], rhs), env)
  random_f <- stats::as.formula(call("~", bar[[2L]]), env)
  if (attr(stats::terms(random_f), "intercept") != 1L)
    stop("the random part ", deparse(bar), " must keep its intercept (the model has one per ",
         "unit)", call. = FALSE)
  list(y = y, fixed = fixed_f, random = random_f, id = as.character(bar[[3L]]),
       text = paste0("(", paste(deparse(bar), collapse = " "), ")"))
}

# The contrasts of `contrasts` (as model.matrix() takes them: a list by
# factor) for the factors of the model frame `mf`: NULL without any.
frame_contrasts <- function(contrasts, mf) {
  if (is.null(contrasts)) return(NULL)
  if (!is.list(contrasts) || is.null(names(contrasts)) || any(!nzchar(names(contrasts))))
    stop("contrasts must be a list of contrasts by factor, as model.matrix() takes: ",
         "list(sex = \"contr.sum\")", call. = FALSE)
  kept <- contrasts[names(contrasts) %in% names(mf)]
  if (length(kept) == 0L) NULL else kept
}

# The model of `formula` on the frame `data` (named `what` in messages),
# with the factors' `contrasts` (NULL: treatment contrasts).
frame_model <- function(formula, data, what = "data", contrasts = NULL) {
  if (!is.data.frame(data))
    stop("data must be a data frame (one row per record, the units' columns repeated), or a ",
         "list of data frames R, and C and L2 where the model has them", call. = FALSE)
  s <- split_formula(formula, what)
  frame_rows(data, what, "the formula needs its records, one row each")
  if (!s$id %in% names(data))
    stop("the grouping column \"", s$id, "\" of the random part (", s$text, ") is not a ",
         "column of ", what, close_names(s$id, names(data)), call. = FALSE)
  formula_columns(formula, data, what)
  mfX <- part_frame(s$fixed, data, what, "fixed part")
  tX <- attr(mfX, "terms")
  unknown <- setdiff(names(contrasts), all.vars(formula))
  if (length(unknown) > 0L)
    stop("contrasts names \"", unknown[1L], "\", which is not a variable of the formula",
         call. = FALSE)
  X <- stats::model.matrix(tX, mfX, contrasts.arg = frame_contrasts(contrasts, mfX))
  finite_columns(X, what, "fixed-part")
  mfZ <- part_frame(s$random, data, what, "random part")
  tZ <- attr(mfZ, "terms")
  Z <- stats::model.matrix(tZ, mfZ, contrasts.arg = frame_contrasts(contrasts, mfZ))
  finite_columns(Z, what, "random-part")
  offset <- frame_offset(mfX, what)
  n <- nrow(data)
  Y <- frame_outcomes(mfX, s$y, what, names(data))
  ids <- unit_codes(data[[s$id]], s$id, what)
  J <- length(ids$values)
  r <- column_roles(X, Z, ids$code, s$text)
  xn <- colnames(X)
  zn <- colnames(Z)[-1L]
  role <- r$role
  w <- xn[role == "w"]
  design <- r$design
  d <- xn[role == "d"]
  D <- X[, role == "d", drop = FALSE]
  W <- X[match(seq_len(J), ids$code), role == "w", drop = FALSE]
  full_rank(cbind(Z[, -1L, drop = FALSE], D), c(zn, d), what, TRUE)
  full_rank(W, w, paste("the units of", what), TRUE)
  kinds <- list(R = list(y = s$y, z = zn, id = s$id, random = s$text,
                         env = environment(formula)))
  fixed <- list(R = d)
  units <- library_table(seq_len(J), matrix(0, J, 0L), w = W,
                         col_names = list(id = s$id, y = character(0), w = w))
  records <- library_table(ids$code, Y - offset, z = Z[, -1L, drop = FALSE], d = D,
                           col_names = list(id = s$id, y = s$y, z = zn, d = d))
  records$offset <- offset
  tables <- list(units = units, R = records)
  frame <- mfX
  for (v in setdiff(names(mfZ), names(frame))) frame[[v]] <- mfZ[[v]]
  if (!s$id %in% names(frame)) frame[[s$id]] <- data[[s$id]]
  unit_frame <- data.frame(ids$values)
  names(unit_frame) <- s$id
  list(text = shape_text(kinds, fixed, list(R = design), w), tables = tables, kinds = kinds,
       fixed = fixed, design = list(R = design), w = w, y2 = character(0), y2_terms = list(),
       id = s$id, units = unit_frame, units_what = what, frames = list(R = data),
       offsets = list(R = offset), counts = c(J = J, NR = n, n1Rval = observed_records(records),
                                              NC = 0L, n1Cval = 0L, empty = 0L),
       formula = formula, terms = tX, random_terms = tZ,
       xlevels = stats::.getXlevels(tX, mfX), random_xlevels = stats::.getXlevels(tZ, mfZ),
       contrasts = attr(X, "contrasts"), random_contrasts = attr(Z, "contrasts"), frame = frame,
       X = X, Z = Z,
       fixed_map = fixed_map(xn, role, r$coefficient, r$term, design, s$y, length(d)),
       id_values = ids$values, data = data, data_name = what, Y = Y)
}

# The role of each column of the fixed model matrix X (records in rows,
# `unit` their units' codes) with the random part's Z, as the head of this
# file says: role "mean" (of the coefficient `coefficient`), "w" or "d";
# term, its term in the coefficient's group (0 the constant, g the g-th w);
# design, each coefficient's group, in X's order: a random slope without a
# fixed column has none, its mean held at 0 as lme4 holds it. A random
# intercept without one (`random` the random part's text) is an error.
column_roles <- function(X, Z, unit, random) {
  varies <- library_unit_varies(X, unit)
  xn <- colnames(X)
  zn <- colnames(Z)[-1L]
  role <- ifelse(xn == "(Intercept)", "mean", ifelse(varies == 0L, "w", "d"))
  coefficient <- ifelse(role == "d", NA_character_, "(Intercept)")
  for (j in which(xn %in% zn))
    if (isTRUE(all(X[, j] == Z[, xn[j]]))) {
      role[j] <- "mean"
      coefficient[j] <- xn[j]
    }
  term <- ifelse(role == "w", cumsum(role == "w"), 0L)
  design <- lapply(c("(Intercept)", zn), function(c) term[which(coefficient == c)])
  names(design) <- c("(Intercept)", zn)
  if (length(design[["(Intercept)"]]) == 0L)
    stop("the random intercept of ", random, " needs a fixed term for its mean: keep the ",
         "intercept in the fixed part (leave out 0 + and - 1)", call. = FALSE)
  list(role = role, coefficient = coefficient, term = term, design = design)
}

# The row of each outcome and column of X in fixef(), with its element of
# alpha: the library's alpha holds, outcome by outcome, the d coefficients,
# then for each outcome the groups of the coefficients' means in the order
# of `design` (the intercept's, then each slope's), term by term.
fixed_map <- function(xn, role, coefficient, term, design, y, nD) {
  G <- sum(lengths(design))
  before <- c(0L, cumsum(lengths(design)))
  names(before) <- c(names(design), "")
  nY <- length(y)
  rows <- lapply(seq_len(nY), function(j) {
    alpha <- integer(length(xn))
    for (i in seq_along(xn)) {
      alpha[i] <- if (role[i] == "d") (j - 1L) * nD + match(xn[i], xn[role == "d"])
                  else nY * nD + (j - 1L) * G + before[[coefficient[i]]] +
                    match(term[i], design[[coefficient[i]]])
    }
    data.frame(name = if (nY == 1L) xn else paste0(y[j], ":", xn), outcome = y[j], column = xn,
               role = role, coefficient = coefficient, alpha = alpha, stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}
