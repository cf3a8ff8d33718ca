# A run folder of the program read into the fit class: the results of the
# run (files.R reads its files) in the form of the library's fit, for
# fit_object().

# The results of the finished run in `dir` of profile `p` on the model `m`
# (whose tables are the data the run read), with `se` and `loop` as it ran;
# `program` the program's path (NA when not known).
run_results <- function(dir, p, m, se, loop, program) {
  run <- read_run(dir, p)
  console_file <- file.path(dir, "console.txt")
  console <- if (file.exists(console_file)) readLines(console_file, warn = FALSE) else character(0)
  cov <- read_covariances(dir, p, se, console, unname(run$S2I), run$estimates_hash)
  if (!is.null(cov$missing)) warning(cov$missing, call. = FALSE)
  counts <- loop_counts(console, loop, p$d2)
  ids2 <- m$tables$units$id
  l2 <- run$units$l2
  one <- function(x) matrix(x, 1L, 1L)
  list(alpha = run$alpha, v2 = unname(run$v2), sgRR = one(run$sgRR), sgCC = one(run$sgCC),
       S2I = unname(run$S2I), observed = unname(cov$matrices$observed),
       robust = unname(cov$matrices$robust),
       se_failure = if (is.null(cov$missing)) "" else cov$missing,
       loglik = run$report$loglik, rise = run$report$rise, passes = run$passes,
       newton_iterations = counts$newton_iterations, v2_rank = counts$v2_rank,
       projected_gradient = counts$projected_gradient, cycles = counts$cycles, id = ids2,
       uhat = unname(as.matrix(l2[match(ids2, l2$id), -1L, drop = FALSE])), Vu = NULL,
       residuals_R = record_residuals(run$units$R, m$tables$R, file.path(dir, "l1Rres.out")),
       residuals_C = record_residuals(run$units$C, m$tables$C, file.path(dir, "l1Cres.out")),
       handle = NULL, program = program, dir = dir)
}

# The residuals of a run's file (`res`: for records with an observed
# outcome their ID, outcome and residual, unit by unit) as the library
# gives them: a row per record of the table `t` in input order, NA at a
# missing outcome and at a record the file does not hold. A line of the
# file is the record of its ID and outcome (as the program prints it, to
# ten decimals); of records alike, the k-th line takes the k-th record.
record_residuals <- function(res, t, path) {
  key <- function(id, y) {
    k <- paste(sprintf("%.0f", id), sprintf("%.10f", y))
    paste(k, stats::ave(seq_along(k), k, FUN = seq_along))
  }
  out <- rep(NA_real_, t$n)
  seen <- which(!is.na(t$y))
  at <- seen[match(key(res$id, res$y), key(t$id[seen], t$y[seen]))]
  if (anyNA(at))
    stop(path, " line ", which(is.na(at))[1L], " is not a record of the data: it comes from ",
         "another run", call. = FALSE)
  out[at] <- res$residual
  matrix(out, ncol = 1L)
}

# The loop a run ran by the program's lines after the report ("none"
# without them, or without console.txt).
run_loop <- function(dir) {
  console_file <- file.path(dir, "console.txt")
  if (!file.exists(console_file)) return("none")
  console <- readLines(console_file, warn = FALSE)
  if (any(startsWith(console, "MLFS_ACCEL=newton: "))) "newton"
  else if (any(startsWith(console, "MLFS_ACCEL=squarem: "))) "squarem"
  else "none"
}

# mlfs_read(): a data file of the programs as a data frame, or a run folder
# (with its profile) as a fit.
mlfs_read <- function(path, col.names = NULL, profile = NULL) {
  if (!is.character(path) || length(path) != 1L || is.na(path))
    stop("path must be the path of a data file or of a run folder", call. = FALSE)
  if (dir.exists(path)) {
    if (is.null(profile))
      stop("path \"", path, "\" is a run folder: give its profile (profile = \"sim\", ",
           "\"L1Cw8Rw1R2A\" or the path of its description file)", call. = FALSE)
    if (!is.null(col.names))
      stop("col.names names the columns of a data file; a run folder's data files take the ",
           "columns of its profile: leave col.names out", call. = FALSE)
    return(read_run_folder(match.call(), normalizePath(path), mlfs_profile(profile)))
  }
  if (!is.null(profile))
    stop("profile is for a run folder; \"", path, "\" is not a folder", call. = FALSE)
  read_data_file(path, col.names)
}

# The fit of the run in `dir` of profile `p`: its data files, read as the
# programs read them (columns id, y, w1..., z1..., d1...), are the model's.
read_run_folder <- function(call, dir, p) {
  check_one_outcome(p)
  cols <- function(prefix, n) if (n > 0L) paste0(prefix, seq_len(n)) else character(0)
  r <- list(z = cols("z", p$nZR), d = cols("d", p$nDR))
  cc <- list(z = cols("z", p$nZC), d = cols("d", p$nDC))
  w <- cols("w", p$nW2)
  data <- function(file, names) {
    f <- file.path(dir, file)
    if (!file.exists(f)) stop(f, " is missing: the run folder holds no data file of profile ",
                              p$name, call. = FALSE)
    read_data_file(f, c("id", "y", names))
  }
  m <- profile_model(p, data(p$file_L2, w), data(p$file_L1R, c(r$z, r$d)),
                     data(p$file_L1C, c(cc$z, cc$d)), "id", "y", w, r, cc)
  se <- if (file.exists(file.path(dir, p$file_vcov_observed))) "observed" else "opg"
  loop <- run_loop(dir)
  fit_object(call, m, shape_sizes(m$text, p$text_name), run_results(dir, p, m, se, loop, NA),
             loop, se)
}
