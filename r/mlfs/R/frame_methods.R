# lme4's helpers of a fit: formula(), terms(), model.frame(), model.matrix()
# and update(). model.frame(), model.matrix() and terms() are those of a fit
# of one frame (lme4's call shape); formula() and update() take every fit of
# mlfs().

# The kind-R formula, random part included, as lme4's formula().
formula.mlfs <- function(x, ...) {
  no_dots("formula()", "x", ...)
  f <- x$model$formula
  if (is.null(f)) stop("this fit holds no formula: it is not a fit of mlfs()", call. = FALSE)
  f
}

# The parts of a fit of one frame that lme4's helpers read; `what` names the
# helper for the message on a fit of the list form.
frame_parts <- function(x, what) {
  m <- x$model
  if (is.null(m$fixed_map))
    stop(what, " is that of a fit of one data frame, mlfs(formula, data = frame); this fit ",
         "is of the list form (data = list(R =, ...)), whose frames are data$R, data$C and ",
         "data$L2", call. = FALSE)
  m
}

# As lme4's terms(): the fixed part's (fixed.only), the random part's
# (random.only), else the whole formula's.
terms.mlfs <- function(x, fixed.only = TRUE, random.only = FALSE, ...) {
  no_dots("terms()", c("x", "fixed.only", "random.only"), ...)
  m <- frame_parts(x, "terms()")
  if (isTRUE(random.only)) return(m$random_terms)
  if (isTRUE(fixed.only)) return(m$terms)
  stats::terms(m$formula)
}

# The model frame: the fixed part's variables, then the random part's and
# the grouping column, a row per record.
model.frame.mlfs <- function(formula, ...) {
  no_dots("model.frame()", "formula", ...)
  frame_parts(formula, "model.frame()")$frame
}

# The fixed model matrix X (its contrasts and assign attributes kept); as
# lme4's type = "fixed". The random part's columns are getME(fit, "Z").
model.matrix.mlfs <- function(object, type = "fixed", ...) {
  no_dots("model.matrix()", c("object", "type"), ...)
  if (!identical(type, "fixed"))
    stop("model.matrix(type = \"", type, "\") is not implemented: give type = \"fixed\"",
         call. = FALSE)
  frame_parts(object, "model.matrix()")$X
}

# The fit again with the formula updated (update(fit, . ~ . - x), as
# stats::update.formula() reads it) and the arguments given replaced
# (update(fit, data = other)), evaluated where update() is called.
update.mlfs <- function(object, formula., ..., evaluate = TRUE) {
  call <- object$call
  if (is.null(call)) stop("this fit holds no call to update", call. = FALSE)
  if (!missing(formula.)) {
    call$formula <- stats::update.formula(formula.mlfs(object), formula.)
    call$R <- NULL
  }
  extras <- match.call(expand.dots = FALSE)$...
  for (a in names(extras)) call[[a]] <- extras[[a]]
  if (isTRUE(evaluate)) eval(call, parent.frame()) else call
}
