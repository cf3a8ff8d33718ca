# Fits the model of a profile from three data frames by running the built
# estimator program on files written from them.
mlfs_fit <- function(level2, kind_r, kind_c, profile = "L1Cw8Rw1R2A", id = "id", y = "y",
                     w = NULL, z_r = NULL, d_r = NULL, z_c = NULL, d_c = NULL, init = NULL,
                     threads = NULL, program = NULL, dir = NULL, quiet = FALSE) {
  call <- match.call()
  p <- mlfs_profile(profile)
  for (arg in c("id", "y")) {
    v <- get(arg)
    if (!is.character(v) || length(v) != 1L || is.na(v))
      stop(arg, " must be one column name", call. = FALSE)
  }
  if (id == y) stop("id and y name the same column \"", id, "\"", call. = FALSE)
  check_frame(level2, "level2")
  check_frame(kind_r, "kind_r")
  check_frame(kind_c, "kind_c")
  check_names(level2, "level2", c(id, y), "id, y")
  check_names(kind_r, "kind_r", c(id, y), "id, y")
  check_names(kind_c, "kind_c", c(id, y), "id, y")

  w <- select_level2(level2, w, p$nW2, id, y, p$name)
  r <- select_level1(kind_r, "kind_r", z_r, d_r, p$nZR, p$nDR, id, y, "z_r", "d_r", p$name)
  cc <- select_level1(kind_c, "kind_c", z_c, d_c, p$nZC, p$nDC, id, y, "z_c", "d_c", p$name)

  ids2 <- check_ids(level2, "level2", id)
  idsR <- check_ids(kind_r, "kind_r", id)
  idsC <- check_ids(kind_c, "kind_c", id)
  y2 <- check_outcome(level2, "level2", y)
  yR <- check_outcome(kind_r, "kind_r", y)
  yC <- check_outcome(kind_c, "kind_c", y)
  check_covariates(level2, "level2", w)
  check_covariates(kind_r, "kind_r", c(r$z, r$d))
  check_covariates(kind_c, "kind_c", c(cc$z, cc$d))
  check_unique_ids(ids2, id)
  check_level1_ids(idsR, ids2, "kind_r", id)
  check_level1_ids(idsC, ids2, "kind_c", id)
  start <- initial_values(init, p)
  threads <- check_threads(threads)
  if (!is.logical(quiet) || length(quiet) != 1L || is.na(quiet))
    stop("quiet must be TRUE or FALSE", call. = FALSE)
  path <- find_program(program, p)

  dir <- run_folder(dir)
  write_data_file(file.path(dir, p$file_L2), ids2, y2, level2, w)
  write_data_file(file.path(dir, p$file_L1R), idsR, yR, kind_r, c(r$z, r$d))
  write_data_file(file.path(dir, p$file_L1C), idsC, yC, kind_c, c(cc$z, cc$d))
  write_init_file(file.path(dir, p$file_init), start)
  run_program(path, dir, p, threads, quiet)

  run <- read_run(dir, p)
  estimates <- c(run$alpha, run$v2[v2_positions(p$d2)], run$sgRR, run$sgCC)
  names(estimates) <- p$labels
  re <- read_l2res(dir, p)
  re <- re[match(ids2, re$id), , drop = FALSE]
  rownames(re) <- NULL

  structure(list(
    call = call, profile = p, program = path, dir = dir,
    coefficients = estimates, vcov = run$S2I, v2 = run$v2,
    passes = run$passes, loglik = run$report$loglik, loglik_rise = run$report$rise,
    counts = run$report$counts, ranef = re,
    residuals = list(R = read_l1res(dir, "l1Rres.out"), C = read_l1res(dir, "l1Cres.out")),
    covariates = list(w = w, z_r = r$z, d_r = r$d, z_c = cc$z, d_c = cc$d)
  ), class = "mlfs")
}

# The distinct elements of a d x d matrix in the order of S2I, row by row
# along the upper triangle, as positions in the matrix.
v2_positions <- function(d) {
  unlist(lapply(seq_len(d), function(i) (i:d - 1L) * d + i))
}

# A fresh folder for the run: `dir` (created, or an existing empty folder) or
# a new temporary one.
run_folder <- function(dir) {
  if (is.null(dir)) {
    dir <- tempfile("mlfs-run-")
  } else if (!is.character(dir) || length(dir) != 1L || is.na(dir) || dir == "") {
    stop("dir must be the path of a folder", call. = FALSE)
  } else if (dir.exists(dir)) {
    if (length(list.files(dir, all.files = TRUE, no.. = TRUE)))
      stop("dir \"", dir, "\" is not empty; give a new or an empty folder", call. = FALSE)
    return(normalizePath(dir))
  } else if (file.exists(dir)) {
    stop("dir \"", dir, "\" is a file, not a folder", call. = FALSE)
  }
  if (!dir.create(dir, recursive = TRUE, showWarnings = FALSE))
    stop("cannot create the folder \"", dir, "\"", call. = FALSE)
  normalizePath(dir)
}
