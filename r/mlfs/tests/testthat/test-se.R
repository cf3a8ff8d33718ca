# The three covariance matrices of a fit: S2I (OPG) always, and with
# se = "observed" (the default) the observed-information and robust ones.

for (profile in c("sim", "L1Cw8Rw1R2A")) {
  test_that(paste("observed and robust matrices are those of a direct run with MLFS_SE=observed:",
                  profile), {
    need_programs()
    r <- fit_example(profile)
    fit <- r$fit
    same_bytes(c(output_files(profile), se_files(profile)), fit$dir, r$direct_observed)
    labels <- names(coef(fit))
    for (type in c("observed", "robust")) {
      V <- vcov(fit, type)
      expect_identical(dimnames(V), list(labels, labels))
      # Seventeen significant digits name one double each: the matrix holds
      # exactly the doubles the program wrote when each prints back as the
      # token the program wrote.
      tokens <- tokens_of(file.path(r$direct_observed, paste0(profile, ".vcov_", type)))
      expect_identical(sprintf("%.16e", t(unname(V))), tokens, label = type)
    }
    expect_identical(vcov(fit), vcov(fit, "observed"))
    expect_identical(isSymmetric(unname(vcov(fit, "observed"))), TRUE)
  })
}

test_that("summary() and confint() use the chosen matrix and say which", {
  need_programs()
  fit <- fit_example("sim")$fit
  said <- c(observed = "Standard errors: observed information (sim.vcov_observed)",
            opg = "Standard errors: OPG (sim.S2I)",
            robust = "Standard errors: robust sandwich (sim.vcov_robust)")
  for (type in names(said)) {
    s <- summary(fit, type = type)
    se <- sqrt(diag(unname(vcov(fit, type))))
    expect_identical(unname(s$coefficients[, "Std. Error"]), se, label = type)
    expect_identical(s$se$type, type)
    expect_output(print(s), said[[type]], fixed = TRUE)
    ci <- s$coefficients[, c("lower", "upper")]
    colnames(ci) <- c("2.5 %", "97.5 %")
    attr(ci, "se") <- type
    expect_identical(confint(fit, type = type), ci, label = type)
    expect_identical(confint(fit, 2:3, type = type)[, 1], ci[2:3, 1])
  }
  # Without type: the observed-information matrix, which the run wrote.
  expect_identical(summary(fit)$coefficients, summary(fit, type = "observed")$coefficients)
  expect_identical(attr(confint(fit), "se"), "observed")
  # The OPG note at fewer than 1,000 units (the bundled L1Cw8Rw1R2A has 2,000).
  note <- paste("With fewer than 1,000 level-2 units (here 500), OPG intervals tend to be too",
                "wide; the observed information gives better ones.")
  expect_true(grepl(note, printed(summary(fit, type = "opg")), fixed = TRUE))
  expect_false(grepl("fewer than 1,000", printed(summary(fit))))
  expect_false(grepl("fewer than 1,000", printed(summary(fit_example("L1Cw8Rw1R2A")$fit,
                                                         type = "opg"))))
})

test_that("with se = \"opg\" the run has no MLFS_SE, whatever R's environment holds", {
  need_programs()
  ref <- fit_example("sim")$fit
  d <- read_example("sim")
  old <- Sys.getenv(c("MLFS_SE", "MLFS_ACCEL"), unset = NA)
  Sys.setenv(MLFS_SE = "bogus", MLFS_ACCEL = "bogus")
  on.exit(for (k in names(old))
    if (is.na(old[[k]])) Sys.unsetenv(k) else do.call(Sys.setenv, as.list(old[k])))
  fit <- mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", se = "opg", quiet = TRUE,
                  program = TRUE)
  expect_false(any(file.exists(file.path(fit$dir, se_files("sim")))))
  same_bytes(output_files("sim"), fit$dir, fit_example("sim")$direct)
  expect_identical(vcov(fit), vcov(ref, "opg"))
  expect_identical(summary(fit)$se$type, "opg")
  out <- printed(summary(fit))
  expect_true(grepl("Standard errors: OPG (sim.S2I)", out, fixed = TRUE))
  expect_true(grepl(paste("se = \"observed\" adds the observed-information and",
                          "robust matrices."), out, fixed = TRUE))
  expect_true(grepl("here 500", out, fixed = TRUE))
  for (type in c("observed", "robust"))
    expect_error(vcov(fit, type), paste0("no ", if (type == "robust") "robust" else
                                           "observed-information", " matrix (sim.vcov_", type,
                                         ") in this fit: it ran with se = \"opg\""), fixed = TRUE)
  expect_error(summary(fit, type = "observed"), "it ran with se = \"opg\"", fixed = TRUE)
  expect_error(confint(fit, type = "robust"), "it ran with se = \"opg\"", fixed = TRUE)
  # Had MLFS_SE=bogus or MLFS_ACCEL=bogus reached the program, it would have
  # stopped; with se = "observed" it gets MLFS_SE=observed instead.
  fit2 <- mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", quiet = TRUE, program = TRUE)
  expect_identical(vcov(fit2, "robust"), vcov(ref, "robust"))
})
