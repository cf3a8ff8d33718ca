# The result files of a run must belong together: the covariance files carry
# the hash of the final values they were computed at, and the unit result
# files hold a line per unit or observed record the report counts. Each case
# doctors a copy of a finished run, which a stand-in program then leaves in
# the folder of mlfs_fit.

# A copy of the result files of the default fit of sim, changed by `change`
# (a function of the folder), and the fit of a stand-in program that puts
# them into the folder of the run.
fit_doctored <- function(change) {
  ref <- fit_example("sim")$fit
  copy <- tempfile("doctored-")
  dir.create(copy)
  files <- c(output_files("sim"), se_files("sim"))
  file.copy(file.path(ref$dir, files), copy)
  change(copy)
  program <- stand_in(paste0("cp ", shQuote(copy), "/* ."))
  d <- read_example("sim")
  mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program, quiet = TRUE)
}

bytes_of <- function(path) readBin(path, "raw", file.size(path))
# A change of a copy: the lines of `file` become f(lines).
edit <- function(file, f) function(dir) {
  path <- file.path(dir, file)
  writeLines(f(readLines(path)), path)
}

test_that("covariance files are read only with the estimates they were written for", {
  need_programs()
  ref <- fit_example("sim")$fit
  # The files as the run left them: the same fit.
  same <- fit_doctored(function(dir) NULL)
  expect_identical(same$vcov, ref$vcov)
  expect_identical(coef(same), coef(ref))

  belong <- "does not belong to the estimates of this run"
  cases <- list(
    list("no hash line", edit("sim.vcov_observed", function(x) x[-1]), "sim.vcov_observed",
         paste("its first line is not \"# estimates fnv1a32 <hash of sim.alp, sim.sgRR,",
               "sim.sgCC and sim.v2>\"")),
    list("another hash", edit("sim.vcov_robust", function(x) {
           x[1] <- "# estimates fnv1a32 0123abcd"
           x
         }), "sim.vcov_robust", "written for estimates with the hash 0123abcd, but"),
    list("a hash line in capitals", edit("sim.vcov_observed", function(x) {
           x[1] <- toupper(x[1])
           x
         }), "sim.vcov_observed", "its first line is not"),
    # Final values of another run: the first element of alpha differs.
    list("other estimates", edit("sim.alp", function(x) {
           x[1] <- sprintf("%15.10f ", as.numeric(x[1]) + 1e-10)
           x
         }), "sim.vcov_observed", "(it comes from another run)"))
  for (case in cases) {
    err <- tryCatch(fit_doctored(case[[2]]), error = conditionMessage)
    expect_match(err, paste0("/", case[[3]], " ", belong), fixed = TRUE, label = case[[1]])
    expect_match(err, case[[4]], fixed = TRUE, label = case[[1]])
  }
})

test_that("unit result files that are missing, cut or of another run are errors naming them", {
  need_programs()
  ref <- fit_example("sim")$fit
  n <- ref$counts
  unfinished <- "the run did not finish writing it"
  cut_bytes <- function(file, k) function(dir) {
    path <- file.path(dir, file)
    b <- bytes_of(path)
    writeBin(b[seq_len(length(b) - k)], path)
  }
  cases <- list(
    list("missing", function(dir) unlink(file.path(dir, "l1Rres.out")),
         paste0("/l1Rres.out is missing: ", unfinished)),
    list("cut inside the last line", cut_bytes("l2res.out", 20),
         paste0("/l2res.out is cut (its last line has no line end): ", unfinished)),
    list("cut after the last number of a line", cut_bytes("l1Cres.out", 1),
         paste0("/l1Cres.out is cut (its last line has no line end): ", unfinished)),
    list("a line short", edit("l1Cres.out", function(x) x[-1]),
         sprintf("/l1Cres.out holds %d lines, but sim.out reports %d observed kind-C records",
                 n[["n1Cval"]] - 1L, n[["n1Cval"]])),
    list("a line too many", edit("l2res.out", function(x) c(x, x[1])),
         sprintf("/l2res.out holds %d lines, but sim.out reports %d level-2 units",
                 n[["J"]] + 1L, n[["J"]])),
    list("a number missing in a line", edit("l1Rres.out", function(x) {
           x[7] <- sub(" +[^ ]+ *$", "", x[7])
           x
         }), "/l1Rres.out line 7 holds 2 numbers, not 3"),
    list("an empty file", function(dir) writeBin(raw(0), file.path(dir, "l2res.out")),
         sprintf("/l2res.out holds 0 lines, but sim.out reports %d level-2 units", n[["J"]])))
  for (case in cases) {
    err <- tryCatch(fit_doctored(case[[2]]), error = conditionMessage)
    expect_match(err, case[[3]], fixed = TRUE, label = case[[1]])
  }
})
