# A run folder of the program read into the fit class: the results of the
# run (files.R reads its files) in the form of the library's fit, for
# fit_object().

# The results of the finished run in `dir` of profile `p` on the model `m`
# (whose tables are the data the run read), as the library reads the run
# folder (fit_results() of its fit), with se as it ran; `program` the
# program's path (NA when not known). The units' results and the records'
# residuals are put in the order of the model's tables.
run_results <- function(dir, p, m, sizes, se, program) {
  console_file <- file.path(dir, "console.txt")
  console <- if (file.exists(console_file))
    paste(readLines(console_file, warn = FALSE), collapse = "\n")
  handle <- .Call(mlfs_r_fit_read, p$text_name, paste(p$text, collapse = "\n"), dir, console)
  r <- fit_results(handle, sizes, se == "observed")
  if (se == "observed" && nzchar(r$se_failure)) warning(r$se_failure, call. = FALSE)
  ids2 <- m$tables$units$id
  r$uhat <- r$uhat[match(ids2, r$id), , drop = FALSE]
  r$id <- ids2
  records <- function(k, file) record_residuals(.Call(mlfs_r_fit_records, handle, k),
                                                m$tables[[k]], file.path(dir, file))
  r$residuals_R <- records("R", "l1Rres.out")
  r$residuals_C <- records("C", "l1Cres.out")
  # A run of the caller's frames is named as their fit in this process is:
  # in their columns' names, which the library's fit of the tables, before
  # any pass, gives.
  if (!is.na(program))
    r$labels <- .Call(mlfs_r_fit_labels,
                      new_fit(m$text, m$tables$units, m$tables$R, m$tables$C,
                              initial_values(NULL, p), sizes,
                              list(threads = 1L, accelerate = 0L, max_passes = 0L,
                                   observed = 0L), p$text_name))
  r$program <- program
  r$dir <- dir
  r
}

# The residuals of a run's records (`res`: for records with an observed
# outcome their ID, outcome and residual, unit by unit, as the library
# read them) as a fit of data gives them: a row per record of the table `t`
# in input order, NA at a missing outcome and at a record the file does not
# hold. A line of the file is the record of its ID and outcome (as the
# program prints it, to ten decimals); of records alike, the k-th line takes
# the k-th record.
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
  out[at] <- res$residuals
  matrix(out, ncol = 1L)
}

# The loop of a run read without it being known: the scoring passes when
# the library found no SQUAREM cycles (the Newton line of the report, the
# SQUAREM line of console.txt), the Newton finish when its line gave a
# Newton iteration or a projected gradient, else the SQUAREM cycles.
run_loop <- function(r) {
  if (is.null(r$cycles)) "none"
  else if (r$newton_iterations > 0L || r$projected_gradient != 0) "newton"
  else "squarem"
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
  r <- run_results(dir, p, m, shape_sizes(m$text, p$text_name), se, NA)
  loop <- run_loop(r)
  if (loop != "newton") r$projected_gradient <- NA_real_
  fit_object(call, m, r$sizes, r, loop, se)
}

# Reads a data file in the layout of the programs: white-space separated
# tokens, `length(col.names)` per record whatever the line breaks; a token
# that is not a number is NA. The library reads the numbers, as the
# programs read them (to the nearest double).
read_data_file <- function(file, col.names) {
  if (!is.character(col.names) || length(col.names) < 2L || anyNA(col.names))
    stop("col.names must name the columns of a record (at least the ID and the outcome)",
         call. = FALSE)
  x <- .Call(mlfs_r_read_numbers, path.expand(file))
  n <- length(col.names)
  if (length(x) %% n != 0L)
    stop(file, ": ", length(x), " tokens, not a multiple of the ", n,
         " of a record: the file ends inside a record", call. = FALSE)
  out <- as.data.frame(matrix(x, ncol = n, byrow = TRUE))
  names(out) <- col.names
  out
}
