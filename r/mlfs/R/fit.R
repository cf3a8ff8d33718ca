# Fits the model of a profile from three data frames in this process, by
# the library, as mlfs() fits formulas; with `program`, by running the built
# estimator program on files written from them and reading its run folder
# (run_read.R). Without a profile, the shape of the columns, in this
# process (column_fit.R).
mlfs_fit <- function(level2, kind_r, kind_c = NULL, profile = NULL, id = "id", y = "y",
                     w = NULL, z_r = NULL, d_r = NULL, z_c = NULL, d_c = NULL, init = NULL,
                     threads = NULL, se = "observed", loop = c("newton", "squarem", "none"),
                     program = NULL, dir = NULL, quiet = FALSE, accelerate = NULL,
                     REML = FALSE) {
  call <- match.call()
  loop <- check_loop(loop, accelerate, !missing(loop))
  REML <- check_reml(REML, loop)
  if (is.null(profile) && (!is.null(dir) || !(is.null(program) || isFALSE(program))))
    stop("program and dir are for the run of a profile's program: give profile, or leave ",
         "them out to fit the shape of the columns in this process", call. = FALSE)
  if (is.null(profile))
    return(column_fit(call, level2, kind_r, kind_c, id, y, w, z_r, d_r, z_c, d_c, init, threads,
                      se, loop, quiet, REML))
  p <- mlfs_profile(profile)
  check_one_outcome(p)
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
  se <- check_se(se)
  if (!is.logical(quiet) || length(quiet) != 1L || is.na(quiet))
    stop("quiet must be TRUE or FALSE", call. = FALSE)
  m <- profile_model(p, level2, kind_r, kind_c, id, y, w, r, cc)
  if (is.null(program) || isFALSE(program)) {
    if (!is.null(dir))
      stop("dir is the folder of a run of the program; the fit in this process writes no ",
           "files: give program = TRUE (the built program) or its path with dir, or leave dir ",
           "out", call. = FALSE)
    return(fit_model(call, m, start, threads = if (is.null(threads)) 0L else threads,
                     loop = loop, se = se, quiet = quiet, name = p$text_name, reml = REML))
  }
  path <- find_program(if (isTRUE(program)) NULL else program, p)
  dir <- run_folder(dir)
  write_data_file(file.path(dir, p$file_L2), ids2, y2, level2, w)
  write_data_file(file.path(dir, p$file_L1R), idsR, yR, kind_r, c(r$z, r$d))
  write_data_file(file.path(dir, p$file_L1C), idsC, yC, kind_c, c(cc$z, cc$d))
  write_init_file(file.path(dir, p$file_init), start)
  run_program(path, dir, p, run_environment(threads, se, loop, REML), quiet)
  r <- run_results(dir, p, m, shape_sizes(m$text, p$text_name), se, path)
  if (loop != "newton") r$projected_gradient <- NA_real_
  fit_object(call, m, r$sizes, r, loop, se)
}

# A profile's data frames, and the files of its run, hold one outcome per
# unit and per record of each of two kinds; other outcome counts are fitted
# from the columns or from formulas.
check_one_outcome <- function(p) {
  if (p$nY2 == 1L && p$nYR == 1L && p$nYC == 1L) return(invisible())
  stop("profile ", p$name, " has nY2 = ", p$nY2, ", nYR = ", p$nYR, " and nYC = ", p$nYC,
       ": mlfs_fit(profile = ) takes data frames of one outcome per unit and per record of ",
       "each of two kinds, as the files of its program hold. Fit this shape from the ",
       "columns: mlfs_fit() without ",
       "profile (y = list(L2 =, R =, C =) for several outcomes, kind_c = NULL for one kind of ",
       "record) or mlfs()", call. = FALSE)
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

check_se <- function(se) {
  if (identical(se, "robust"))
    stop("se = \"observed\" gives the robust matrix too (vcov(fit, type = \"robust\")); ",
         "se is \"observed\" or \"opg\"", call. = FALSE)
  if (!is.character(se) || length(se) != 1L || !se %in% c("observed", "opg"))
    stop("se must be \"observed\" (the program writes the observed-information and robust ",
         "matrices, MLFS_SE=observed) or \"opg\" (S2I only)", call. = FALSE)
  se
}

# The environment of the run, as arguments of env(1): MLFS_SE as `se` says
# (unset for the program's default, whatever R's environment holds),
# MLFS_ACCEL the loop, MLFS_THREADS when given (else as it is), MLFS_REML=1
# for REML (unset for ML, whatever R's environment holds).
run_environment <- function(threads, se, loop, reml = FALSE) {
  c(if (se != "observed") "-u MLFS_SE", if (!reml) "-u MLFS_REML",  # options first
    if (reml) "MLFS_REML=1",
    if (se == "observed") "MLFS_SE=observed", paste0("MLFS_ACCEL=", loop),
    if (!is.null(threads)) paste0("MLFS_THREADS=", threads))
}

