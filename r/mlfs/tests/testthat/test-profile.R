# Profiles: the shipped ones and description files, their dimensions and the
# names of their parameters.

describe <- function(lines) {
  path <- tempfile(fileext = ".profile")
  writeLines(lines, path)
  path
}

test_that("the shipped profiles have the dimensions of their programs", {
  sim <- mlfs:::mlfs_profile("sim")
  w <- mlfs:::mlfs_profile("L1Cw8Rw1R2A")
  expect_identical(c(sim$d2, sim$nalpha, sim$npar), c(5L, 12L, 29L))
  expect_identical(c(w$d2, w$nalpha, w$npar), c(7L, 59L, 89L))
  expect_identical(c(sim$program, w$program), c("mlfs_sim", "mlfs_w"))
  expect_identical(w$labels[14:20], c("R intercept ~ 1", "R intercept ~ w1", "R intercept ~ w2",
                                      "R intercept ~ w3", "R intercept ~ w4", "R slope z1 ~ 1",
                                      "C intercept ~ 1"))
  expect_identical(sim$labels[13:14], c("var(R intercept)", "cov(R intercept, R slope z1)"))
})

test_that("a description file gives the same profile as the shipped one it describes", {
  path <- describe(c("# the profile sim", "name = sim", "nW2 = 1", "nZR = 1", "nDR = 1",
                     "nZC = 1   # one z", "nDC = 1", "", "xbetaR_layout = full",
                     "file_L2 = simL2.dat", "file_L1R = simL1R.dat", "file_L1C = simL1C.dat"))
  p <- mlfs:::mlfs_profile(path)
  sim <- mlfs:::mlfs_profile("sim")
  for (k in c("name", "program", "nalpha", "npar", "labels", "blocks", "file_L2", "file_init"))
    expect_identical(p[[k]], sim[[k]], label = k)
})

test_that("a description of random intercepts only, without level-2 covariates", {
  p <- mlfs:::mlfs_profile(describe(c("name = tiny", "nW2 = 0", "nZR = 0", "nDR = 2",
                                      "nZC = 0", "nDC = 1", "xbetaR_layout = full")))
  expect_identical(p$program, "mlfs_tiny")
  expect_identical(c(p$file_L2, p$file_L1C, p$file_out), c("tinyL2.dat", "tinyL1C.dat", "tiny.out"))
  expect_identical(p$labels, c("R fixed d1", "R fixed d2", "C fixed d1", "R intercept ~ 1",
                               "C intercept ~ 1", "Y2 ~ 1", "var(R intercept)",
                               "cov(R intercept, C intercept)", "cov(R intercept, Y2)",
                               "var(C intercept)", "cov(C intercept, Y2)", "var(Y2)",
                               "var(R level-1 error)", "var(C level-1 error)"))
  expect_identical(p$npar, length(p$labels))
})

test_that("the counts of a profile agree with its parameter names, for v2 of odd and even order", {
  # d2 = nZR + nZC + 3: the order of v2 runs from 3 to 8 here.
  cases <- list(c(nW2 = 0, nZR = 0, nZC = 0), c(nW2 = 2, nZR = 1, nZC = 0),
                c(nW2 = 0, nZR = 1, nZC = 1), c(nW2 = 3, nZR = 0, nZC = 3),
                c(nW2 = 1, nZR = 2, nZC = 2), c(nW2 = 4, nZR = 1, nZC = 4))
  for (n in cases) {
    p <- mlfs:::mlfs_profile(describe(c("name = dims", paste("nW2 =", n[["nW2"]]),
                                        paste("nZR =", n[["nZR"]]), "nDR = 2",
                                        paste("nZC =", n[["nZC"]]), "nDC = 3",
                                        "xbetaR_layout = full")))
    d2 <- as.integer(n[["nZR"]] + n[["nZC"]] + 3)
    p2 <- as.integer(n[["nW2"]] + 1)
    label <- paste("d2 =", d2)
    expect_identical(p$d2, d2, label = label)
    expect_identical(p$nv2, as.integer(d2 * (d2 + 1) / 2), label = label)
    # kR + kC + p2 = (qR + qC + 1) p2 = d2 p2 columns of the level-2 design.
    expect_identical(p$nalpha, 5L + d2 * p2, label = label)
    expect_identical(p$npar, p$nalpha + p$nv2 + 2L, label = label)
    expect_identical(p$npar, length(p$labels), label = label)
    expect_identical(length(p$blocks), length(p$labels), label = label)
    expect_identical(sum(p$blocks == "v2"), as.integer(p$nv2), label = label)
  }
})

test_that("the design keys give each coefficient the level-2 terms they list", {
  p <- mlfs:::mlfs_profile(describe(c("name = x", "nW2 = 3", "nZR = 2", "nDR = 1", "nZC = 1",
                                      "nDC = 1", "xbetaR = 1 w1 w3 | 1 | w2",
                                      "xbetaC = 1 | w3", "xbetaY = 1 w2")))
  expect_identical(as.vector(table(p$blocks)[c("R coefficient means", "C coefficient means",
                                                "Y2 mean")]), c(5L, 2L, 2L))
  expect_identical(p$nalpha, 11L)
  expect_identical(p$labels[3:11],
                   c("R intercept ~ 1", "R intercept ~ w1", "R intercept ~ w3", "R slope z1 ~ 1",
                     "R slope z2 ~ w2", "C intercept ~ 1", "C slope z1 ~ w3", "Y2 ~ 1",
                     "Y2 ~ w2"))
})

# Every description the library takes, R takes too, with the library's sizes:
# each shipped and test profile (R's own parser once refused
# test_gen_no_fixed, "nDR must be a whole number from 1 to 50", and
# test_gen_bivariate). The labels are mlfs_summary's: the first and last of
# each, and the count of each block.
test_that("every profile the library reads, R reads with the library's sizes", {
  need_programs()
  cases <- list(
    list("profiles/sim.profile", c(d2 = 5L, nalpha = 12L, npar = 29L),
         c("R fixed d1", "var(C level-1 error)")),
    list("profiles/L1Cw8Rw1R2A.profile", c(d2 = 7L, nalpha = 59L, npar = 89L),
         c("R fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_mixed.profile", c(d2 = 7L, nalpha = 26L, npar = 56L),
         c("R fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_now2.profile", c(d2 = 6L, nalpha = 9L, npar = 32L),
         c("R fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_ri.profile", c(d2 = 3L, nalpha = 12L, npar = 20L),
         c("R fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_design.profile", c(d2 = 6L, nalpha = 15L, npar = 38L),
         c("R fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_gen_bivariate.profile", c(d2 = 2L, nalpha = 4L, npar = 10L),
         c("R1 fixed d1", "var(R2 level-1 error)")),
    list("tests/profiles/test_gen_no_fixed.profile", c(d2 = 2L, nalpha = 4L, npar = 8L),
         c("R intercept ~ 1", "var(R level-1 error)")),
    list("tests/profiles/test_gen_one_kind.profile", c(d2 = 2L, nalpha = 5L, npar = 9L),
         c("R fixed d1", "var(R level-1 error)")),
    list("tests/profiles/test_gen_two_level2.profile", c(d2 = 8L, nalpha = 20L, npar = 60L),
         c("R1 fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_gen_two_outcomes.profile", c(d2 = 5L, nalpha = 13L, npar = 32L),
         c("R1 fixed d1", "var(C level-1 error)")),
    list("tests/profiles/test_gen_zero_mean.profile", c(d2 = 7L, nalpha = 8L, npar = 40L),
         c("R1 fixed d1", "var(C level-1 error)")))
  listed <- c(list.files(source_path("profiles"), "[.]profile$"),
              list.files(source_path("tests", "profiles"), "[.]profile$"))
  expect_setequal(basename(vapply(cases, `[[`, "", 1L)), listed)
  for (case in cases) {
    path <- source_path(case[[1]])
    p <- mlfs:::mlfs_profile(path)
    sizes <- mlfs:::shape_sizes(readLines(path), path)
    expect_identical(unlist(p[names(case[[2]])]), case[[2]], label = case[[1]])
    expect_identical(unlist(p[names(sizes)]), sizes, label = case[[1]])
    expect_identical(length(p$labels), p$npar, label = case[[1]])
    expect_false(anyDuplicated(p$labels) > 0, label = case[[1]])
    expect_identical(p$labels[c(1L, p$npar)], case[[3]], label = case[[1]])
    k <- lengths(list(unlist(p$xbetaR), unlist(p$xbetaC), unlist(p$xbetaY)))
    expect_identical(as.vector(table(p$blocks)[unique(p$blocks)]),
                     c(if (p$nDR > 0) p$nYR * p$nDR, if (p$nDC > 0) p$nYC * p$nDC,
                       k[k > 0], p$nv2, p$nsR, if (p$nsC > 0) p$nsC), label = case[[1]])
  }
})

test_that("the labels of several outcomes are those of mlfs_summary", {
  need_programs()
  p <- mlfs:::mlfs_profile(source_path("tests", "profiles", "test_gen_two_level2.profile"))
  expect_identical(p$v2_rows, c("R1 intercept", "R1 slope z1", "R2 intercept", "R2 slope z1",
                                "C intercept", "C slope z1", "Y2_1", "Y2_2"))
  expect_identical(p$labels[c(1:9, 18:22)],
                   c("R1 fixed d1", "R2 fixed d1", "C fixed d1", "R1 intercept ~ 1",
                     "R1 intercept ~ w1", "R1 slope z1 ~ 1", "R2 intercept ~ 1",
                     "R2 intercept ~ w2", "R2 slope z1 ~ 1", "Y2_1 ~ w2", "Y2_2 ~ 1",
                     "Y2_2 ~ w1", "var(R1 intercept)", "cov(R1 intercept, R1 slope z1)"))
  expect_identical(p$labels[p$blocks == "sgRR"],
                   c("var(R1 level-1 error)", "cov(R1, R2 level-1 errors)",
                     "var(R2 level-1 error)"))
  expect_identical(c(p$file_L2, p$file_L1R, p$file_L1C),
                   paste0("test_gen_two_level2", c("L2", "L1R", "L1C"), ".dat"))
  one <- mlfs:::mlfs_profile(source_path("tests", "profiles", "test_gen_no_fixed.profile"))
  expect_identical(one$file_L1C, NA_character_)
  expect_identical(one$labels, c("R intercept ~ 1", "R intercept ~ w1", "R slope z1 ~ 1",
                                 "R slope z1 ~ w1", "var(R intercept)",
                                 "cov(R intercept, R slope z1)", "var(R slope z1)",
                                 "var(R level-1 error)"))
})

# Bad descriptions give the library's message, "<file>:<line>: <what>", as
# the programs and cmake give it.
test_that("bad description files give the library's message", {
  bad <- list(
    list(c("name = x", "nW2 = 1", "colour = red"),
         paste0(":3: unknown key 'colour' (the keys are name, nW2, nZR, nDR, nZC, nDC, ",
                "xbetaR_layout, file_L2, file_L1R, file_L1C, xbetaR, xbetaC, xbetaY, nY2, nYR, ",
                "nYC)")),
    list(c("name = x", "nW2 = -1"), ":2: nW2 must be a whole number from 0 to 20, not '-1'"),
    list(c("name = x", "nDR = 51"), ":2: nDR must be a whole number from 0 to 50, not '51'"),
    list(c("name = x", "nZC = 9"), ":2: nZC must be a whole number from 0 to 8, not '9'"),
    list(c("name = 2x"),
         ":1: name '2x' is not a plain identifier (a letter or '_', then letters, digits or '_')"),
    list(c("name = x", "name = y"), ":2: key 'name' is given twice (first on line 1)"),
    list(c("name = x", "nW2 2"), ":2: expected 'key = value', not 'nW2 2'"),
    list(c("name = x", "nW2 = 1", "nZR = 1", "nDR = 1", "nZC = 1"), ": missing key 'nDC'"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR = 1 w3 | 1"),
         ":7: xbetaR: 'w3' is not a term (1 for the constant, w1 to w2 for a level-2 covariate)"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1",
           "xbetaR_layout = full", "xbetaR = 1 | 1"),
         ":8: give either xbetaR_layout or xbetaR, not both"))
  for (b in bad) {
    path <- describe(b[[1]])
    err <- tryCatch(mlfs:::mlfs_profile(path), error = identity)
    expect_identical(conditionMessage(err), paste0(path, b[[2]]))
    expect_null(conditionCall(err))
  }
})

test_that("a profile of several outcomes or one kind is refused by mlfs_fit(profile = ), saying why", {
  need_programs()
  path <- source_path("tests", "profiles", "test_gen_bivariate.profile")
  frame <- data.frame(id = 1:2, y = c(0, 1))
  expect_error(mlfs_fit(frame, frame, profile = path),
               paste("profile test_gen_bivariate has nY2 = 0, nYR = 2 and nYC = 0:",
                     "mlfs_fit(profile = ) takes data frames of one outcome per unit"),
               fixed = TRUE)
})

# The labels against mlfs_summary's own (its layout of a run, in C++): a run
# of `mlfs --profile` on random data of each general shape, then the names
# and blocks of mlfs_summary --csv.
test_that("the labels of the general shapes are mlfs_summary's", {
  need_programs()
  bin <- Sys.getenv("MLFS_PROGRAM_DIR")
  general <- c(list.files(source_path("tests", "profiles"), "^test_gen_.*[.]profile$",
                          full.names = TRUE),
               source_path("examples", "pupils", "pupils.profile"))
  set.seed(30)
  for (description in general) {
    p <- mlfs:::mlfs_profile(description)
    dir <- tempfile("labels-")
    dir.create(dir)
    J <- 120L  # more units than parameters, for S2I
    u <- rnorm(J)
    write_rows <- function(file, id, ny, nx) {
      n <- length(id)
      m <- cbind(id, if (ny > 0L) matrix(u[id] + rnorm(n * ny), n),
                 if (nx > 0L) matrix(rnorm(n * nx), n))
      writeLines(apply(m, 1L, function(r) paste(sprintf("%.17g", r), collapse = " ")),
                 file.path(dir, file))
    }
    write_rows(p$file_L2, seq_len(J), p$nY2, p$nW2)
    write_rows(p$file_L1R, rep(seq_len(J), each = 5L), p$nYR, p$nZR + p$nDR)
    if (p$nYC > 0L) write_rows(p$file_L1C, rep(seq_len(J), each = 4L), p$nYC, p$nZC + p$nDC)
    square <- function(n) apply(diag(n), 1L, paste, collapse = " ")
    writeLines(c(square(p$d2), rep("0", p$nalpha), square(p$nYR), if (p$nYC > 0L) square(p$nYC)),
               file.path(dir, p$file_init))
    run_in(dir, file.path(bin, "mlfs"), c("--profile", description))
    csv <- file.path(dir, "summary.csv")
    run_in(dir, file.path(bin, "mlfs_summary"), c("--profile", description, "--csv", csv))
    table <- utils::read.csv(csv, check.names = FALSE, colClasses = "character")
    expect_identical(p$labels, table$name, label = basename(description))
    expect_identical(p$blocks, table$block, label = basename(description))
  }
})
