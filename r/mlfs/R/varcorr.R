# VarCorr() of a fit, in lme4's shape: a list by grouping column of the
# covariance matrix of the units' coefficients (v2; each with the attributes
# "stddev" and "correlation"), and the level-1 error covariances in
# attr(, "residuals"), a list of such matrices by group name ("Residual", or
# "Residual.R" and "Residual.C" with two kinds). attr(, "sc") is the
# residual standard deviation, as lme4's, when there is one residual
# variance; attr(, "useSc") says so.

# The names of the random effects of v2 as lme4 gives them ("(Intercept)",
# "Days") for one kind and one outcome without level-2 outcomes, else the
# rows of v2 (kind, outcome and coefficient); with several outcomes of a
# fit of one frame, "outcome:coefficient" as its fixef() names them.
random_names <- function(x) {
  m <- x$model
  y <- m$kinds$R$y
  if (!is.null(m$fixed_map) && length(m$kinds) == 1L && length(y) > 1L && length(m$y2) == 0L)
    return(paste0(rep(y, each = length(m$design$R)), ":", names(m$design$R)))
  ranef_columns(m, rownames(x$v2))
}

# The level-1 error covariances by group name, each named by its outcomes.
residual_groups <- function(x) {
  S <- Filter(Negate(is.null), list(R = x$sgRR, C = x$sgCC))
  names(S) <- if (length(S) == 1L) "Residual" else paste0("Residual.", names(S))
  S
}

# A covariance matrix with lme4's attributes "stddev" and "correlation".
with_sd_cor <- function(V, names) {
  V <- unname(as.matrix(V))
  dimnames(V) <- list(names, names)
  sd <- sqrt(pmax(diag(V), 0))
  cor <- V / outer(sd, sd)
  cor[!is.finite(cor)] <- NA
  diag(cor) <- 1
  structure(V, stddev = stats::setNames(sd, names), correlation = cor)
}

VarCorr.mlfs <- function(x, sigma = 1, ...) {
  no_dots("VarCorr()", c("x", "sigma"), ...)
  if (!identical(sigma, 1) && !identical(sigma, 1L))
    stop("VarCorr(sigma = ...) is not implemented: the covariances are those of the fit, on ",
         "the outcomes' scale; leave sigma out", call. = FALSE)
  groups <- if (nrow(x$v2) > 0L) stats::setNames(list(with_sd_cor(x$v2, random_names(x))),
                                                 x$model$id) else list()
  S <- residual_groups(x)
  one <- length(S) == 1L && nrow(S[[1L]]) == 1L
  residuals <- lapply(S, function(s) with_sd_cor(s, if (one) "" else rownames(s)))
  structure(groups, residuals = residuals, sc = if (one) sqrt(S[[1L]][1L, 1L]),
            useSc = one, class = "VarCorr.mlfs")
}

# Every group of a VarCorr.mlfs object, the residuals' last.
vc_groups <- function(x) c(unclass(x)[names(x)], attr(x, "residuals"))

# The character table of print(): Groups, Name, the columns of `comp`
# ("Variance", "Std.Dev.") and the correlations, lower triangle, as lme4
# lays it out.
format_vc <- function(x, digits, comp) {
  avail <- c("Variance", "Std.Dev.")
  at <- pmatch(comp, avail)
  if (length(comp) == 0L || anyNA(at))
    stop("comp must be one or both of \"Variance\" and \"Std.Dev.\"", call. = FALSE)
  g <- vc_groups(x)
  sd <- lapply(g, attr, "stddev")
  len <- lengths(sd)
  nr <- sum(len)
  cols <- c("Groups", "Name", avail[at])
  tab <- array("", c(nr, length(cols)), list(rep.int("", nr), cols))
  tab[1L + cumsum(len) - len, "Groups"] <- names(g)
  tab[, "Name"] <- unlist(lapply(g, colnames), use.names = FALSE)
  if ("Variance" %in% cols) tab[, "Variance"] <- format(unlist(sd)^2, digits = digits)
  if ("Std.Dev." %in% cols) tab[, "Std.Dev."] <- format(unlist(sd), digits = digits)
  widest <- max(len)
  if (widest < 2L) return(tab)
  dig <- max(2L, digits - 2L)
  corr <- do.call(rbind, lapply(g, function(v) {
    cc <- format(round(attr(v, "correlation"), dig), nsmall = dig)
    cc[!lower.tri(cc)] <- ""
    cbind(cc, matrix("", nrow(cc), widest - nrow(cc)))
  }))[, -widest, drop = FALSE]
  colnames(corr) <- c("Corr", rep.int("", ncol(corr) - 1L))
  cbind(tab, corr)
}

print.VarCorr.mlfs <- function(x, digits = max(3L, getOption("digits") - 2L),
                               comp = "Std.Dev.", ...) {
  no_dots("print()", c("x", "digits", "comp"), ...)
  print(format_vc(x, digits, comp), quote = FALSE)
  invisible(x)
}

# lme4's long form: per group the variances, then the covariances along
# the lower triangle column by column (order = "lower.tri": the lower
# triangle column by column, each variance before its column's
# covariances); the residuals' rows last (var1 NA for the one residual
# variance of lme4's fits).
as.data.frame.VarCorr.mlfs <- function(x, row.names = NULL, optional = FALSE,
                                       order = c("cov.last", "lower.tri"), ...) {
  no_dots("as.data.frame()", c("x", "row.names", "optional", "order"), ...)
  order <- match.arg(order)
  if (!is.null(row.names) || !isFALSE(optional))
    stop("as.data.frame(VarCorr()) has lme4's rows and names: leave row.names and optional ",
         "out", call. = FALSE)
  g <- vc_groups(x)
  rows <- lapply(names(g), function(grp) {
    v <- g[[grp]]
    n <- nrow(v)
    lt <- lower.tri(v)
    nm <- colnames(v)
    if (identical(nm, "")) nm <- NA_character_
    d <- data.frame(grp = grp, var1 = nm[c(seq_len(n), col(v)[lt])],
                    var2 = c(rep(NA_character_, n), nm[row(v)[lt]]),
                    vcov = unname(c(diag(v), v[lt])),
                    sdcor = unname(c(attr(v, "stddev"), attr(v, "correlation")[lt])),
                    stringsAsFactors = FALSE)
    if (order == "lower.tri") {
      at <- matrix(NA_integer_, n, n)
      diag(at) <- seq_len(n)
      at[lt] <- n + seq_len(sum(lt))
      d <- d[at[lower.tri(at, diag = TRUE)], ]
    }
    d
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  out
}
