# One class, "mlfs", for every fit: of a profile in this process and by its
# program, of a run folder read by mlfs_read(), and of formulas; every
# method answers each alike.

# The fits of examples/sim, made once: by the program, in this process, its
# run folder read again, and the same model as formulas.
sim_fits <- function() {
  r <- fit_example("sim")
  e <- read_example("sim")
  f <- y ~ d1 + w1 * z1 + (1 + z1 | id)
  list(program = r$fit, library = r$library, read = mlfs_read(r$fit$dir, profile = "sim"),
       formula = mlfs(R = f, C = f, L2 = y ~ w1, quiet = TRUE,
                      data = list(R = e$kind_r, C = e$kind_c, L2 = e$level2)))
}

test_that("a run folder read by mlfs_read() is the fit of its run", {
  need_programs()
  fits <- sim_fits()
  run <- fits$program
  read <- fits$read
  expect_s3_class(read, "mlfs")
  expect_identical(read$program, NA)
  for (k in c("coefficients", "vcov", "v2", "sgRR", "sgCC", "loglik", "passes", "loop",
              "accelerated", "newton_iterations", "v2_rank", "projected_gradient", "counts",
              "units", "residuals", "blocks"))
    expect_identical(read[[k]], run[[k]], label = k)
  expect_identical(ranef(read), ranef(run))
  expect_identical(residuals(read, "C"), residuals(run, "C"))
  # What the run cannot give is an error that says what to do.
  expect_error(mlfs_impute(read, 2), paste("this fit was read from the run folder", run$dir),
               fixed = TRUE)
  expect_error(mlfs_read(run$dir), "is a run folder: give its profile", fixed = TRUE)
  expect_error(mlfs_read(run$dir, c("id", "y"), profile = "sim"),
               "a run folder's data files take the columns of its profile", fixed = TRUE)
})

test_that("every fit answers the methods alike, with the library's names", {
  need_programs()
  fits <- sim_fits()
  e <- read_example("sim")
  labels <- names(coef(fits$program))
  for (name in names(fits)) {
    fit <- fits[[name]]
    expect_s3_class(fit, "mlfs")
    expect_identical(names(coef(fit)), labels, label = name)
    expect_equal(coef(fit), coef(fits$program), tolerance = 1e-6, label = name)
    expect_identical(nobs(fit), nobs(fits$program), label = name)
    expect_identical(names(fixef(fit)), labels[seq_len(fit$nalpha)], label = name)
    expect_identical(dim(VarCorr(fit)$id), c(5L, 5L), label = name)
    expect_identical(dimnames(ranef(fit)$id), dimnames(ranef(fits$program)$id), label = name)
    res <- residuals(fit)
    expect_identical(names(res), c("id", "row", "y"), label = name)
    expect_identical(is.na(res$y), is.na(e$kind_r$y), label = name)
    # The residuals are the outcomes less the fitted means (those of the
    # last pass: to the fit's convergence).
    expect_equal(res$y, e$kind_r$y - fitted(fit)[, 1], tolerance = 1e-6, label = name)
    expect_identical(summary(fit)$boundary$flag, NULL, label = name)
    expect_identical(summary(fit)$blocks, summary(fits$program)$blocks, label = name)
    sims <- simulate(fit, seed = 3)
    expect_identical(names(sims[[1]]), c("R", "C", "L2"), label = name)
    ci <- confint(fit, "var(R level-1 error)")
    expect_identical(attr(ci, "se"), "observed", label = name)
    # The type of covariance is checked alike.
    for (bad in list("OPG", "sandwich", NA, c("opg", "robust"), 1))
      for (f in list(function(t) vcov(fit, type = t), function(t) summary(fit, type = t),
                     function(t) confint(fit, type = t)))
        expect_error(f(bad), "type must be \"observed\", \"opg\" or \"robust\"", fixed = TRUE)
  }
  # Fits of the same data compare, whichever way they were made.
  a <- anova(fits$formula, fits$program)
  expect_equal(a$Chisq[2], 0, tolerance = 1e-6)
})
