# Fits by REML (REML = TRUE) against lmer(REML = TRUE) run to its optimiser's
# limit: the REML criterion to 1e-6 relative, the fixed effects, their
# covariance (vcov()) and the covariances to 1e-4; lme4's head of print() and summary(); anova()
# refitting by ML as lme4's does.

reml_sessions <- list(
  sleepstudy = list(formula = Reaction ~ Days + (Days | Subject),
                    data = function() lme4::sleepstudy),
  exam = list(formula = normexam ~ standLRT + (standLRT | school), data = exam))

reml_fits <- new.env()
reml_fit <- function(name) {
  if (is.null(reml_fits[[name]])) {
    s <- reml_sessions[[name]]
    d <- s$data()
    reml_fits[[name]] <- list(
      fit = mlfs(s$formula, data = d, REML = TRUE, quiet = TRUE),
      lme4 = lme4::lmer(s$formula, data = d, REML = TRUE, control = lmer_control()), data = d)
  }
  reml_fits[[name]]
}

test_that("REML fits: the REML criterion, fixed effects and VarCorr as lmer(REML = TRUE)'s", {
  for (name in names(reml_sessions)) {
    r <- reml_fit(name)
    expect_true(lme4::isREML(r$fit), label = name)
    expect_equal(-2 * as.numeric(logLik(r$fit)), lme4::REMLcrit(r$lme4), tolerance = 1e-6,
                 label = name)
    for (a in c("df", "nobs"))
      expect_equal(attr(logLik(r$fit), a), attr(logLik(r$lme4), a), label = name)
    expect_equal(fixef(r$fit), lme4::fixef(r$lme4), tolerance = 1e-4, label = name)
    # vcov(): the fixed effects' covariance at the REML estimates, lme4's.
    expect_equal(vcov(r$fit), as.matrix(vcov(r$lme4)), tolerance = 1e-4, label = name)
    ours <- as.data.frame(VarCorr(r$fit))
    theirs <- as.data.frame(lme4::VarCorr(r$lme4))
    expect_identical(ours[1:3], theirs[1:3], label = name)
    expect_equal(ours$vcov, theirs$vcov, tolerance = 1e-4, label = name)
    expect_equal(getME(r$fit, "devcomp")$cmp[["REML"]], lme4::REMLcrit(r$lme4),
                 tolerance = 1e-6, label = name)
    # As lme4's, deviance() of a REML fit is the REML criterion, with a warning.
    expect_warning(dev <- deviance(r$fit), "deviance\\(\\) of a fit by REML is its REML criterion")
    expect_identical(dev, -2 * r$fit$loglik)
  }
  # The list form and mlfs_fit() of the columns fit by REML too, to the same maximum.
  d <- pupils_data()
  listed <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, REML = TRUE,
                 quiet = TRUE)
  columns <- mlfs_fit(d$L2, d$R[, c("school", "score", "ses", "girl")], id = "school",
                      y = list(L2 = character(0), R = "score"), z_r = "ses", REML = TRUE,
                      quiet = TRUE)
  expect_true(lme4::isREML(listed))
  expect_true(lme4::isREML(columns))
  expect_equal(unname(coef(columns)), unname(coef(listed)))
  expect_equal(columns$loglik, listed$loglik)
  ml <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE)
  expect_false(lme4::isREML(ml))
  expect_false(isTRUE(all.equal(ml$loglik, listed$loglik)))
})

test_that("print() and summary() of a REML fit open as lme4's", {
  r <- reml_fit("sleepstudy")
  # lme4's lines but its "Control:" line (of lmer_control()), with mlfs's class.
  head_of <- function(x, n) {
    lines <- grep("^Control:", capture.output(x), value = TRUE, invert = TRUE)
    sub("['lmerMod']", "['mlfs']", lines[seq_len(n)], fixed = TRUE)
  }
  expect_identical(capture.output(print(r$fit))[1:4], head_of(print(r$lme4), 4L))
  expect_identical(capture.output(print(summary(r$fit)))[1:6], head_of(summary(r$lme4), 6L))
  expect_match(capture.output(print(r$fit)), "^Passes: [0-9]+   REML log-likelihood: ",
               all = FALSE)
})

test_that("anova() of REML fits refits them by ML, as lme4's", {
  d <- lme4::sleepstudy
  f0 <- Reaction ~ Days + (Days | Subject)
  f1 <- Reaction ~ Days + I(Days^2) + (Days | Subject)
  m0 <- mlfs(f0, data = d, REML = TRUE, quiet = TRUE)
  m1 <- mlfs(f1, data = d, REML = TRUE, quiet = TRUE)
  l0 <- lme4::lmer(f0, data = d, REML = TRUE, control = lmer_control())
  l1 <- lme4::lmer(f1, data = d, REML = TRUE, control = lmer_control())
  expect_message(ours <- anova(m0, m1), "^refitting model\\(s\\) with ML \\(instead of REML\\)")
  theirs <- suppressMessages(anova(l0, l1))
  # lme4 refits with its default optimiser: its refitted maxima agree to about 1e-7.
  expect_identical(rownames(ours), c("m0", "m1"))
  expect_equal(unname(as.matrix(ours)), unname(as.matrix(theirs)), tolerance = 1e-6)
  # refit = FALSE compares the REML criteria, as lme4's.
  expect_equal(unname(as.matrix(anova(m0, m1, refit = FALSE))),
               unname(as.matrix(anova(l0, l1, refit = FALSE))), tolerance = 1e-6)
})
