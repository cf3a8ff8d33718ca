# offset() in the formulas of every kind (R, C and the level-2 outcomes):
# the library fits the outcomes less their offsets, and predict(), fitted(),
# residuals() and simulate() add them back.

test_that("offset_dropped: an offset in R is lme4's offset", {
  s <- lme4::sleepstudy
  s$Subject <- as.integer(as.character(s$Subject))
  s$base <- 10 * s$Days
  fit <- mlfs(R = Reaction ~ Days + offset(base) + (1 + Days | Subject), data = list(R = s),
              quiet = TRUE)
  sl <- lme4::sleepstudy
  sl$base <- 10 * sl$Days
  ref <- lmer_ml(Reaction ~ Days + offset(base) + (1 + Days | Subject), sl)
  # lme4 run to convergence (lmer_ml): the maxima agree to about 1e-7.
  expect_equal(unname(fixef(fit)), unname(lme4::fixef(ref)), tolerance = 1e-6)
  expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(ref)), tolerance = 1e-9)
  # The slope is the one without the offset less 10 (each fit stops at the
  # loop's tolerance: they agree to about 1e-5).
  plain <- mlfs(R = Reaction ~ Days + (1 + Days | Subject), data = list(R = s), quiet = TRUE)
  expect_equal(fixef(fit)[["R slope Days ~ 1"]], fixef(plain)[["R slope Days ~ 1"]] - 10, tolerance = 1e-4)
  expect_equal(unname(predict(fit, re.form = NA)[, 1]), unname(predict(ref, re.form = NA)),
               tolerance = 1e-6)
  expect_equal(unname(fitted(fit)[, 1]), unname(fitted(ref)), tolerance = 1e-6)
  # The residuals are those of the start of the last pass (test-model.R): to 1e-5.
  expect_equal(residuals(fit)$Reaction, unname(residuals(ref)), tolerance = 1e-5)
  expect_equal(predict(fit, newdata = s[c(3, 30), ]), predict(fit)[c(3, 30), , drop = FALSE])
})

test_that("offset_dropped: offsets of kinds R and C and of the level-2 outcome", {
  need_programs()
  e <- read_example("sim")
  e$kind_r$o <- 0.5 * e$kind_r$z1
  e$kind_c$o <- 2 + e$kind_c$d1
  e$level2$o <- -e$level2$w1
  f <- y ~ d1 + w1 * z1 + (1 + z1 | id)
  fo <- y ~ d1 + w1 * z1 + offset(o) + (1 + z1 | id)
  with <- mlfs(R = fo, C = fo, L2 = y ~ w1 + offset(o), quiet = TRUE, se = "opg",
               data = list(R = e$kind_r, C = e$kind_c, L2 = e$level2))
  # The same fit by hand: the outcomes less their offsets.
  less <- e
  less$kind_r$y <- e$kind_r$y - e$kind_r$o
  less$kind_c$y <- e$kind_c$y - e$kind_c$o
  less$level2$y <- e$level2$y - e$level2$o
  by_hand <- mlfs(R = f, C = f, L2 = y ~ w1, quiet = TRUE, se = "opg",
                  data = list(R = less$kind_r, C = less$kind_c, L2 = less$level2))
  expect_identical(coef(with), coef(by_hand))
  for (k in c("R", "C")) {
    o <- if (k == "R") e$kind_r$o else e$kind_c$o
    for (level in 0:1)
      expect_equal(predict(with, level = level, kind = k),
                   o + predict(by_hand, level = level, kind = k), tolerance = 1e-12,
                   label = paste(k, level))
    expect_identical(residuals(with, k), residuals(by_hand, k))
  }
  # Draws with the same seed differ by the offsets alone.
  a <- simulate(with, seed = 4)[[1L]]
  b <- simulate(by_hand, seed = 4)[[1L]]
  expect_equal(a$R$y, b$R$y + e$kind_r$o, tolerance = 1e-12)
  expect_equal(a$C$y, b$C$y + e$kind_c$o, tolerance = 1e-12)
  expect_equal(a$L2$y, b$L2$y + e$level2$o, tolerance = 1e-12)
})

test_that("offset_dropped: a bad offset names the formula, the frame and the row", {
  units <- data.frame(id = 1:3, w = c(0, 1, 3))
  recs <- data.frame(id = rep(1:3, each = 3), y = c(1, 2, 3, 2, 3, 5, 4, 4, 6), z = 1:9)
  recs$bad <- c(1, 2, NA, 4:9)
  cases <- list(
    list(y ~ w + z + offset(bad) + (1 | id),
         "R: offset(bad) is NA in row 3 of data$R; an offset must be a finite number"),
    list(y ~ w + z + offset(nothere) + (1 | id),
         "R: offset(nothere) cannot be computed on data$R: object 'nothere' not found"),
    list(y ~ w + z + offset(c(1, 2)) + (1 | id),
         "R: offset(c(1, 2)) must be a number per row of data$R"))
  for (case in cases)
    expect_identical(tryCatch(mlfs:::formula_model(R = case[[1L]], data = list(R = recs, L2 = units)),
                              error = conditionMessage), case[[2L]])
  # A level-2 column in an offset of the records is taken by ID.
  m <- mlfs:::formula_model(R = y ~ z + offset(2 * w) + (1 | id), data = list(R = recs, L2 = units))
  expect_identical(m$tables$R$offset, 2 * units$w[recs$id])
  expect_identical(m$tables$R$y, recs$y - 2 * units$w[recs$id])
})

test_that("offset_dropped: imputations add the offsets back to the drawn cells", {
  need_programs()
  d <- pupils_data()
  d$R$o <- 3 * d$R$girl
  with <- mlfs(R = score ~ ses + offset(o) + (1 + ses | school), data = d, quiet = TRUE)
  less <- d
  less$R$score <- d$R$score - d$R$o
  by_hand <- mlfs(R = score ~ ses + (1 + ses | school), data = less, quiet = TRUE)
  a <- mlfs_impute(with, m = 2, seed = 5)$R
  b <- mlfs_impute(by_hand, m = 2, seed = 5)$R
  miss <- is.na(d$R$score)[a$.id] & a$.imp > 0L
  expect_equal(a$score[miss], b$score[miss] + d$R$o[a$.id[miss]], tolerance = 1e-12)
  expect_identical(a$score[!miss], d$R$score[a$.id[!miss]])
})
