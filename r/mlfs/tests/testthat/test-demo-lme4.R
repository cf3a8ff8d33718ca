# The demo "lme4" (demo/lme4.R) runs as written and agrees with lme4: the
# log-likelihoods to 1e-6 relative, the fixed effects by name to 1e-4 (lme4's
# default optimiser stops near 1e-6 of the maximum).

test_that("the lme4 demo runs and each session equals lmer(REML = FALSE)", {
  file <- system.file("demo", "lme4.R", package = "mlfs")
  expect_true(nzchar(file))
  env <- new.env()
  capture.output(sys.source(file, envir = env))
  s <- env$sessions
  expect_identical(s$session, c("sleepstudy", "Exam", "bdf langPOST", "bdf aritPOST"))
  expect_equal(s$logLik_mlfs, s$logLik_lme4, tolerance = 1e-6)
  expect_lt(max(s$fixef_max_diff), 1e-4)
  expect_gt(env$joint_gain, 0)
  expect_identical(names(VarCorr(env$both)$schoolNR[1, ]),
                   c("langPOST:(Intercept)", "aritPOST:(Intercept)"))
})
