# The fitting tests run the built programs on the bundled examples: they need
# MLFS_PROGRAM_DIR (the build folder) and MLFS_SOURCE_DIR (the sources, for
# examples/ and tests/profiles/). scripts/r-test.sh sets both.
need_programs <- function() {
  if (!nzchar(Sys.getenv("MLFS_PROGRAM_DIR")) || !nzchar(Sys.getenv("MLFS_SOURCE_DIR")))
    skip(paste("MLFS_PROGRAM_DIR and MLFS_SOURCE_DIR are not set; the fitting tests need",
               "the built programs and the bundled examples (scripts/r-test.sh sets both)"))
}

source_path <- function(...) file.path(Sys.getenv("MLFS_SOURCE_DIR"), ...)

# The bundled pupils example (examples/pupils) as the frames of mlfs().
pupils_data <- function() {
  src <- source_path("examples", "pupils")
  list(R = read.table(file.path(src, "pupilsL1R.dat"), na.strings = ".",
                      col.names = c("school", "score", "ses", "girl")),
       L2 = read.table(file.path(src, "pupilsL2.dat"), col.names = c("school", "size")))
}

example_info <- list(
  sim = list(folder = "sim", program = "mlfs_sim", nW2 = 1, nZR = 1, nDR = 1, nZC = 1, nDC = 1,
             files = c("simL2.dat", "simL1R.dat", "simL1C.dat")),
  L1Cw8Rw1R2A = list(folder = "w", program = "mlfs_w", nW2 = 7, nZR = 1, nDR = 5, nZC = 3,
                     nDC = 8, files = c("L2wA.dat", "L1Rw1.dat", "L1Cw8.dat"))
)

# The three data files of a bundled example as data frames.
read_example <- function(profile) {
  e <- example_info[[profile]]
  dir <- source_path("examples", e$folder)
  cols <- function(prefix, n) if (n > 0) paste0(prefix, seq_len(n)) else character(0)
  read <- function(file, names) mlfs_read(file.path(dir, file), c("id", "y", names))
  list(level2 = read(e$files[1], cols("w", e$nW2)),
       kind_r = read(e$files[2], c(cols("z", e$nZR), cols("d", e$nDR))),
       kind_c = read(e$files[3], c(cols("z", e$nZC), cols("d", e$nDC))))
}

# The program run directly on the example's own files, in a scratch folder,
# with the environment variables `env` ("NAME=value"); its output is kept in
# console.txt there.
direct_run <- function(profile, env = character(0)) {
  e <- example_info[[profile]]
  dir <- tempfile("direct-")
  dir.create(dir)
  file.copy(list.files(source_path("examples", e$folder), full.names = TRUE), dir)
  console <- run_in(dir, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), e$program), env = env)
  writeLines(console, file.path(dir, "console.txt"))
  dir
}

# The ten files of a run, and the two of MLFS_SE=observed.
output_files <- function(profile) {
  c(paste0(profile, c(".out", ".alp", ".sgRR", ".sgCC", ".v2", ".S2I", ".itr")),
    "l2res.out", "l1Rres.out", "l1Cres.out")
}
se_files <- function(profile) paste0(profile, c(".vcov_observed", ".vcov_robust"))

same_bytes <- function(files, dir1, dir2) {
  for (f in files)
    expect_identical(readBin(file.path(dir1, f), "raw", 1e8),
                     readBin(file.path(dir2, f), "raw", 1e8), label = f)
}

# A fit of a bundled example by the built program with mlfs_fit's defaults
# (the Newton finish), the same fitted in this process (`library`), and the
# direct runs of the program on its files with MLFS_ACCEL=newton,
# without and with MLFS_SE=observed, made once.
fits <- new.env()
fit_example <- function(profile) {
  if (is.null(fits[[profile]])) {
    d <- read_example(profile)
    fits[[profile]] <- list(
      fit = mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = profile, quiet = TRUE,
                     program = TRUE),
      library = mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = profile, quiet = TRUE),
      direct = direct_run(profile, "MLFS_ACCEL=newton"),
      direct_observed = direct_run(profile, c("MLFS_ACCEL=newton", "MLFS_SE=observed")))
  }
  fits[[profile]]
}

# A fit of a bundled example by the program's scoring passes (loop =
# "none"), made once.
plain_fits <- new.env()
plain_example <- function(profile) {
  if (is.null(plain_fits[[profile]])) {
    d <- read_example(profile)
    plain_fits[[profile]] <- mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = profile,
                                      program = TRUE,
                                      loop = "none", quiet = TRUE)
  }
  plain_fits[[profile]]
}

# The numbers of a result file, read to the nearest doubles by the library.
numbers_of <- function(path) .Call(mlfs:::mlfs_r_read_numbers, path)

# The numbers of the text `s`, read so.
numbers_of_text <- function(s) {
  path <- tempfile()
  writeLines(s, path)
  numbers_of(path)
}

# The tokens of a file of numbers as the program wrote them, without its
# comment lines (the header of a covariance file).
tokens_of <- function(path) scan(path, what = character(), quiet = TRUE, comment.char = "#")

# system2 runs in the current folder; this runs a program in `dir`, with the
# environment variables `env` ("NAME=value") set for it.
run_in <- function(dir, program, args = character(0), env = character(0)) {
  owd <- setwd(dir)
  on.exit(setwd(owd))
  out <- system2(program, args, stdout = TRUE, stderr = TRUE, env = env)
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop(program, " failed: ", paste(out, collapse = "\n"))
  out
}

# The doubles x printed to as many significant digits as the strings `like`
# have, in the form of `like` (shortest round-trip text, e.g. "-0.0025", "21.6",
# "1e-05"). When x holds the doubles the strings were made from, the result
# is `like` itself.
print_like <- function(x, like) {
  out <- like
  for (i in seq_along(x)) {
    s <- like[i]
    if (is.na(x[i]) || s == "NA") {
      out[i] <- if (is.na(x[i])) "NA" else format(x[i])
      next
    }
    body <- sub("^-", "", sub("e.*$", "", s))
    digits <- sub("^0+", "", gsub(".", "", body, fixed = TRUE))
    n <- max(1L, nchar(sub("0+$", "", digits)))
    e <- strsplit(sprintf("%.*e", n - 1L, x[i]), "e")[[1]]
    mant <- gsub(".", "", sub("^-", "", e[1]), fixed = TRUE)
    # Rebuild the digits of `like` from the mantissa and the exponent.
    out[i] <- rebuild(mant, as.integer(e[2]), x[i] < 0 || identical(1 / x[i], -Inf), s)
  }
  out
}

# The text of a decimal mantissa (digits) with exponent e in the notation of
# `like`: exponent notation when `like` has one, else fixed.
rebuild <- function(mant, e, negative, like) {
  sign <- if (negative) "-" else ""
  if (grepl("e", like)) {
    m <- if (nchar(mant) > 1) paste0(substr(mant, 1, 1), ".", substring(mant, 2)) else mant
    return(sprintf("%s%se%s%02d", sign, m, if (e < 0) "-" else "+", abs(e)))
  }
  if (e < 0) return(paste0(sign, "0.", strrep("0", -e - 1), mant))
  if (nchar(mant) <= e + 1) return(paste0(sign, mant, strrep("0", e + 1 - nchar(mant))))
  paste0(sign, substr(mant, 1, e + 1), ".", substring(mant, e + 2))
}

# A stand-in for a program: a shell script with the lines `body`.
stand_in <- function(body) {
  path <- tempfile("fake-mlfs-")
  writeLines(c("#!/bin/sh", body), path)
  Sys.chmod(path, "755")
  path
}

# What print() shows of x, its lines joined and white space made single.
printed <- function(x) gsub("\\s+", " ", paste(capture.output(print(x)), collapse = " "))

# lme4's fit of `formula` by maximum likelihood, its optimiser run to
# convergence far below its default stop (about 1e-6 of the maximum), so
# that its estimates are as close to the maximum as the estimates here.
lmer_ml <- function(formula, data) {
  lme4::lmer(formula, data = data, REML = FALSE, control = lmer_control())
}

lmer_control <- function() {
  lme4::lmerControl(optimizer = "nloptwrap",
                    optCtrl = list(ftol_abs = 1e-14, ftol_rel = 1e-15, xtol_abs = 1e-12,
                                   xtol_rel = 1e-12, maxeval = 10000))
}

# mlmRev's Exam (skipped without mlmRev).
exam <- function() {
  skip_if_not_installed("mlmRev")
  e <- new.env()
  utils::data("Exam", package = "mlmRev", envir = e)
  e$Exam
}
