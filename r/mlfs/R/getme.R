# getME(): the parts of a fit by lme4's names, for a fit of one kind of
# record and one outcome (lme4's models): the records are the rows of the
# kind-R table, every record (one with a missing outcome too: nobs() counts
# those observed); the units are the columns of ranef(), in its order.
getME <- function(object, name, ...) UseMethod("getME")

getme_names <- c("X", "Z", "Zt", "theta", "Lambda", "Lambdat", "b", "beta", "fixef", "sigma",
                 "y", "n", "N", "p", "q", "flist", "cnms", "offset", "devcomp")

getME.mlfs <- function(object, name, ...) {
  no_dots("getME()", c("object", "name"), ...)
  # Several names: a list of the parts, named, as lme4's.
  if (is.character(name) && length(name) > 1L)
    return(stats::setNames(lapply(name, function(n) getME.mlfs(object, n)), name))
  if (!is.character(name) || length(name) != 1L || is.na(name))
    stop("name must be one of ", paste0("\"", getme_names, "\"", collapse = ", "), call. = FALSE)
  if (!name %in% getme_names)
    stop("getME(fit, \"", name, "\") is not implemented: the names are ",
         paste0("\"", getme_names, "\"", collapse = ", "), close_names(name, getme_names),
         call. = FALSE)
  m <- object$model
  if (length(m$kinds) != 1L || length(m$kinds$R$y) != 1L || length(m$y2) > 0L)
    stop("getME(fit, \"", name, "\") takes a fit of one kind of record and one outcome, as ",
         "lme4's; this fit has ", if (length(m$kinds) > 1L) "two kinds of records"
         else if (length(m$y2) > 0L) "level-2 outcomes" else "several outcomes",
         ": see VarCorr(), fixef() and ranef()", call. = FALSE)
  t <- m$tables$R
  units <- m$tables$units
  q1 <- length(m$design$R)
  unit_of <- match(t$id, object$units$id)
  ids <- if (is.null(m$id_values)) object$units$id else m$id_values[object$units$id]
  switch(name,
    X = fixed_matrix(object),
    Z = random_matrix(object, unit_of, ids),
    Zt = random_matrix(object, unit_of, ids, transpose = TRUE),
    theta = theta_of(object),
    Lambda = relative_factor(object, units$n),
    Lambdat = Matrix::t(relative_factor(object, units$n)),
    # The units' conditional deviations, unit by unit, as Z's columns.
    b = matrix(as.vector(t(object$units$uhat)), ncol = 1L),
    beta = unname(fixef.mlfs(object)),
    fixef = fixef.mlfs(object),
    sigma = unname(sqrt(object$sgRR[1L, 1L])),
    y = t$y,
    n = t$n, N = t$n,
    p = object$nalpha,
    q = units$n * q1,
    flist = structure(stats::setNames(list(factor(ids[unit_of], levels = ids)), m$id),
                      assign = 1L),
    cnms = stats::setNames(list(random_names(object)), m$id),
    offset = t$offset,
    devcomp = list(cmp = stats::setNames(c(-2 * object$loglik, sqrt(object$sgRR[1L, 1L])),
                                         if (is_reml(object)) c("REML", "sigmaREML")
                                         else c("dev", "sigmaML")),
                   dims = c(N = t$n, n = t$n, p = object$nalpha, nmp = t$n - object$nalpha,
                            nth = q1 * (q1 + 1L) / 2L, q = units$n * q1, useSc = 1L,
                            reTrms = 1L, REML = as.integer(is_reml(object)), GLMM = 0L,
                            NLMM = 0L)))
}

# The fixed-effects model matrix, a column per fixef(): its mean is
# X beta plus the offset (predict(fit, re.form = NA)).
fixed_matrix <- function(object) {
  m <- object$model
  if (!is.null(m$fixed_map)) {
    X <- m$X[, m$fixed_map$column, drop = FALSE]
    colnames(X) <- m$fixed_map$name
    return(X)
  }
  # The list form: the fixed covariates d, then each coefficient z (1 for the
  # intercept) times its mean's level-2 terms, in the order of alpha.
  t <- m$tables$R
  units <- m$tables$units
  W <- cbind(1, matrix(units$w, nrow = units$n, byrow = TRUE))[match(t$id, units$id), ,
                                                                drop = FALSE]
  Z <- cbind(1, matrix(t$z, nrow = t$n, byrow = TRUE))
  X <- cbind(matrix(t$d, nrow = t$n, byrow = TRUE),
             do.call(cbind, lapply(seq_along(m$design$R), function(c)
               Z[, c] * W[, m$design$R[[c]] + 1L, drop = FALSE])))
  dimnames(X) <- list(NULL, names(fixef.mlfs(object)))
  X
}

# lme4's Z, sparse (a Matrix dgCMatrix, as lme4's): a row per record, a
# column per unit and coefficient, the coefficients of a unit side by side
# (units in the order of ranef()), named by the unit's ID; or its transpose.
random_matrix <- function(object, unit_of, ids, transpose = FALSE) {
  if (!requireNamespace("Matrix", quietly = TRUE))
    stop("getME(fit, \"Z\") is a sparse matrix of the package Matrix, which is not installed: ",
         "install it (Debian: r-cran-matrix)", call. = FALSE)
  t <- object$model$tables$R
  Z <- cbind(1, matrix(t$z, nrow = t$n, byrow = TRUE))
  q1 <- ncol(Z)
  J <- length(ids)
  Z <- Matrix::sparseMatrix(i = rep(seq_len(t$n), q1),
                            j = (unit_of - 1L) * q1 + rep(seq_len(q1), each = t$n),
                            x = as.vector(Z), dims = c(t$n, J * q1),
                            dimnames = list(NULL, rep(as.character(ids), each = q1)))
  if (transpose) Matrix::t(Z) else Z
}

# lme4's theta: the lower triangle, column by column, of the Cholesky
# factor of v2 relative to the residual standard deviation, L L' = v2 /
# sigma^2; a column whose pivot is not positive (a singular v2) is 0, as
# lme4's at the boundary. Named as lme4 names it ("Subject.(Intercept)",
# "Subject.Days.(Intercept)", "Subject.Days").
theta_of <- function(object) {
  L <- relative_cholesky(object)
  nm <- random_names(object)
  lt <- lower.tri(L, diag = TRUE)
  labels <- ifelse(row(L) == col(L), nm[row(L)], paste(nm[row(L)], nm[col(L)], sep = "."))
  stats::setNames(L[lt], paste(object$model$id, labels[lt], sep = "."))
}

# lme4's Lambda: the relative Cholesky factor, one block per unit (sparse).
relative_factor <- function(object, J) {
  if (!requireNamespace("Matrix", quietly = TRUE))
    stop("getME(fit, \"Lambda\") is a sparse matrix of the package Matrix, which is not ",
         "installed: install it (Debian: r-cran-matrix)", call. = FALSE)
  Matrix::bdiag(rep(list(relative_cholesky(object)), J))
}

# The lower Cholesky factor L of v2 / sigma^2, column by column; a column
# whose pivot is not positive stays 0.
relative_cholesky <- function(object) {
  A <- unname(object$v2) / object$sgRR[1L, 1L]
  n <- nrow(A)
  L <- matrix(0, n, n)
  for (j in seq_len(n)) {
    d <- A[j, j] - sum(L[j, seq_len(j - 1L)]^2)
    if (d <= 0) next
    L[j, j] <- sqrt(d)
    for (i in seq_len(n - j) + j)
      L[i, j] <- (A[i, j] - sum(L[i, seq_len(j - 1L)] * L[j, seq_len(j - 1L)])) / L[j, j]
  }
  L
}
