# mlfs(): the model of lme4-style formulas fitted in this process.

# Start values: v2 and each Sig diagonal, from the outcomes' variances;
# alpha 0.
start_values <- function(m, sizes) {
  spread <- function(t) {
    v <- apply(matrix(t$y, ncol = t$ny, byrow = TRUE), 2L, stats::var, na.rm = TRUE)
    ifelse(is.finite(v) & v > 0, v, 1)
  }
  vR <- spread(m$tables$R)
  vC <- if (!is.null(m$tables$C)) spread(m$tables$C) else numeric(0)
  v2 <- numeric(0)
  for (k in names(m$kinds)) {
    v <- if (k == "R") vR else vC
    for (j in seq_along(v)) v2 <- c(v2, v[j] / 2, rep(v[j] / 20, length(m$kinds[[k]]$z)))
  }
  if (length(m$y2) > 0L) v2 <- c(v2, spread(m$tables$units) / 2)
  list(v2 = diag(v2, length(v2)), alpha = rep(0, sizes[["nalpha"]]),
       sgRR = diag(vR / 2, length(vR)), sgCC = if (length(vC) > 0L) diag(vC / 2, length(vC)))
}

# mlfs(formula, data): lme4's call shape, `data` one frame of records
# (frame_model()); or the kind-R formula with the list form
# data = list(R =, C =, L2 =) for two kinds of records and level-2 outcomes
# (formula_model()). R = names the kind-R formula as older calls do;
# contrasts, as lme4's, the factors' contrasts of a frame's model matrices;
# lmer()'s other arguments: lme4_arguments().
mlfs <- function(formula, data, C = NULL, L2 = NULL, start = NULL, threads = NULL,
                 se = c("observed", "opg"), loop = c("newton", "squarem", "none"),
                 max_passes = 0L, quiet = NULL, accelerate = NULL, REML = FALSE, R = NULL,
                 contrasts = NULL, control = NULL, verbose = 0L, ...) {
  call <- match.call()
  lme4_arguments(names(call), control)
  quiet <- pass_lines_quiet(quiet, verbose)
  if (!is.null(R)) {
    if (!missing(formula)) stop("give the kind-R formula once: as the first argument or as R",
                                call. = FALSE)
    formula <- R
  }
  if (missing(formula)) stop("mlfs() needs a formula: outcome ~ fixed terms + (1 + x | id)",
                             call. = FALSE)
  if (missing(data)) stop("mlfs() needs data: a data frame of the records", call. = FALSE)
  se <- match.arg(se)
  loop <- check_loop(loop, accelerate, !missing(loop))
  REML <- check_reml(REML, loop)
  m <- if (is.data.frame(data)) {
    if (!is.null(C) || !is.null(L2))
      stop("C and L2 take the list form of data: data = list(R = , C = , L2 = ), a frame for ",
           "each", call. = FALSE)
    frame_model(formula, data, data_name(substitute(data)), contrasts)
  } else {
    if (!is.null(contrasts))
      stop("contrasts takes a data frame, mlfs(formula, data = frame); the list form's terms ",
           "are numeric columns", call. = FALSE)
    formula_model(formula, C, L2, data)
  }
  threads <- if (is.null(threads)) 0L else as.integer(threads)
  if (length(threads) != 1L || is.na(threads) || threads < 0L)
    stop("threads must be a whole number, 0 or more (0: as many as the fit gains from)", call. = FALSE)
  fit_model(call, m, start, threads = threads, loop = loop, se = se, max_passes = max_passes,
            quiet = quiet, name = "mlfs()", reml = REML)
}

# Whether mlfs() keeps its line per pass to itself. Silent by default, as
# lmer() is; lme4's verbose > 0 prints the lines; quiet, when given, wins
# (quiet = FALSE prints them, quiet = TRUE silences them whatever verbose says).
pass_lines_quiet <- function(quiet, verbose) {
  if (!(is.numeric(verbose) || is.logical(verbose)) || length(verbose) != 1L || is.na(verbose))
    stop("verbose must be one number (lme4's: 0 silent, more than 0 prints a line per pass)",
         call. = FALSE)
  if (is.null(quiet)) return(!(verbose > 0))
  if (!is.logical(quiet) || length(quiet) != 1L || is.na(quiet))
    stop("quiet must be TRUE or FALSE (or left out: then verbose decides)", call. = FALSE)
  quiet
}

# The arguments of lmer() that mlfs() does not take, each refused with what
# to give instead (`given`: the names of the call's arguments); lme4's
# control = lmerControl() is taken and not used (it sets lme4's optimiser:
# the maximum is the same, and mlfs's own loop is `loop`).
lme4_arguments <- function(given, control) {
  instead <- c(
    weights = "mlfs() fits records of equal weight; leave weights out",
    subset = "give data = the rows to fit, data[rows, ]",
    na.action = paste("a missing outcome is kept as missing and a missing covariate is an",
                      "error naming its row; leave such rows out of data to drop them"),
    offset = "give offset(x) in the formula")
  for (a in setdiff(given, c("", names(formals(mlfs))))) {
    if (a %in% names(instead))
      stop(a, " = is not implemented: ", instead[[a]], call. = FALSE)
    stop("mlfs() has no argument ", a, call. = FALSE)
  }
  if (!is.null(control) && !inherits(control, "lmerControl"))
    stop("control takes lme4's lmerControl(), which mlfs() accepts and does not use (its own ",
         "loop is loop =)", call. = FALSE)
}

# The fit in this process of the model `m` (formula_model(), or
# profile_model() for a profile), from `start` (NULL: start_values()): the
# fit object of every front end (fit_object()); reml TRUE fits by REML.
fit_model <- function(call, m, start, threads, loop, se, max_passes = 0L, quiet = FALSE,
                      name = "description", reml = FALSE) {
  sizes <- shape_sizes(m$text, name)
  if (is.null(start)) start <- start_values(m, sizes)
  r <- fit_tables(m$text, m$tables$units, m$tables$R, m$tables$C, start, threads = threads,
                  loop = loop, observed = se == "observed", max_passes = max_passes,
                  quiet = quiet, name = name, reml = reml)
  if (r$passes > 1000L) slow_fit_warning(r$passes, r$v2_rank, r$v2)
  # A fit of one frame answers vcov() as lme4's: the fixed effects'
  # covariance at the estimated covariances, formed now, while the library's
  # fit is at hand.
  if (!is.null(m$fixed_map)) {
    fixed <- library_fixed_covariance(r$handle, sizes)
    r["fixed_cov"] <- list(if (!is.character(fixed)) fixed)
    r$why_no_fixed_cov <- if (is.character(fixed)) fixed else ""
  }
  fit_object(call, m, sizes, r, loop, se)
}

# The fit object, class "mlfs", of the model `m` with sizes `sizes` from
# the results `r` of the library's fit (fit_results(): of the data, or read
# from a run folder): the estimates named by the library's labels r$labels,
# the covariances (with fixed_vcov, the fixed effects' at the estimated
# covariances, of a fit of one frame), the units' conditional means and the
# records' residuals in input order, the counts of the loop, reml (TRUE for
# a fit by REML, as r$reml, the library's, says) and r$handle, the library's
# fit.
fit_object <- function(call, m, sizes, r, loop, se) {
  labels <- r$labels
  # The distinct elements, row by row along the upper triangle.
  upper <- function(x) unlist(lapply(seq_len(nrow(x)), function(i) x[i, i:nrow(x)]))
  est <- c(r$alpha, upper(r$v2), upper(r$sgRR), if (sizes[["nYC"]] > 0L) upper(r$sgCC))
  names(est) <- labels$name
  named <- function(V) if (!is.null(V)) { dimnames(V) <- list(labels$name, labels$name); V }
  dimnames(r$v2) <- list(labels$v2_row, labels$v2_row)
  dimnames(r$sgRR) <- rep(list(m$kinds$R$y), 2L)
  if (!is.null(m$kinds$C)) dimnames(r$sgCC) <- rep(list(m$kinds$C$y), 2L)
  structure(list(call = call, model = m, sizes = sizes, coefficients = est,
                 counts = m$counts, nalpha = sizes[["nalpha"]], blocks = labels$block,
                 vcov = list(observed = named(r$observed), robust = named(r$robust),
                             opg = named(r$S2I)),
                 fixed_vcov = if (!is.null(r[["fixed_cov"]]))
                   structure(r[["fixed_cov"]],
                             dimnames = rep(list(labels$name[seq_len(sizes[["nalpha"]])]), 2L)),
                 why_no_fixed_vcov = r[["why_no_fixed_cov"]],
                 se = se, se_failure = r$se_failure, v2 = r$v2, sgRR = r$sgRR,
                 sgCC = if (!is.null(m$kinds$C)) r$sgCC,
                 loglik = r$loglik, rise = r$rise, passes = r$passes, loop = loop,
                 accelerated = r$cycles, newton_iterations = r$newton_iterations,
                 v2_rank = r$v2_rank, projected_gradient = r$projected_gradient,
                 units = list(id = r$id, uhat = r$uhat, Vu = r$Vu),
                 residuals = list(R = r$residuals_R, C = r$residuals_C),
                 handle = r$handle, profile = m$profile, program = r$program, dir = r$dir,
                 reml = identical(r$reml, 1L)),
            class = "mlfs")
}

# The warning of a fit of many passes, with its likely cause: a singular v2
# at the maximum (a boundary fit, where the loop creeps), as the library's
# rank says (known for the Newton finish), else the covariates' scales.
slow_fit_warning <- function(passes, rank, v2) {
  d2 <- nrow(v2)
  # The library's boundary check, for its eigenvalue ratio only (no
  # covariance of the estimates: that of 0).
  nv2 <- d2 * (d2 + 1L) / 2L
  b <- boundary_values(v2, matrix(0, nv2, nv2), 0L)
  if (!is.na(rank) && rank < d2)
    warning("the fit took ", passes, " passes: it ends at a boundary, where v2 has rank ", rank,
            " of ", d2, " (singular) and the loop creeps; a random coefficient without variance, ",
            "or one perfectly correlated with another, is the likely cause: simplify the ",
            "random part",
            call. = FALSE)
  else if (b$max_eigen > 0 && b$ratio_flag)
    warning("the fit took ", passes, " passes: it creeps towards a boundary, where v2 is ",
            "singular (its smallest eigenvalue is ", signif(b$eigen_ratio, 2L), " of its ",
            "largest); a random coefficient without variance, or one perfectly correlated with ",
            "another, is the likely cause: simplify the random part, or fit with ",
            "loop = \"newton\", which reaches such a maximum",
            call. = FALSE)
  else
    warning("the fit took ", passes, " passes: covariates far from 0 or of very different ",
            "scales slow the loop; centring and scaling them often helps", call. = FALSE)
}
