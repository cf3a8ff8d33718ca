# Fits in this process, by the estimator compiled into the package, against
# the programs on the same data.

columns <- function(df, prefix) {
  m <- as.matrix(df[, grep(paste0("^", prefix, "[0-9]+$"), names(df)), drop = FALSE])
  if (ncol(m) == 0L) NULL else m
}

test_that("a fit in this process gives the program's doubles on both examples", {
  need_programs()
  for (profile in names(example_info)) {
    e <- read_example(profile)
    dir <- direct_run(profile)
    text <- readLines(source_path("profiles", paste0(profile, ".profile")))
    sizes <- mlfs:::shape_sizes(text)
    init <- scan(file.path(dir, paste0(profile, ".init")), quiet = TRUE)
    d2 <- sizes[["d2"]]
    nalpha <- sizes[["nalpha"]]
    start <- list(v2 = matrix(init[seq_len(d2 * d2)], d2, byrow = TRUE),
                  alpha = init[d2 * d2 + seq_len(nalpha)],
                  sgRR = matrix(init[d2 * d2 + nalpha + 1]), sgCC = matrix(init[d2 * d2 + nalpha + 2]))
    units <- mlfs:::library_table(e$level2$id, e$level2$y, w = columns(e$level2, "w"))
    kind <- function(df) mlfs:::library_table(df$id, df$y, z = columns(df, "z"), d = columns(df, "d"))
    f <- mlfs:::fit_tables(text, units, kind(e$kind_r), kind(e$kind_c), start, loop = "none")
    expect_identical(sprintf("%15.10f ", f$alpha), readLines(file.path(dir, paste0(profile, ".alp"))),
                     label = paste(profile, "alpha"))
    expect_identical(sprintf("%15.10f ", f$sgRR), readLines(file.path(dir, paste0(profile, ".sgRR"))))
    expect_identical(f$passes, as.integer(readLines(file.path(dir, paste0(profile, ".itr")))))
  }
})

test_that("a fault of the library is an R error with its message", {
  need_programs()
  units <- mlfs:::library_table(c(1L, 1L), c(1, 2), w = matrix(0, 2, 1))
  text <- readLines(source_path("profiles", "sim.profile"))
  start <- list(v2 = diag(5), alpha = rep(0, 12), sgRR = matrix(1), sgCC = matrix(1))
  rec <- mlfs:::library_table(1L, 1, z = matrix(0, 1, 1), d = matrix(0, 1, 1))
  expect_error(mlfs:::fit_tables(text, units, rec, rec, start), "Row 2 \\(ID 1\\) of the level-2 units")
})

test_that("examples/sim written as formulas is mlfs_sim's model and fit", {
  need_programs()
  e <- read_example("sim")
  dir <- direct_run("sim")
  m <- mlfs:::formula_model(R = y ~ d1 + w1 * z1 + (1 + z1 | id),
                            C = y ~ d1 + w1 * z1 + (1 + z1 | id), L2 = y ~ w1,
                            data = list(R = e$kind_r, C = e$kind_c, L2 = e$level2))
  expect_identical(m$text[10:12], c("xbetaR = 1 w1 | 1 w1", "xbetaC = 1 w1 | 1 w1",
                                     "xbetaY = 1 w1"))
  init <- scan(file.path(dir, "sim.init"), quiet = TRUE)
  start <- list(v2 = matrix(init[1:25], 5, byrow = TRUE), alpha = init[26:37],
                sgRR = matrix(init[38]), sgCC = matrix(init[39]))
  f <- mlfs:::fit_tables(m$text, m$tables$units, m$tables$R, m$tables$C, start,
                         loop = "none")
  expect_identical(sprintf("%15.10f ", f$alpha), readLines(file.path(dir, "sim.alp")))
})

test_that("formulas of several outcomes, no level-2 outcome and one kind give their shape", {
  set.seed(3)
  units <- data.frame(school = 1:30, size = rnorm(30), type = rnorm(30))
  pupils <- data.frame(school = rep(1:30, each = 5), ses = rnorm(150), girl = rbinom(150, 1, 0.5))
  pupils$a <- rnorm(150)
  pupils$b <- rnorm(150)
  m <- mlfs:::formula_model(R = cbind(a, b) ~ girl + girl:size + size * ses + (1 + ses | school),
                            data = list(R = pupils, L2 = units))
  expect_identical(m$text, c("name = formula", "nW2 = 1", "nZR = 1", "nDR = 2", "nZC = 0",
                             "nDC = 0", "nY2 = 0", "nYR = 2", "nYC = 0",
                             "xbetaR = 1 w1 | 1 w1 | 1 w1 | 1 w1"))
  expect_identical(m$fixed$R, c("girl", "girl:size"))
  expect_equal(m$tables$R$d[seq(2, 10, 2)], pupils$girl[1:5] * units$size[1])
  sizes <- mlfs:::shape_sizes(m$text)
  expect_identical(sizes[["qR"]], 4L)
})

test_that("the formula checks name the frame, the column and the row", {
  units <- data.frame(id = 1:3, w = c(1, 2, 3))
  recs <- data.frame(id = c(1L, 2L, 3L, 3L), y = c(1, NA, 2, 3), z = c(0, 1, NA, 1))
  f <- y ~ w * z + (1 + z | id)
  expect_error(mlfs:::formula_model(R = f, data = list(R = recs, L2 = units)),
               "column \"z\" of data\\$R is not a finite number in row 3")
  recs$z[3] <- 0
  recs$id[4] <- 9L
  expect_error(mlfs:::formula_model(R = f, data = list(R = recs, L2 = units)),
               "row 4 of data\\$R belongs to unit 9, which data\\$L2 does not hold")
  recs$id <- factor(c("a", "b", "c", "c"))
  expect_error(mlfs:::formula_model(R = f, data = list(R = recs, L2 = units)),
               "row 1 of data\\$R belongs to unit a, which data\\$L2 does not hold")
  expect_error(mlfs:::formula_model(R = y ~ 0 + z + (1 + z | id), data = list(R = recs, L2 = units)),
               "R: the random intercept needs a fixed term for its mean \\(the intercept\\)")
})

test_that("constant and collinear covariates and unobserved outcomes stop before the fit", {
  units <- data.frame(id = 1:4, w = c(1, 2, 3, 5), v = c(2, 4, 6, 10), k = 7)
  recs <- data.frame(id = rep(1:4, each = 2), y = c(1, NA, 2, 3, 1, 0, 2, 2),
                     z = c(0, 1, 1, 0, 2, 1, 0, 1), d = 3, e = 1:8, ny = NA_real_)
  recs$f <- 2 * recs$z - recs$e
  cases <- list(
    list(y ~ d + w * z + (1 + z | id),
         "the covariate \"d\" of data\\$R is constant \\(3\\); it cannot be told apart"),
    list(y ~ e + f + w * z + (1 + z | id),
         "the covariate \"f\" of data\\$R is a linear combination of \"z\", \"e\" and the intercept"),
    list(y ~ w + v + z + (1 + z | id),
         "the covariate \"v\" of data\\$L2 is a linear combination of \"w\" and the intercept"),
    list(y ~ k + z + (1 + z | id), "the covariate \"k\" of data\\$L2 is constant"),
    list(ny ~ w * z + (1 + z | id),
         "the outcome column \"ny\" of data\\$R is missing \\(NA\\) in every row"))
  for (case in cases)
    expect_error(mlfs:::formula_model(R = case[[1L]], data = list(R = recs, L2 = units)), case[[2L]])
  units$y2 <- NA_real_
  expect_error(mlfs:::formula_model(R = y ~ w * z + (1 + z | id), L2 = y2 ~ w,
                                    data = list(R = recs, L2 = units)),
               "the outcome column \"y2\" of data\\$L2 is missing \\(NA\\) in every row")
})

test_that("a model without a level-2 outcome, from formulas, is mlfs --profile's fit", {
  need_programs()
  src <- source_path("examples", "pupils")
  dir <- tempfile("pupils-")
  dir.create(dir)
  file.copy(list.files(src, full.names = TRUE), dir)
  run_in(dir, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs"), args = c("--profile", "pupils.profile"))
  pupils <- read.table(file.path(src, "pupilsL1R.dat"), na.strings = ".",
                       col.names = c("school", "score", "ses", "girl"))
  schools <- read.table(file.path(src, "pupilsL2.dat"), col.names = c("school", "size"))
  m <- mlfs:::formula_model(R = score ~ girl + size * ses + (1 + ses | school),
                            data = list(R = pupils, L2 = schools))
  init <- scan(file.path(src, "pupils.init"), quiet = TRUE)
  start <- list(v2 = matrix(init[1:4], 2, byrow = TRUE), alpha = init[5:9], sgRR = matrix(init[10]))
  f <- mlfs:::fit_tables(m$text, m$tables$units, m$tables$R, NULL, start, loop = "squarem")
  expect_identical(sprintf("%15.10f ", f$alpha), readLines(file.path(dir, "pupils.alp")))
  expect_identical(sprintf("%15.10f ", f$sgRR), readLines(file.path(dir, "pupils.sgRR")))
})

test_that("the library's unit columns and means of records reach R", {
  X <- cbind(const = c(5, 5, 7, 7), varies = c(1, 1, 2, 3), na = c(NA, NA, 0, -0))
  expect_identical(mlfs:::library_unit_varies(X, c(1L, 1L, 2L, 2L)), c(0L, 4L, 0L))
  expect_error(mlfs:::library_unit_varies(X, c(1L, 1L, 2L, 0L)),
               "row 4 has the unit code -1: the codes run from 0 to units - 1 \\(1\\)")
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  t <- fit$model$tables$R
  # The fit's own units (NULL) and their table give the same doubles.
  for (level in 0:1)
    expect_identical(mlfs:::library_predict(fit$handle, "R", t, NULL, t$offset, level),
                     unname(predict(fit, level = level)))
  # A record of a unit of the fit and one of a unit it does not hold.
  ids <- c(t$id[1L], 999L)
  new <- mlfs:::library_table(ids, z = matrix(0.5, 2, t$nz), d = matrix(0, 2, t$nd))
  units <- mlfs:::library_table(ids, w = matrix(30, 2, 1))
  p0 <- mlfs:::library_predict(fit$handle, "R", new, units, level = 0L)
  p1 <- mlfs:::library_predict(fit$handle, "R", new, units, level = 1L)
  expect_identical(p1[2, 1], p0[2, 1])
  expect_false(identical(p1[1, 1], p0[1, 1]))
  expect_error(mlfs:::library_predict(fit$handle, "R", new),
               "Row 2 \\(ID 999\\) of the kind-R records: no unit of the fit's level-2 units has this ID")
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(fit, file)
  expect_error(predict(readRDS(file)), "predict\\(\\): this fit holds no library fit of this R session")
})
