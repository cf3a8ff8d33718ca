# The outputs of a fit in lme4's shape (print, summary, VarCorr, getME,
# anova, drop1, tidy) against lme4's fit of the same model by maximum
# likelihood (lmer_ml: its optimiser run to 1e-14, so that the printed
# digits agree).

sleep_pair <- local({
  pair <- NULL
  function() {
    if (is.null(pair)) {
      f <- Reaction ~ Days + (1 + Days | Subject)
      pair <<- list(fit = mlfs(f, data = lme4::sleepstudy, quiet = TRUE),
                    lme4 = lmer_ml(f, lme4::sleepstudy))
    }
    pair
  }
})

# The lines of `out` from the one starting with `from` to the one starting
# with `to`.
lines_between <- function(out, from, to) {
  out[grep(from, out, fixed = TRUE)[1L]:grep(to, out, fixed = TRUE)[1L]]
}

test_that("print() and summary() are headed as lme4's, with its numbers", {
  p <- sleep_pair()
  mine <- capture.output(print(p$fit))
  theirs <- capture.output(print(p$lme4, ranef.comp = c("Variance", "Std.Dev.")))
  expect_identical(mine[1:3], c("Linear mixed model fit by maximum likelihood  ['mlfs']",
                                "Formula: Reaction ~ Days + (1 + Days | Subject)",
                                "   Data: lme4::sleepstudy"))
  # The AIC table, the random effects, the counts and the fixed effects:
  # lme4's lines.
  expect_identical(lines_between(mine, "      AIC", "(Intercept)  "),
                   lines_between(theirs, "      AIC", "(Intercept)  "))
  expect_identical(mine[grep("Fixed Effects:", mine) + 2L],
                   theirs[grep("Fixed Effects:", theirs) + 2L])
  expect_true(any(grepl("^Passes: ", mine)) && any(grepl("^Loop: ", mine)))
  s <- capture.output(print(summary(p$fit)))
  t <- capture.output(print(summary(p$lme4)))
  expect_identical(s[1:3], mine[1:3])
  expect_identical(lines_between(s, "     AIC", "Number of obs"),
                   lines_between(t, "     AIC", "Number of obs")[-(4:7)])  # no scaled residuals
  expect_identical(s[grep("Fixed effects:", s) + 0:1],
                   c("Fixed effects:", "            Estimate Std. Error z value Pr(>|z|)"))
  # lme4's correlations of the fixed effects (from vcov(), as lme4's).
  at <- grep("^Correlation of Fixed Effects:", s)
  expect_identical(s[at + 1L], t[grep("^Correlation of Fixed Effects:", t) + 1L])
  expect_match(s[at + 2L], "^Days -0\\.1[0-9]{2}$")
  expect_false(any(grepl("^Correlation of", capture.output(print(summary(p$fit),
                                                                 correlation = FALSE)))))
  # correlation_of_no_variance: a fixed effect without a positive variance
  # has NA correlations, and no warning.
  bad <- p$fit
  bad$fixed_vcov[2, 2] <- -1e-4
  expect_no_warning(out <- capture.output(print(summary(bad))))
  expect_identical(out[grep("^Correlation of Fixed Effects:", out) + 2L], "Days    NA ")
  # What summary() showed before the head stays: the notes on the standard
  # errors, every estimate and the boundary check.
  expect_true(all(c("Standard errors: observed information",
                    "No boundary flag: v2 lies inside the positive-definite region.") %in% s))
  expect_true(any(grepl("^  var\\(R intercept\\) ", s)))
})

test_that("VarCorr() prints and converts as lme4's", {
  p <- sleep_pair()
  v <- VarCorr(p$fit)
  expect_s3_class(v, "VarCorr.mlfs")
  expect_identical(names(v), "Subject")
  for (comp in list("Std.Dev.", c("Variance", "Std.Dev."), "Variance"))
    expect_identical(capture.output(print(v, comp = comp)),
                     capture.output(print(lme4::VarCorr(p$lme4), comp = comp)))
  for (order in c("cov.last", "lower.tri")) {
    mine <- as.data.frame(v, order = order)
    theirs <- as.data.frame(lme4::VarCorr(p$lme4), order = order)
    expect_identical(mine[c("grp", "var1", "var2")], theirs[c("grp", "var1", "var2")])
    expect_equal(mine$vcov, theirs$vcov, tolerance = 1e-4)
    expect_equal(mine$sdcor, theirs$sdcor, tolerance = 1e-4)
  }
  expect_identical(attr(v, "sc"), sqrt(p$fit$sgRR[1, 1]))
  expect_identical(unname(v$Subject[, ]), unname(p$fit$v2[, ]))
  expect_error(print(v, comp = "SD"), "comp must be one or both of \"Variance\" and \"Std.Dev.\"",
               fixed = TRUE)
})

test_that("VarCorr() of two outcomes: the level-1 covariance is the group Residual", {
  set.seed(2)
  J <- 40
  d <- data.frame(id = rep(seq_len(J), each = 5), x = rnorm(5 * J))
  u <- rnorm(J)
  d$a <- 1 + d$x + u[d$id] + rnorm(5 * J)
  d$b <- -1 + 0.5 * u[d$id] + rnorm(5 * J)
  fit <- mlfs(R = cbind(a, b) ~ x + (1 | id), data = list(R = d), quiet = TRUE)
  vc <- as.data.frame(VarCorr(fit))
  expect_identical(vc$grp, c(rep("id", 3L), rep("Residual", 3L)))
  expect_identical(vc$var1, c(rownames(fit$v2), rownames(fit$v2)[1L], "a", "b", "a"))
  expect_identical(vc$var2, c(NA, NA, rownames(fit$v2)[2L], NA, NA, "b"))
  expect_identical(vc$vcov[4:6], c(fit$sgRR[1, 1], fit$sgRR[2, 2], fit$sgRR[2, 1]))
  expect_null(attr(VarCorr(fit), "sc"))
})

test_that("getME() gives lme4's X, Z, theta, beta, sigma and counts", {
  p <- sleep_pair()
  for (name in c("X", "theta", "beta", "sigma", "n", "p", "q"))
    expect_equal(getME(p$fit, name), lme4::getME(p$lme4, name), tolerance = 1e-4,
                 label = name, ignore_attr = name == "X")
  expect_identical(colnames(getME(p$fit, "X")), names(fixef(p$fit)))
  expect_identical(names(getME(p$fit, "theta")), names(lme4::getME(p$lme4, "theta")))
  expect_equal(as.matrix(getME(p$fit, "Z")), as.matrix(lme4::getME(p$lme4, "Z")),
               ignore_attr = TRUE)
  expect_identical(colnames(getME(p$fit, "Z")), colnames(lme4::getME(p$lme4, "Z")))
  expect_identical(getME(p$fit, "flist"), lme4::getME(p$lme4, "flist"))
  for (name in c("Lambda", "b"))
    expect_equal(as.matrix(getME(p$fit, name)), as.matrix(lme4::getME(p$lme4, name)),
                 tolerance = 1e-4, ignore_attr = TRUE, label = name)
  # Z b is each record's deviation.
  expect_equal(as.vector(getME(p$fit, "Z") %*% getME(p$fit, "b")),
               unname(as.vector(predict(p$fit) - predict(p$fit, re.form = NA))))
  # X beta is the fixed part of the means; lme4's own generic finds the method.
  expect_equal(unname(drop(getME(p$fit, "X") %*% getME(p$fit, "beta"))),
               unname(as.vector(predict(p$fit, re.form = NA))))
  expect_identical(lme4::getME(p$fit, "theta"), getME(p$fit, "theta"))
  expect_identical(getME(p$fit, c("theta", "beta")),
                   list(theta = getME(p$fit, "theta"), beta = getME(p$fit, "beta")))
  expect_identical(tryCatch(getME(p$fit, "thetas"), error = conditionMessage),
                   paste("getME(fit, \"thetas\") is not implemented: the names are \"X\", \"Z\",",
                         "\"Zt\", \"theta\", \"Lambda\", \"Lambdat\", \"b\", \"beta\", \"fixef\",",
                         "\"sigma\", \"y\", \"n\", \"N\", \"p\", \"q\", \"flist\", \"cnms\", \"offset\",",
                         "\"devcomp\"; did you mean \"theta\"?"))
  need_programs()
  two <- fit_example("sim")$fit
  expect_identical(tryCatch(getME(two, "theta"), error = conditionMessage),
                   paste("getME(fit, \"theta\") takes a fit of one kind of record and one outcome,",
                         "as lme4's; this fit has two kinds of records: see VarCorr(), fixef()",
                         "and ranef()"))
})

test_that("anova() rows are named by its arguments as written", {
  p <- sleep_pair()
  m0 <- mlfs(Reaction ~ Days + (1 | Subject), data = lme4::sleepstudy, quiet = TRUE)
  m1 <- p$fit
  fits <- list(small = m0)
  cases <- list(
    list(function() anova(m0, m1), c("m0", "m1")),
    list(function() anova(m1, m0), c("m0", "m1")),          # smallest first, as lme4
    list(function() anova(fits$small, m1), c("fits$small", "m1")),
    list(function() anova(m0, m0), c("m0", "m0.1")))
  for (case in cases)
    expect_identical(rownames(case[[1]]()), case[[2]])
  expect_identical(attr(anova(m1, m0), "heading"),
                   c("Data: lme4::sleepstudy", "Models:", "m0: Reaction ~ Days + (1 | Subject)",
                     "m1: Reaction ~ Days + (1 + Days | Subject)"))
})

test_that("drop1() refits without each fixed term, as lme4's drop1", {
  # Without a random slope's own term the slope's mean is 0, as in lme4's
  # refit (regression: its row was NA).
  for (g in list(normexam ~ standLRT + sex + (standLRT | school),
                 normexam ~ standLRT + sex + schavg + (standLRT | school))) {
    mine <- drop1(mlfs(g, data = mlmRev::Exam, quiet = TRUE), test = "Chisq")
    # lme4's drop1 refits its call in the formula's environment: the data by
    # its name here.
    theirs <- drop1(lme4::lmer(g, data = mlmRev::Exam, REML = FALSE, control = lmer_control()),
                    test = "Chisq")
    expect_identical(names(mine), c("npar", "AIC", "LRT", "Pr(Chi)"))
    expect_identical(rownames(mine), rownames(theirs))
    expect_equal(as.matrix(mine), as.matrix(theirs), tolerance = 1e-6)
    expect_identical(attr(mine, "heading"), c("Single term deletions", "\nModel:", deparse(g)))
  }
  f <- normexam ~ standLRT + sex + schavg + (standLRT | school)
  fit <- mlfs(f, data = mlmRev::Exam, quiet = TRUE)
  expect_identical(names(drop1(fit)), c("npar", "AIC"))
  # summary()'s fixed effects (sex a level-1 d column, schavg a level-2 one:
  # the library's order differs from fixef()'s) are lme4's by name, with
  # lme4's standard errors (fixed_se_is_lme4s: the variances held at their
  # estimates; the observed information's full inverse gives a few percent more
  # here), and so are tidy()'s and the correlations of the fixed effects.
  theirs <- lmer_ml(f, mlmRev::Exam)
  s <- summary(fit)$fixed
  # coef(summary()) is that table, as lme4's (coef(summary(fit))["sexM", "Std. Error"]).
  expect_identical(stats::coef(summary(fit)), s)
  expect_identical(rownames(s), c("(Intercept)", "standLRT", "sexM", "schavg"))
  expect_equal(unname(s[, 1:3]), unname(stats::coef(summary(theirs))), tolerance = 1e-4)
  expect_identical(s[, "Std. Error"], sqrt(diag(vcov(fit))))
  expect_identical(broom::tidy(fit, effects = "fixed")$std.error, unname(s[, "Std. Error"]))
  cor_lines <- function(out) out[grep("^Correlation of Fixed Effects:", out) + 1:4]
  expect_identical(cor_lines(capture.output(print(summary(fit)))),
                   cor_lines(capture.output(print(summary(theirs)))))
  # The library's table after the head keeps the full observed information.
  expect_identical(summary(fit)$coefficients[, "Std. Error"],
                   sqrt(diag(vcov(fit, full = TRUE))))
  expect_identical(rownames(drop1(fit, scope = ~ sex)), c("<none>", "sex"))
})

test_that("tidy() gives broom.mixed's terms for lme4's fits", {
  skip_if_not_installed("broom")
  p <- sleep_pair()
  t <- broom::tidy(p$fit)
  expect_identical(names(t), c("effect", "group", "term", "estimate", "std.error", "statistic",
                               "p.value"))
  expect_identical(t[c("effect", "group", "term")], data.frame(
    effect = c("fixed", "fixed", rep("ran_pars", 4L)),
    group = c(NA, NA, "Subject", "Subject", "Subject", "Residual"),
    term = c("(Intercept)", "Days", "sd__(Intercept)", "cor__(Intercept).Days", "sd__Days",
             "sd__Observation")))
  vc <- as.data.frame(lme4::VarCorr(p$lme4), order = "lower.tri")
  expect_equal(t$estimate[3:6], vc$sdcor, tolerance = 1e-4)
  expect_equal(t$std.error[1:2], unname(sqrt(diag(as.matrix(vcov(p$lme4))))), tolerance = 1e-4)
  expect_identical(broom::tidy(p$fit, effects = "ran_pars"), `rownames<-`(t[3:6, ], NULL))
  expect_identical(names(broom::tidy(p$fit, effects = "fixed", conf.int = TRUE))[8:9],
                   c("conf.low", "conf.high"))
  expect_error(broom::tidy(p$fit, effects = "ran_vals"),
               "effects must be \"fixed\", \"ran_pars\" or both", fixed = TRUE)
})

test_that("a profile's fit prints the same head, with its generic names and two residuals", {
  need_programs()
  fit <- fit_example("sim")$fit
  out <- capture.output(print(fit))
  expect_identical(out[1L],
    "Linear mixed model fit by maximum likelihood  ['mlfs'] of the profile sim (mlfs_sim)")
  expect_match(out[2L], "^Call: mlfs_fit\\(level2 = ")
  vc <- lines_between(out, "Random effects:", "Number of obs")
  expect_identical(substr(vc[-10L], 1L, 24L), c(
    "Random effects:", " Groups     Name        ", " id         R intercept ",
    "            R slope z1  ", "            C intercept ", "            C slope z1  ",
    "            Y2          ", " Residual.R y           ", " Residual.C y           "))
  expect_identical(vc[10L], sprintf("Number of obs: %d, groups:  id, %d", nobs(fit),
                                    fit$counts[["J"]]))
  expect_identical(unique(as.data.frame(VarCorr(fit))$grp), c("id", "Residual.R", "Residual.C"))
})
