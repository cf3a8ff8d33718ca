# mlfs(): formula fits in this process and their methods.

test_that("a formula fit of examples/sim is the column fit of mlfs_sim", {
  need_programs()
  e <- read_example("sim")
  column <- mlfs_fit(e$level2, e$kind_r, e$kind_c, profile = "sim", quiet = TRUE, se = "opg",
                     loop = "none")
  dir <- direct_run("sim")
  init <- scan(file.path(dir, "sim.init"), quiet = TRUE)
  start <- list(v2 = matrix(init[1:25], 5, byrow = TRUE), alpha = init[26:37],
                sgRR = matrix(init[38]), sgCC = matrix(init[39]))
  f <- y ~ d1 + w1 * z1 + (1 + z1 | id)
  fit <- mlfs(R = f, C = f, L2 = y ~ w1, data = list(R = e$kind_r, C = e$kind_c, L2 = e$level2),
              start = start, accelerate = FALSE, quiet = TRUE, se = "opg")
  expect_equal(unname(coef(fit)), unname(coef(column)), tolerance = 1e-9)
  expect_identical(fit$passes, column$passes)
  expect_identical(names(coef(fit))[c(1, 3, 4, 13)],
                   c("R fixed d1", "R intercept ~ 1", "R intercept ~ w1", "var(R intercept)"))
  expect_identical(names(sigma(fit)), c("R", "C"))
  expect_identical(rownames(VarCorr(fit)$id), c("R intercept", "R slope z1", "C intercept",
                                                "C slope z1", "Y2"))
})

test_that("predictions of level 1 and the residuals add up to the outcomes", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  # An even order of v2 (2), and the residuals in input order with their keys.
  expect_identical(dim(VarCorr(fit)$school), c(2L, 2L))
  res <- residuals(fit)
  expect_identical(res$school, as.integer(d$R$school))
  expect_identical(res$row, seq_len(nrow(d$R)))
  # (The residuals and the units' deviations are those of the last pass's
  # start, the estimates one step on: they agree to the loop's tolerance.)
  p1 <- predict(fit, level = 1)
  ok <- !is.na(d$R$score)
  expect_equal(p1[ok, 1] + res$score[ok], d$R$score[ok], tolerance = 1e-6)
  expect_true(all(is.na(res$score[!ok])))
  # Level 0 by hand: alpha's fixed and mean terms, without the unit's deviation.
  a <- fixef(fit)
  s <- d$L2$size[match(d$R$school, d$L2$school)]
  hand <- a[["R fixed girl"]] * d$R$girl + a[["R intercept ~ 1"]] + a[["R intercept ~ size"]] * s +
    d$R$ses * (a[["R slope ses ~ 1"]] + a[["R slope ses ~ size"]] * s)
  expect_equal(predict(fit, level = 0)[, 1], hand, tolerance = 1e-12)
  # Level 1 adds the conditional deviations that ranef() gives.
  re <- ranef(fit, condVar = TRUE)$school
  b <- re[as.character(d$R$school), ]
  expect_equal(p1[, 1], hand + b[["(Intercept)"]] + d$R$ses * b[["ses"]], tolerance = 1e-12)
  expect_identical(dim(attr(re, "postVar")), c(2L, 2L, nrow(d$L2)))
})

test_that("anova() is the likelihood-ratio test of nested fits", {
  need_programs()
  d <- pupils_data()
  big <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE, se = "opg")
  small <- mlfs(R = score ~ girl + size + ses + (1 + ses | school), data = d, quiet = TRUE,
                se = "opg")
  a <- anova(big, small)
  expect_identical(a$npar, c(8, 9))
  expect_equal(a$Chisq[2], 2 * (big$loglik - small$loglik))
  expect_equal(a[["Pr(>Chisq)"]][2], pchisq(2 * (big$loglik - small$loglik), 1, lower.tail = FALSE))
  expect_equal(a$AIC, -2 * c(small$loglik, big$loglik) + 2 * c(8, 9))
  other <- d
  other$R$score <- other$R$score + 1
  expect_error(anova(big, mlfs(R = score ~ girl + ses + (1 + ses | school), data = other,
                               quiet = TRUE, se = "opg")),
               "not of the same data")
})

test_that("two outcomes per record: their covariance, named after the columns", {
  set.seed(5)
  J <- 60
  units <- data.frame(id = 1:J, w = rnorm(J))
  recs <- data.frame(id = rep(1:J, each = 6), x = rnorm(6 * J))
  b <- matrix(rnorm(2 * J), J) %*% chol(matrix(c(1, 0.4, 0.4, 0.8), 2))
  e <- matrix(rnorm(12 * J), ncol = 2) %*% chol(matrix(c(1, 0.5, 0.5, 2), 2))
  recs$a <- 1 + 0.5 * recs$x + units$w[recs$id] + b[recs$id, 1] + e[, 1]
  recs$b <- -1 + b[recs$id, 2] + e[, 2]
  recs$a[c(3, 10, 50)] <- NA
  fit <- mlfs(R = cbind(a, b) ~ x + w + (1 | id), data = list(R = recs, L2 = units),
              quiet = TRUE, threads = 2)
  expect_identical(dimnames(attr(VarCorr(fit), "residuals")$Residual), list(c("a", "b"), c("a", "b")))
  expect_true(all(c("var(R[a] level-1 error)", "cov(R[a], R[b] level-1 errors)",
                    "var(R[b] level-1 error)", "R[a] fixed x", "R[b] fixed x",
                    "R[b] intercept ~ w") %in% names(coef(fit))))
  expect_identical(names(sigma(fit)), c("R[a]", "R[b]"))
  V <- vcov(fit)
  expect_identical(dim(V), rep(length(coef(fit)), 2))
  expect_true(all(diag(V) > 0))
})

test_that("simulate() draws data in the input's layout that recover the parameters", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  sims <- simulate(fit, nsim = 2, seed = 7)
  expect_length(sims, 2L)
  expect_identical(names(sims[[1]]$R), names(d$R))
  expect_identical(sims[[1]]$R[c("school", "ses", "girl")], d$R[c("school", "ses", "girl")])
  expect_identical(is.na(sims[[1]]$R$score), is.na(d$R$score))
  expect_false(identical(sims[[1]]$R$score, sims[[2]]$R$score))
  again <- d
  again$R <- sims[[1]]$R
  refit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = again, quiet = TRUE)
  se <- sqrt(diag(vcov(fit)))
  expect_true(all(abs(coef(refit) - coef(fit)) < 4 * se))
  expect_identical(simulate(fit, seed = 7)[[1]]$R$score, sims[[1]]$R$score)
})

test_that("broom's tidy() and glance() take a fit", {
  need_programs()
  skip_if_not_installed("broom")
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  t <- broom::tidy(fit, effects = "fixed", conf.int = TRUE)
  expect_identical(t$term, names(fixef(fit)))
  expect_equal(t$std.error, unname(sqrt(diag(vcov(fit))))[seq_len(fit$nalpha)])
  expect_equal(broom::glance(fit)$logLik, fit$loglik)
})

test_that("an interrupt stops the fit between passes and leaves the session", {
  skip_on_os("windows")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(mlfs)",
    "set.seed(1)",
    "u <- data.frame(id = 1:2000, w = rnorm(2000))",
    "r <- data.frame(id = rep(1:2000, each = 20), z = rnorm(40000))",
    "r$y <- 1000 * u$w[r$id] + r$z * rnorm(2000)[r$id] + rnorm(40000)",
    "system(paste('sleep 1 && kill -INT', Sys.getpid()), wait = FALSE)",
    "res <- tryCatch(mlfs(R = y ~ w * z + (1 + z | id), data = list(R = r, L2 = u),",
    "                     accelerate = FALSE, quiet = TRUE, se = 'opg'),",
    "                interrupt = function(e) 'interrupted', error = function(e) conditionMessage(e))",
    "cat('result:', if (is.character(res)) res else 'finished', '\\n')"), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE,
                 env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  # The library's fit stopped at the end of a pass, as an R error.
  expect_true(any(grepl("result: the fit was interrupted", out)), info = paste(out, collapse = "\n"))
})

test_that("predict() takes new records, of the fit's units and of new ones", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  same <- predict(fit, newdata = d$R[1:20, c("school", "ses", "girl")])
  expect_equal(same, predict(fit)[1:20, , drop = FALSE])
  new <- data.frame(school = c(1L, 1L), ses = c(0, 1), girl = c(1, 0))
  units <- data.frame(school = 1L, size = 2)
  p <- predict(fit, newdata = list(R = new, L2 = units), level = 1)
  a <- fixef(fit)
  hand <- a[["R fixed girl"]] * new$girl + a[["R intercept ~ 1"]] + 2 * a[["R intercept ~ size"]] +
    new$ses * (a[["R slope ses ~ 1"]] + 2 * a[["R slope ses ~ size"]])
  expect_equal(p[, 1], hand)
  expect_error(predict(fit, newdata = new), "belongs to unit 1, which data\\$L2 does not hold")
})

test_that("mlfs_fit() without a profile infers the shape from its columns", {
  need_programs()
  e <- read_example("sim")
  dir <- direct_run("sim")
  init <- scan(file.path(dir, "sim.init"), quiet = TRUE)
  start <- list(v2 = matrix(init[1:25], 5, byrow = TRUE), alpha = init[26:37],
                sgRR = matrix(init[38]), sgCC = matrix(init[39]))
  fit <- mlfs_fit(e$level2, e$kind_r, e$kind_c, z_r = "z1", z_c = "z1", init = start,
                  accelerate = FALSE, quiet = TRUE, se = "opg")
  expect_s3_class(fit, "mlfs")
  expect_identical(sprintf("%15.10f ", fixef(fit)), readLines(file.path(dir, "sim.alp")))
  # One kind, no level-2 outcome, outcomes by frame.
  d <- pupils_data()
  one <- mlfs_fit(d$L2, d$R[, c("school", "score", "ses", "girl")], id = "school",
                  y = list(L2 = character(0), R = "score"), z_r = "ses", quiet = TRUE)
  f <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  expect_equal(unname(coef(one)), unname(coef(f)))
  # Regression: without d-covariates the columns' formula held an empty
  # name (`` + ...), which str2lang refused.
  none <- mlfs_fit(d$L2, d$R[, c("school", "score", "ses")], id = "school",
                   y = list(L2 = character(0), R = "score"), z_r = "ses", d_r = character(0),
                   quiet = TRUE)
  g <- mlfs(R = score ~ size * ses + (1 + ses | school), data = d, quiet = TRUE)
  expect_equal(unname(coef(none)), unname(coef(g)))
})

test_that("mice::pool() and mitml::testEstimates() pool a list of fits", {
  need_programs()
  skip_if_not_installed("mice")
  skip_if_not_installed("mitml")
  d <- pupils_data()
  f <- score ~ girl + size * ses + (1 + ses | school)
  fit <- mlfs(R = f, data = d, quiet = TRUE)
  fits <- lapply(simulate(fit, nsim = 3, seed = 2), function(s) {
    x <- d
    x$R$score <- s$R$score
    mlfs(R = f, data = x, quiet = TRUE)
  })
  pooled <- summary(mice::pool(mice::as.mira(fits)))
  # As for lme4's fits, mice pools the fixed effects (tidy(effects = "fixed")).
  expect_identical(as.character(pooled$term), names(fixef(fit)))
  expect_equal(pooled$estimate, unname(Reduce(`+`, lapply(fits, fixef)) / 3))
  t <- mitml::testEstimates(fits)
  expect_equal(unname(t$estimates[seq_len(fit$nalpha), "Estimate"]), pooled$estimate)
})

# The lines of the n-th block of R code after the README's heading `heading`
# (a regular expression).
readme_block <- function(heading, n = 1L) {
  text <- readLines(source_path("README.md"))
  start <- grep(heading, text)
  firsts <- start - 1L + grep("^```r$", text[start:length(text)])
  first <- firsts[n]
  last <- first + grep("^```$", text[first:length(text)])[1L] - 1L
  text[(first + 1L):(last - 1L)]
}

test_that("the README's sessions of formula fits run as written and draw the plot", {
  need_programs()
  old <- setwd(source_path())
  on.exit(setwd(old), add = TRUE)
  # The session of one frame, in lme4's shape.
  skip_if_not_installed("mlmRev")
  skip_if_not_installed("emmeans")
  env <- new.env()
  capture.output(eval(parse(text = readme_block("^### Formulas, any shape, in the R process", 1L)),
                      envir = env))
  expect_identical(names(fixef(env$fit))[c(4, 5)], c("sexM", "vrmid 50%"))
  p <- predict(env$fit, newdata = env$new, allow.new.levels = TRUE)
  expect_identical(p[[2L]], predict(env$fit, newdata = env$new, re.form = NA)[[2L]])
  expect_false(identical(p[[1L]], predict(env$fit, newdata = env$new, re.form = NA)[[1L]]))
  expect_identical(as.character(as.data.frame(env$emm)$sex), c("F", "M"))
  # The list form.
  session <- readme_block("^### Formulas, any shape, in the R process", 2L)
  plot_file <- tempfile(fileext = ".pdf")
  grDevices::pdf(plot_file)
  env <- new.env()
  capture.output(eval(parse(text = session), envir = env))
  grDevices::dev.off()
  expect_gt(file.size(plot_file), 1000)
  expect_identical(dim(env$sims[[1L]]$R), dim(env$pupils))
  lr <- anova(env$small, env$fit)
  expect_equal(lr$npar[2L] - lr$npar[1L], 1)
  expect_equal(lr$Df[2L], 1)
})
