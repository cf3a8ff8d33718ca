# The model of lme4-style formulas: the shape (a profile description of the
# general model), the tables of the library and the names of the
# parameters, from the data's own columns.
#
#   R  = cbind(y1, y2) ~ d1 + w1 * z1 + (1 + z1 | id)   records of kind R
#   C  = y ~ ...                                        kind C (optional)
#   L2 = y ~ w1, or ~ w1, or NULL                       the level-2 outcomes
#
# The random part (1 + z | id) names the unit coefficients (an intercept
# and a slope for each z) and the level-2 ID. A fixed term that is the
# intercept or one z, times level-2 variables (columns of data$L2, looked
# up by ID), is a term of that coefficient's mean; every other fixed term is
# a fixed level-1 covariate (d), products included.

# The top-level terms of a sum.
sum_terms <- function(e) {
  if (is.call(e) && identical(e[[1L]], as.name("+")) && length(e) == 3L)
    return(c(sum_terms(e[[2L]]), sum_terms(e[[3L]])))
  list(e)
}

is_bar <- function(e) {
  while (is.call(e) && identical(e[[1L]], as.name("("))) e <- e[[2L]]
  is.call(e) && identical(e[[1L]], as.name("|"))
}

# The outcome columns of a formula's left side: y, or cbind(y1, y2).
outcome_names <- function(f, what) {
  if (length(f) < 3L) return(character(0))
  lhs <- f[[2L]]
  if (is.name(lhs)) return(as.character(lhs))
  if (is.call(lhs) && identical(lhs[[1L]], as.name("cbind")) &&
      all(vapply(as.list(lhs)[-1L], is.name, logical(1))))
    return(vapply(as.list(lhs)[-1L], as.character, character(1)))
  stop(what, ": the left side must be a column or cbind() of columns, not ",
       deparse(lhs), call. = FALSE)
}

# The pieces of one kind's formula.
parse_kind <- function(f, what) {
  if (!inherits(f, "formula")) stop(what, " must be a formula", call. = FALSE)
  y <- outcome_names(f, what)
  if (length(y) == 0L) stop(what, " needs an outcome on its left side", call. = FALSE)
  parts <- sum_terms(f[[3L]])
  bars <- Filter(is_bar, parts)
  if (length(bars) != 1L)
    stop(what, " needs one random part (1 + z | id), not ", length(bars), call. = FALSE)
  bar <- bars[[1L]]
  while (identical(bar[[1L]], as.name("("))) bar <- bar[[2L]]
  if (!is.name(bar[[3L]])) stop(what, ": the grouping of the random part must be a column",
                                call. = FALSE)
  rt <- stats::terms(stats::as.formula(call("~", bar[[2L]])))
  if (attr(rt, "intercept") != 1L)
    stop(what, ": the random part must keep its intercept (the model has one per unit)",
         call. = FALSE)
  z <- attr(rt, "term.labels")
  fixed <- Filter(Negate(is_bar), parts)
  rhs <- if (length(fixed) == 0L) 1 else Reduce(function(a, b) call("+", a, b), fixed)
  ft <- stats::terms(stats::as.formula(call("~", rhs)))
  factors <- attr(ft, "factors")
  vars <- lapply(attr(ft, "term.labels"), function(t) rownames(factors)[factors[, t] > 0])
  list(y = y, z = z, id = as.character(bar[[3L]]), intercept = attr(ft, "intercept") == 1L,
       terms = attr(ft, "term.labels"), vars = vars, offsets = offset_terms(ft),
       env = environment(f), random = deparse(bar))
}

# The expressions inside the offset() terms of a terms object.
offset_terms <- function(tt) {
  at <- attr(tt, "offset")
  if (is.null(at)) return(list())
  lapply(as.list(attr(tt, "variables"))[-1L][at], function(e) e[[2L]])
}

# The sum of the offsets `offsets` (expressions) for the rows of `frame`
# (IDs `ids`), each evaluated on the frame's columns and, for names the frame
# does not hold, the columns of the units (IDs `ids2`) by ID; 0 without any.
# `what` names the frame, `formula` the formula, for the messages.
offset_values <- function(offsets, env, frame, ids, units, ids2, what, formula) {
  n <- nrow(frame)
  total <- rep(0, n)
  if (length(offsets) == 0L) return(total)
  columns <- as.list(frame)
  at <- match(ids, ids2)
  for (v in setdiff(names(units), names(frame))) columns[[v]] <- units[[v]][at]
  for (e in offsets) {
    label <- paste0("offset(", paste(deparse(e), collapse = " "), ")")
    x <- tryCatch(eval(e, columns, env), error = function(err)
      stop(formula, ": ", label, " cannot be computed on ", what, ": ", conditionMessage(err),
           call. = FALSE))
    if (!is.numeric(x) || !length(x) %in% c(1L, n))
      stop(formula, ": ", label, " must be a number per row of ", what, call. = FALSE)
    x <- rep_len(as.double(x), n)
    bad <- which(!is.finite(x))
    if (length(bad))
      stop(formula, ": ", label, " is ", x[bad[1L]], " in row ", bad[1L], " of ", what,
           "; an offset must be a finite number", call. = FALSE)
    total <- total + x
  }
  total
}

# A column of a frame as doubles, checked: numeric, and finite where
# `finite` (covariates); the first bad row is named.
frame_column <- function(frame, name, what, finite = TRUE) {
  if (!name %in% names(frame))
    stop(what, " has no column \"", name, "\"", close_names(name, names(frame)), call. = FALSE)
  x <- frame[[name]]
  if (!is.numeric(x) || is.factor(x))
    stop("column \"", name, "\" of ", what, " is not numeric (it is ", class(x)[1L], ")",
         call. = FALSE)
  x <- as.double(x)
  if (finite && any(!is.finite(x)))
    stop("column \"", name, "\" of ", what, " is not a finite number in row ",
         which(!is.finite(x))[1L], call. = FALSE)
  x
}

# An outcome column: numeric, NA where missing, observed in some row.
outcome_column <- function(frame, name, what) {
  outcome_values(frame_column(frame, name, what, FALSE), name, what)
}

# The values x of the outcome `name` of the frame `what`, checked.
outcome_values <- function(x, name, what) {
  if (length(x) > 0L && all(is.na(x)))
    stop("the outcome column \"", name, "\" of ", what, " is missing (NA) in every row; the ",
         "model cannot be estimated without it: leave it out of the formula", call. = FALSE)
  inf <- which(is.infinite(x))
  if (length(inf) > 0L)
    stop("the outcome column \"", name, "\" of ", what, " is ", x[inf[1L]], " in row ", inf[1L],
         "; a missing outcome is NA", call. = FALSE)
  x
}

# The covariate columns X (named `labels`) of a frame must be told apart
# from each other and from the intercept: none constant, none a linear
# combination of the columns before it, judged on the centred and scaled
# columns (a Gram-Schmidt sweep in column order). Else the information
# about their coefficients is singular and the fit cannot start.
full_rank <- function(X, labels, what, intercept) {
  if (nrow(X) == 0L) return(invisible())
  basis <- list()
  for (j in seq_len(ncol(X))) {
    x <- X[, j]
    centre <- if (intercept) mean(x) else 0
    v <- x - centre
    scale <- sqrt(mean(v * v))
    if (!(scale > 1e-12 * max(1, abs(centre))))
      stop("the covariate \"", labels[j], "\" of ", what, " is constant (", format(x[1L]),
           "); it cannot be told apart from the intercept: leave it out", call. = FALSE)
    v <- v / scale
    for (b in basis) v <- v - sum(b * v) / length(v) * b
    rest <- sqrt(mean(v * v))
    if (rest < 1e-8)
      stop("the covariate \"", labels[j], "\" of ", what, " is a linear combination of ",
           paste0("\"", labels[seq_len(j - 1L)], "\"", collapse = ", "),
           if (intercept) " and the intercept", "; leave one of them out", call. = FALSE)
    basis[[length(basis) + 1L]] <- v / rest
  }
}

# The list form's IDs as whole numbers: when the ID column `id` of a frame
# of `data` (R, C, L2) is a factor or text, every frame's IDs are coded
# alike, 1 .. K for `values`, the sorted distinct IDs of all the frames as
# text (NA stays NA); else `data` as it is and values NULL.
list_id_codes <- function(data, id, values = NULL) {
  frames <- Filter(function(k) is.data.frame(data[[k]]) && id %in% names(data[[k]]),
                   intersect(c("R", "C", "L2"), names(data)))
  text <- vapply(frames, function(k) is.factor(data[[k]][[id]]) ||
                   is.character(data[[k]][[id]]), logical(1))
  if (is.null(values) && !any(text)) return(list(data = data, values = NULL))
  # Numbers as text without an exponent (1e+05 is the ID 100000).
  as_text <- function(x) if (!is.numeric(x)) as.character(x)
                         else ifelse(is.na(x), NA_character_,
                                     trimws(formatC(x, digits = 15, format = "fg")))
  all <- unique(unlist(lapply(frames, function(k) as_text(data[[k]][[id]]))))
  values <- c(values, sort(setdiff(all[!is.na(all)], values)))
  for (k in frames) data[[k]][[id]] <- match(as_text(data[[k]][[id]]), values)
  list(data = data, values = values)
}

# The ID column `name` of a frame as integers: whole numbers within 32 bits
# (R's integers, -2147483647 to 2147483647). `what` names the frame.
id_column <- function(frame, name, what) {
  if (!name %in% names(frame))
    stop(what, " has no ID column \"", name, "\"", close_names(name, names(frame)),
         call. = FALSE)
  x <- frame[[name]]
  if (is.factor(x) || is.character(x) || !is.numeric(x))
    stop("the ID column \"", name, "\" of ", what, " is not whole numbers (it is ",
         class(x)[1L], "); turn it into them with ", name, " <- as.integer(factor(", name,
         ")) in every frame alike", call. = FALSE)
  na <- which(is.na(x))
  if (length(na) > 0L)
    stop("the ID column \"", name, "\" of ", what, " is missing (NA) in row ", na[1L],
         "; every row needs the ID of its unit", call. = FALSE)
  whole_ids(x, name, what)
}

# Numeric IDs (no NA) as integers: whole numbers within 32 bits.
whole_ids <- function(x, name, what) {
  bad <- which(x != round(x) | abs(x) > .Machine$integer.max)
  if (length(bad) > 0L)
    stop("the ID column \"", name, "\" of ", what, " has ", format(x[bad[1L]], digits = 17),
         " in row ", bad[1L], "; IDs are whole numbers within 32 bits, from -2147483647 to ",
         "2147483647", call. = FALSE)
  as.integer(x)
}

# The frame `frame` (named `what`) must have rows; `why` says what to give.
frame_rows <- function(frame, what, why) {
  if (nrow(frame) == 0L) stop(what, " has no rows: ", why, call. = FALSE)
}

# The grouping column of the random part of kind `k` must be a column of
# the kind's frame.
grouping_column <- function(kind, k, frame) {
  if (!kind$id %in% names(frame))
    stop(k, ": the grouping column \"", kind$id, "\" of the random part (", kind$random,
         ") is not a column of data$", k, close_names(kind$id, names(frame)), call. = FALSE)
}

# The model of the formulas on `data` (a list of frames R, C and L2).
formula_model <- function(R, C = NULL, L2 = NULL, data) {
  if (!is.list(data) || is.data.frame(data) || is.null(data$R))
    stop("data must be a list of data frames: R, and C and L2 where the model has them",
         call. = FALSE)
  kinds <- list(R = parse_kind(R, "R"))
  if (!is.null(C)) kinds$C <- parse_kind(C, "C")
  id <- kinds$R$id
  for (k in names(kinds)) {
    if (kinds[[k]]$id != id) stop("the random parts group by different columns (",
                                  id, ", ", kinds[[k]]$id, ")", call. = FALSE)
    if (is.null(data[[k]]) || !is.data.frame(data[[k]]))
      stop("data$", k, " must be the data frame of the kind-", k, " records", call. = FALSE)
    frame_rows(data[[k]], paste0("data$", k), paste0("the kind-", k, " formula needs its ",
                                                     "records, one row each"))
    grouping_column(kinds[[k]], k, data[[k]])
  }
  # Factor or text IDs: every frame's coded alike; the frames as given are
  # kept for the outputs.
  given <- data
  coded <- list_id_codes(data, id)
  data <- coded$data
  values <- coded$values
  shown <- function(ids) if (is.null(values)) ids else values[ids]
  # The units: the rows of data$L2, else the IDs of data$R in order.
  units_what <- if (is.null(data$L2)) "data$R" else "data$L2"
  units <- data$L2
  if (is.null(units)) {
    units <- data.frame(unique(id_column(data$R, id, "data$R")))
    names(units) <- id
  } else {
    if (!is.data.frame(units)) stop("data$L2 must be the data frame of the level-2 units",
                                    call. = FALSE)
    frame_rows(units, "data$L2", paste0("give a row per level-2 unit, or leave L2 out of ",
                                         "data to take the units from the IDs of data$R"))
  }
  level2 <- setdiff(names(units), id)
  y2 <- if (is.null(L2)) character(0) else outcome_names(L2, "L2")
  ids2 <- id_column(units, id, units_what)
  if (anyDuplicated(ids2))
    stop("ID ", shown(ids2[anyDuplicated(ids2)]), " stands twice in data$L2 (row ",
         anyDuplicated(ids2), ")", call. = FALSE)
  # The level-2 terms: products of level-2 columns, each an element w of X2.
  w_terms <- character(0)
  w_of <- function(vars) {
    if (length(vars) == 0L) return(0L)
    label <- paste(vars, collapse = ":")
    if (!label %in% w_terms) w_terms <<- c(w_terms, label)
    match(label, w_terms)
  }
  design <- list()
  fixed <- list()
  for (k in names(kinds)) {
    m <- kinds[[k]]
    frame <- data[[k]]
    coeffs <- c("(Intercept)", m$z)
    groups <- setNames(rep(list(integer(0)), length(coeffs)), coeffs)
    if (m$intercept) groups[["(Intercept)"]] <- 0L
    d <- character(0)
    for (i in seq_along(m$terms)) {
      v <- m$vars[[i]]
      absent <- setdiff(v, c(names(frame), level2))
      if (length(absent) > 0L)
        stop(k, ": \"", absent[1L], "\" is not a column of data$", k,
             if (!is.null(data$L2)) " or data$L2",
             if (grepl("(", absent[1L], fixed = TRUE))
               paste0("; the fixed terms are columns and their products: compute ", absent[1L],
                      " as a column of its own")
             else close_names(absent[1L], c(names(frame), level2)), call. = FALSE)
      in2 <- v %in% level2 & !v %in% names(frame)
      zs <- v[v %in% m$z]
      if (all(in2)) {
        groups[["(Intercept)"]] <- c(groups[["(Intercept)"]], w_of(v))
      } else if (length(zs) == 1L && all(in2 | v == zs)) {
        groups[[zs]] <- c(groups[[zs]], w_of(v[in2]))
      } else {
        d <- c(d, m$terms[i])
      }
    }
    # A random slope without a fixed term has its mean held at 0, as lme4's.
    if (length(groups[["(Intercept)"]]) == 0L)
      stop(k, ": the random intercept needs a fixed term for its mean (the intercept)",
           call. = FALSE)
    design[[k]] <- groups
    fixed[[k]] <- d
  }
  y2_terms <- list()
  offsets2 <- list()
  if (!is.null(L2)) {
    lt <- stats::terms(L2)
    offsets2 <- offset_terms(lt)
    factors <- attr(lt, "factors")
    g <- if (attr(lt, "intercept") == 1L) 0L else integer(0)
    for (t in attr(lt, "term.labels")) {
      v <- rownames(factors)[factors[, t] > 0]
      if (!all(v %in% level2)) stop("L2: \"", t, "\" is not a column of data$L2", call. = FALSE)
      g <- c(g, w_of(v))
    }
    if (length(g) == 0L && length(y2) > 0L)
      stop("L2: the level-2 outcomes need a term for their mean", call. = FALSE)
    y2_terms <- g
  }
  W <- matrix(vapply(w_terms, function(t) columns_product(strsplit(t, ":")[[1L]], units, ids2,
                                                         units, ids2, "data$L2"),
                     numeric(nrow(units))), nrow(units))
  Y2 <- matrix(vapply(y2, function(v) outcome_column(units, v, "data$L2"),
                      numeric(nrow(units))), nrow(units))
  full_rank(W, w_terms, "data$L2", TRUE)
  # The library fits the outcomes less their offsets.
  offset2 <- if (length(y2) > 0L)
    offset_values(offsets2, environment(L2), units, ids2, units, ids2, "data$L2", "L2")
  if (length(y2) > 0L) Y2 <- Y2 - offset2
  tables <- list(units = library_table(ids2, Y2, w = W,
                                              col_names = list(id = id, y = y2, w = w_terms)))
  offsets <- list()
  for (k in names(kinds)) {
    tables[[k]] <- record_table(kinds[[k]], fixed[[k]], data[[k]], paste0("data$", k), id,
                                units, ids2, k, values = values)
    offsets[[k]] <- tables[[k]]$offset
  }
  offsets$L2 <- offset2
  records <- function(k) if (is.null(tables[[k]])) 0L else tables[[k]]$n
  counts <- c(J = length(ids2), NR = records("R"), n1Rval = observed_records(tables$R),
              NC = records("C"), n1Cval = observed_records(tables$C),
              empty = sum(!ids2 %in% unlist(lapply(names(kinds), function(k) tables[[k]]$id))))
  text <- shape_text(kinds, fixed, design, w_terms, y2, y2_terms)
  if (!is.null(values)) {
    units <- if (is.null(given$L2)) stats::setNames(data.frame(values[ids2]), id) else given$L2
  }
  list(text = text, tables = tables, kinds = kinds, fixed = fixed, design = design,
       w = w_terms, y2 = y2, y2_terms = y2_terms, id = id, units = units, units_what = units_what,
       frames = given[names(kinds)], offsets = offsets, counts = counts, formula = R,
       id_values = values)
}

# The description of the shape: the sizes and each kind's groups of terms
# of its coefficients' means (`design`, per coefficient the terms: 0 the
# constant, g the level-2 covariate w_g; none, the group 0, a mean of 0),
# repeated for each outcome.
shape_text <- function(kinds, fixed, design, w_terms, y2 = character(0), y2_terms = list()) {
  group_text <- function(g) if (length(g) == 0L) "0"
                            else paste(ifelse(g == 0L, "1", paste0("w", g)), collapse = " ")
  designs <- function(k) {
    one <- vapply(design[[k]], group_text, character(1))
    paste(rep(one, length(kinds[[k]]$y)), collapse = " | ")
  }
  nk <- function(k, f) if (is.null(kinds[[k]])) 0L else f(kinds[[k]])
  c("name = formula",
    paste("nW2 =", length(w_terms)),
    paste("nZR =", length(kinds$R$z)), paste("nDR =", length(fixed$R)),
    paste("nZC =", nk("C", function(m) length(m$z))),
    paste("nDC =", if (is.null(kinds$C)) 0L else length(fixed$C)),
    paste("nY2 =", length(y2)), paste("nYR =", length(kinds$R$y)),
    paste("nYC =", nk("C", function(m) length(m$y))),
    paste("xbetaR =", designs("R")),
    if (!is.null(kinds$C)) paste("xbetaC =", designs("C")),
    if (length(y2) > 0L) paste("xbetaY =", paste(rep(group_text(y2_terms), length(y2)),
                                                collapse = " | ")))
}

# The product of the columns `vars` for the rows of `frame` (IDs `ids`):
# a column of the frame itself, else of the units (IDs `ids2`) by ID.
columns_product <- function(vars, frame, ids, units, ids2, what) {
  x <- rep(1, nrow(frame))
  for (v in vars)
    x <- x * if (v %in% names(frame)) frame_column(frame, v, what)
             else frame_column(units, v, "data$L2")[match(ids, ids2)]
  x
}

# The library's table of a kind's records in `frame`: its outcomes less
# their offsets (all missing where `outcomes` is FALSE), random-part columns
# and fixed terms; and, apart from what the library reads, the offsets
# (offset, one per record). `k` names the kind's formula.
record_table <- function(kind, fixed, frame, what, id, units, ids2, k, outcomes = TRUE,
                         values = NULL) {
  ids <- id_column(frame, id, what)
  orphan <- which(!ids %in% ids2)
  if (length(orphan) > 0L)
    stop("row ", orphan[1L], " of ", what, " belongs to unit ",
         if (is.null(values)) ids[orphan[1L]] else values[ids[orphan[1L]]],
         ", which data$L2 does not hold", call. = FALSE)
  n <- nrow(frame)
  Y <- matrix(vapply(kind$y, function(v) if (outcomes) outcome_column(frame, v, what)
                                         else rep(NA_real_, n), numeric(n)), n)
  Z <- matrix(vapply(kind$z, function(v) frame_column(frame, v, what), numeric(n)), n)
  D <- matrix(vapply(fixed, function(t) columns_product(strsplit(t, ":")[[1L]], frame, ids,
                                                         units, ids2, what), numeric(n)), n)
  if (outcomes) full_rank(cbind(Z, D), c(kind$z, fixed), what, TRUE)
  offset <- offset_values(kind$offsets, kind$env, frame, ids, units, ids2, what, k)
  t <- library_table(ids, Y - offset, z = Z, d = D,
                     col_names = list(id = id, y = kind$y, z = kind$z, d = fixed))
  t$offset <- offset
  t
}
