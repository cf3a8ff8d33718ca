# Finding the estimator program and running it in the folder of a run.

# The test profiles of the sources, built with the tests into build/tests/profiles.
test_profile_names <- c("test_mixed", "test_now2", "test_ri", "test_design")

# Names cmake keeps for the project's own programs and libraries, and "w", the
# tag of the shipped L1Cw8Rw1R2A.
reserved_profile_names <- "^(summary|matrix|core_.*|simulate_.*|summary_.*|test_.*|bench_.*|w)$"

# How to build the program of profile `p` and point the package at it. A
# profile of its own, given by its description file, is built with that file
# in MLFS_PROFILES; the shipped profiles (also when a description file gives
# them) and the test profiles are built without, and cmake refuses a
# description whose name is taken.
build_hint <- function(p) {
  configure <- "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release"
  folder <- "build"
  shipped <- if (p$name %in% names(shipped_profiles)) mlfs_profile(p$name)
  keys <- c("nW2", "nZR", "nDR", "nZC", "nDC", "nY2", "nYR", "nYC", "xbetaR", "xbetaC", "xbetaY",
            "file_L2", "file_L1R", "file_L1C")
  taken <- if (!is.null(shipped) && !identical(p[keys], shipped[keys]))
    "the name of a shipped profile with other dimensions or files"
  else if (is.null(shipped) && !p$name %in% test_profile_names &&
           grepl(reserved_profile_names, p$name))
    "a name taken by the programs and libraries of mlfs"
  if (!is.null(taken))
    return(paste0("The profile description ", p$description, " names its profile \"", p$name,
                  "\", ", taken, "; give it another name, then build its program with\n",
                  "  ", configure, " -DMLFS_PROFILES=<its description file> && ",
                  "cmake --build build --target mlfs_<its new name>"))
  if (p$name %in% test_profile_names) {
    configure <- paste(configure, "-DMLFS_BUILD_TESTS=ON")
    folder <- "build/tests/profiles"
  } else if (is.null(shipped)) {
    path <- p$description
    if (!grepl("^[A-Za-z0-9_./+-]+$", path)) path <- shQuote(path)
    configure <- paste0(configure, " -DMLFS_PROFILES=", path)
  }
  paste0("Build it from the mlfs sources with\n",
         "  ", configure, " && cmake --build build --target ", p$program, "\n",
         if (!is.null(shipped)) "(scripts/run-example.sh does the same), ",
         "then point the package at the build folder:\n",
         "  options(mlfs.program_dir = \"/path/to/mlfs/", folder, "\")  or the environment ",
         "variable\n",
         "  MLFS_PROGRAM_DIR=/path/to/mlfs/", folder, ", or mlfs_fit(..., program = \"/path/to/",
         p$program, "\")")
}

# The program: `program`, else the option mlfs.program_dir, else the
# environment variable MLFS_PROGRAM_DIR, else PATH. The first of these that is
# set is the one looked in.
find_program <- function(program, p) {
  usable <- function(path) file.exists(path) && !dir.exists(path) && file.access(path, 1L) == 0L
  if (!is.null(program)) {
    if (!is.character(program) || length(program) != 1L || is.na(program))
      stop("program must be the path of the program ", p$program, call. = FALSE)
    if (!usable(program))
      stop("program \"", program, "\" is not an executable file.\n", build_hint(p),
           call. = FALSE)
    return(normalizePath(program))
  }
  where <- NULL
  dir <- getOption("mlfs.program_dir")
  if (!is.null(dir)) {
    where <- "the folder of the option mlfs.program_dir"
  } else if (nzchar(Sys.getenv("MLFS_PROGRAM_DIR"))) {
    dir <- Sys.getenv("MLFS_PROGRAM_DIR")
    where <- "the folder of the environment variable MLFS_PROGRAM_DIR"
  }
  if (!is.null(dir)) {
    path <- file.path(dir, p$program)
    if (!usable(path))
      stop(p$program, " not found in ", where, " (", dir, ").\n", build_hint(p), call. = FALSE)
    return(normalizePath(path))
  }
  path <- Sys.which(p$program)[[1L]]
  if (!nzchar(path))
    stop(p$program, " not found: neither the option mlfs.program_dir nor the environment ",
         "variable MLFS_PROGRAM_DIR is set, and it is not on the PATH.\n", build_hint(p),
         call. = FALSE)
  normalizePath(path)
}

check_threads <- function(threads) {
  if (is.null(threads)) return(NULL)
  if (!is.numeric(threads) || length(threads) != 1L || !is.finite(threads) ||
      threads != round(threads) || threads < 1 || threads > 1024)
    stop("threads must be a whole number from 1 to 1024, the range of MLFS_THREADS (or NULL)",
         call. = FALSE)
  as.integer(threads)
}

# Runs the program in `dir` under env(1) with the arguments `env` (settings
# and removals of environment variables), its standard output going to
# console.txt there and, line by line, to the progress display. Returns
# nothing; a program that stops with a failure becomes an R error with its
# message.
run_program <- function(path, dir, p, env, quiet) {
  console <- file.path(dir, "console.txt")
  errors <- file.path(dir, "stderr.txt")
  # The program's standard output is a pipe here; stdbuf makes it line
  # buffered so that each pass shows as it ends.
  stdbuf <- Sys.which("stdbuf")[[1L]]
  prefix <- if (nzchar(stdbuf)) paste(shQuote(stdbuf), "-oL ") else ""
  command <- paste0("cd ", shQuote(dir), " && env ", paste0(env, " ", collapse = ""), prefix,
                    shQuote(path), " 2> ", shQuote(errors))
  out <- file(console, "w")
  on.exit(close(out), add = TRUE)
  con <- pipe(command, "r")
  running <- TRUE
  # On an interrupt the pipe is closed, which ends the program at its next
  # line of output.
  on.exit(if (running) close(con), add = TRUE)
  progress <- progress_reader(quiet)
  message_lines <- character(0)
  repeat {
    line <- readLines(con, n = 1L, warn = FALSE)
    if (length(line) == 0L) break
    writeLines(line, out)
    if (!progress(line)) message_lines <- c(message_lines, line)
  }
  status <- close(con)
  running <- FALSE
  status <- if (is.null(status)) 0L else status
  if (status != 0L) {
    err <- if (file.exists(errors)) readLines(errors, warn = FALSE) else character(0)
    text <- trimws(c(message_lines, err))
    text <- text[nzchar(text)]
    why <- if (status >= 256L) paste("exit status", status %/% 256L) else
      if (status == 127L) "exit status 127 (the shell could not run it)" else
      paste("exit status", status)
    stop(p$program, " stopped (", why, ") in ", dir, ":\n",
         if (length(text)) paste(text, collapse = "\n") else "(no message; see console.txt)",
         call. = FALSE)
  }
  invisible(NULL)
}

# A reader of the program's standard output: shows one line per finished pass
# and says whether a line belongs to the pass log (TRUE) or is a message of
# the program (FALSE). The log of a pass is a header "Iter. # k", a rule, the
# line "newlogl: ..." and the current values, labelled and in rows of
# numbers; the run ends with a header "Iter. #k: NR=...". The accelerated
# loop adds a line per cycle ("SQUAREM cycle 3: alpha ..., step taken") and
# one after the report ("MLFS_ACCEL=squarem: N passes, ..."), both of the log;
# the Newton finish its phase lines ("Newton iteration 2 (Cholesky scale):
# rise ...", "Newton phase on ...: ...", "Newton finish: ...") and
# after the report "MLFS_ACCEL=newton: ..." and "v2 has rank ...". Its
# Newton iterations print the block of a pass too, and the pass at the
# maximum may repeat the last one's number: each number is shown once.
progress_reader <- function(quiet) {
  pass <- NA_integer_
  shown <- 0L
  final <- FALSE
  number_row <- "^\\s*(-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?\\s*)+$"
  log_line <- paste0("^(SQUAREM cycle [0-9]+|Newton [a-z][^:]*|MLFS_ACCEL=(squarem|newton)): |",
                     "^v2 has rank [0-9]+ of [0-9]+ at the maximum$")
  function(line) {
    if (grepl("^Iter\\. # ?[0-9]+", line)) {
      pass <<- as.integer(sub("^Iter\\. # ?([0-9]+).*$", "\\1", line))
      final <<- grepl("^Iter\\. #[0-9]+:", line)
      return(TRUE)
    }
    if (startsWith(line, "newlogl: ")) {
      if (!quiet && !is.na(pass) && pass >= 1L && pass > shown) {
        shown <<- pass
        parts <- strsplit(line, ", ", fixed = TRUE)[[1L]]
        ll <- sub("^newlogl: *", "", parts[1L])
        rise <- sub("^newlogl-logl: *", "", parts[3L])
        message(sprintf("pass %3d  log-likelihood %s%s", pass, ll,
                        if (pass >= 2L) paste0("  rise ", rise) else ""),
                if (final) "  (converged)" else "")
      }
      return(TRUE)
    }
    if (grepl(log_line, line)) return(TRUE)
    trimmed <- trimws(line)
    trimmed == "" || grepl("^=+$", trimmed) || trimmed %in% c("alpha", "sgRR", "sgCC", "v2") ||
      grepl(number_row, line)
  }
}
