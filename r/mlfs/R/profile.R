# A model profile: the dimensions, file names and program of one build of the
# estimator, and the name of every parameter (the library's labels, those of
# mlfs_summary).
# The library reads every description (its C interface, mlfs_shape_read and
# mlfs_shape_from_text), with its rules and its messages ("<file>:<line>:
# <what>"); this file only arranges what it gives.

# The descriptions of the shipped profiles, as profiles/*.profile give them.
shipped_profiles <- list(
  sim = c("name = sim", "nW2 = 1", "nZR = 1", "nDR = 1", "nZC = 1", "nDC = 1",
          "xbetaR_layout = full"),
  L1Cw8Rw1R2A = c("name = L1Cw8Rw1R2A", "nW2 = 7", "nZR = 1", "nDR = 5", "nZC = 3", "nDC = 8",
                  "xbetaR_layout = first_five_and_constant", "file_L2 = L2wA.dat",
                  "file_L1R = L1Rw1.dat", "file_L1C = L1Cw8.dat")
)

# The profile named by `profile`: a shipped profile's name or the path of a
# profile description file.
mlfs_profile <- function(profile) {
  if (!is.character(profile) || length(profile) != 1L || is.na(profile) || profile == "")
    stop("profile must be one string: \"sim\", \"L1Cw8Rw1R2A\" or the path of a ",
         "profile description file", call. = FALSE)
  # The text of the description, which the library's fit reads again, and
  # the name of its file in the library's messages.
  if (profile %in% names(shipped_profiles)) {
    p <- profile_of(read_description(paste0(profile, ".profile"),
                                     paste(shipped_profiles[[profile]], collapse = "\n")))
    p$text <- shipped_profiles[[profile]]
    p$text_name <- paste0(profile, ".profile")
    return(p)
  }
  if (file.exists(profile) && !dir.exists(profile)) {
    p <- profile_of(read_description(profile))
    p$description <- normalizePath(profile)
    p$text <- readLines(profile, warn = FALSE)
    p$text_name <- profile
    return(p)
  }
  stop("unknown profile \"", profile, "\": give \"sim\", \"L1Cw8Rw1R2A\" or the path of ",
       "a profile description file (no such file)", call. = FALSE)
}

# What the library reads from the description file `path`, or from `text`
# with `path` naming it in messages (mlfs_r_description, src/mlfs_r.cpp). A
# fault of the description is an R error with the library's message.
read_description <- function(path, text = NULL) {
  tryCatch(.Call(mlfs_r_description, path, text),
           error = function(e) stop(conditionMessage(e), call. = FALSE))
}

# The profile of what the library read: its counts and sizes, the level-2
# designs (for each coefficient, and each level-2 outcome, the elements of
# X2 = (1, w1, ...) its mean takes: 0 the constant, c the covariate wc), the
# file names of a run, the program and the labels.
profile_of <- function(d) {
  s <- d$sizes
  p <- list(name = d$name)
  # Every size the library names (mlfs_size_name), under its name.
  for (k in names(s)) p[[k]] <- s[[k]]
  p$xbetaR <- d$designs$R
  p$xbetaC <- d$designs$C
  p$xbetaY <- d$designs$Y2
  p$file_L2 <- d$files$L2
  p$file_L1R <- d$files$L1R
  p$file_L1C <- d$files$L1C
  # The shipped profiles keep the names of their programs.
  p$program <- switch(p$name, sim = "mlfs_sim", L1Cw8Rw1R2A = "mlfs_w", paste0("mlfs_", p$name))
  ext <- c(init = "init", out = "out", alp = "alp", sgRR = "sgRR", sgCC = "sgCC",
           v2 = "v2", S2I = "S2I", itr = "itr", vcov_observed = "vcov_observed",
           vcov_robust = "vcov_robust")
  for (k in names(ext)) p[[paste0("file_", k)]] <- paste0(p$name, ".", ext[[k]])
  # The generic labels of the library (mlfs_shape_label, ...), those of
  # mlfs_summary.
  p$labels <- d$labels$name
  p$blocks <- d$labels$block
  p$v2_rows <- d$labels$v2_row
  p
}
