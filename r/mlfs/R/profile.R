# A model profile: the dimensions, file names and program of one build of the
# estimator, and the name of every parameter (the labels of mlfs_summary).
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
  p$outcome_R <- outcome_name("R", seq_len(p$nYR) - 1L, p$nYR)
  p$outcome_C <- outcome_name("C", seq_len(p$nYC) - 1L, p$nYC)
  p$outcome_Y2 <- outcome_name("Y2", seq_len(p$nY2) - 1L, p$nY2)
  p$v2_rows <- c(coefficient_names("R", p$nYR, p$nZR), coefficient_names("C", p$nYC, p$nZC),
                 p$outcome_Y2)
  p$labels <- parameter_labels(p)
  p$blocks <- parameter_blocks(c(p$nYR * p$nDR, p$nYC * p$nDC),
                               lengths(list(unlist(p$xbetaR), unlist(p$xbetaC), unlist(p$xbetaY))),
                               p)
  p
}

# "R intercept" for coefficient 0 of a kind, "R slope z<r>" for coefficient r.
coefficient_name <- function(kind, r) {
  ifelse(r == 0L, paste(kind, "intercept"), paste0(kind, " slope z", r))
}

# The name of outcome o (from 0) of the nY outcomes of a kind or of a unit:
# `kind` alone for one outcome ("R", "Y2"), else with its number ("R2";
# "Y2_2" for the level-2 outcomes, whose name ends in a digit).
outcome_name <- function(kind, o, nY) {
  if (nY == 1L) return(rep(kind, length(o)))
  if (!length(o)) return(character(0))
  paste0(kind, if (grepl("[0-9]$", kind)) "_", o + 1L)
}

# The names of the nY (1 + nZ) unit coefficients of a kind, outcome-major.
coefficient_names <- function(kind, nY, nZ) {
  unlist(lapply(outcome_name(kind, seq_len(nY) - 1L, nY),
                function(o) coefficient_name(o, 0:nZ)))
}

# "1" for the intercept column of the level-2 design, "w<c>" for covariate c.
level2_term <- function(c) ifelse(c == 0L, "1", paste0("w", c))

# The names of the npar parameters in the order of S2I: alpha (kind-R fixed,
# kind-C fixed, each outcome's in turn; the level-2 design of the kind-R
# coefficients, of the kind-C coefficients and of the level-2 outcomes), the
# distinct elements of v2, then of sgRR and of sgCC, each row by row along
# its upper triangle. The names of mlfs_summary.
parameter_labels <- function(p) {
  fixed <- function(outcomes, nD) {
    if (nD == 0L) return(character(0))
    as.character(unlist(lapply(outcomes, function(o) paste0(o, " fixed d", seq_len(nD)))))
  }
  means <- function(rows, design)
    unlist(lapply(seq_along(design), function(r) paste(rows[r], "~", level2_term(design[[r]]))))
  triangle <- function(rows, var, cov) {
    out <- character(0)
    for (i in seq_along(rows))
      for (j in i:length(rows))
        out <- c(out, if (i == j) var(rows[i]) else cov(rows[i], rows[j]))
    out
  }
  nR <- p$qR
  v2 <- triangle(p$v2_rows, function(a) paste0("var(", a, ")"),
                 function(a, b) paste0("cov(", a, ", ", b, ")"))
  level1 <- function(outcomes)
    triangle(outcomes, function(a) paste0("var(", a, " level-1 error)"),
             function(a, b) paste0("cov(", a, ", ", b, " level-1 errors)"))
  c(fixed(p$outcome_R, p$nDR), fixed(p$outcome_C, p$nDC),
    means(p$v2_rows[seq_len(nR)], p$xbetaR), means(p$v2_rows[nR + seq_len(p$qC)], p$xbetaC),
    means(p$outcome_Y2, p$xbetaY), v2, level1(p$outcome_R), level1(p$outcome_C))
}
