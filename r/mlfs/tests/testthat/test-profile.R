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
  expect_identical(c(p$kR, p$kC, p$kY, p$nalpha), c(5L, 2L, 2L, 11L))
  expect_identical(p$labels[3:11],
                   c("R intercept ~ 1", "R intercept ~ w1", "R intercept ~ w3", "R slope z1 ~ 1",
                     "R slope z2 ~ w2", "C intercept ~ 1", "C slope z1 ~ w3", "Y2 ~ 1",
                     "Y2 ~ w2"))
})

test_that("bad description files name the file and the line", {
  bad <- list(
    list(c("name = x", "nW2 = 1", "colour = red"), "line 3: unknown key \"colour\""),
    list(c("name = x", "nW2 = -1"), "line 2: nW2 must be a whole number from 0 to 20, not '-1'"),
    list(c("name = x", "nDR = 0"), "line 2: nDR must be a whole number from 1 to 50, not '0'"),
    list(c("name = x", "nZC = 9"), "line 2: nZC must be a whole number from 0 to 8, not '9'"),
    list(c("name = 2x"), "line 1: name \"2x\" is not a plain identifier"),
    list(c("name = x", "name = y"), "line 2: key \"name\" is given twice"),
    list(c("name = x", "nW2 2"), "line 2: expected `key = value`"),
    list(c("name = x", "nW2 = 1", "nZR = 1", "nDR = 1", "nZC = 1"),
         "missing key(s) nDC, xbetaR_layout"),
    list(c("name = x", "nW2 = 3", "nZR = 1", "nDR = 1", "nZC = 1", "nDC = 1",
           "xbetaR_layout = first_five_and_constant"), "needs nZR = 1 and nW2 >= 4"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR = 1 | 1 | 1"),
         "line 7: xbetaR: gives 3 groups of terms for 2 coefficients"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR = 1 w3 | 1"),
         "line 7: xbetaR: 'w3' is not a term (1 for the constant, w1 to w2"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR = 1 w1 w1 | 1"), "the term 'w1' is given twice in group 1"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR = 1 |"), "line 7: xbetaR: group 2 has no term"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR_layout = full", "xbetaC = 1 | 1"), "line 8: xbetaC: gives 2 groups"),
    list(c("name = x", "nW2 = 2", "nZR = 1", "nDR = 1", "nZC = 0", "nDC = 1", "xbetaR_layout = full", "xbetaR = 1 | 1"),
         "line 8: give either xbetaR_layout or xbetaR, not both"))
  for (b in bad) {
    path <- describe(b[[1]])
    expect_error(mlfs:::mlfs_profile(path), paste0("profile description ", path), fixed = TRUE)
    expect_error(mlfs:::mlfs_profile(path), b[[2]], fixed = TRUE)
  }
})
