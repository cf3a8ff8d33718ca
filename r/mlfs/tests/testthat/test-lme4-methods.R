# The methods of formula fits in lme4's idiom, against lme4's fits of the same
# models by maximum likelihood (lmer_ml: its optimiser run to 1e-14). The
# two maxima agree to about 1e-7 relative in the estimates and 1e-11 in the
# log-likelihood; the tolerances below allow ten times that.

sleep_data <- function() {
  s <- lme4::sleepstudy
  # IDs are whole numbers: the subjects' own numbers (308, 309, ...).
  s$Subject <- as.integer(as.character(s$Subject))
  s
}

sleep_fits <- new.env()
sleep_fit <- function(random = "(1 + Days | Subject)") {
  if (is.null(sleep_fits[[random]])) {
    f <- stats::as.formula(paste("Reaction ~ Days +", random))
    s <- sleep_data()
    sleep_fits[[random]] <- list(
      fit = mlfs(R = f, data = list(R = s), quiet = TRUE),
      lme4 = lmer_ml(f, lme4::sleepstudy))
  }
  sleep_fits[[random]]
}

test_that("ranef_not_the_id_column: ranef() is shaped as lme4's, condVar included", {
  r <- sleep_fit()
  mine <- ranef(r$fit, condVar = TRUE)
  theirs <- lme4::ranef(r$lme4, condVar = TRUE)
  expect_identical(names(mine), "Subject")
  expect_identical(names(mine$Subject), c("(Intercept)", "Days"))
  expect_identical(rownames(mine$Subject), rownames(theirs$Subject))
  expect_equal(as.matrix(mine$Subject), as.matrix(theirs$Subject), tolerance = 1e-6)
  pv <- attr(mine$Subject, "postVar")
  expect_identical(dim(pv), c(2L, 2L, 18L))
  expect_equal(unname(pv), attr(theirs$Subject, "postVar"), tolerance = 1e-5)
  expect_identical(ranef(r$fit), mine)  # condVar = TRUE by default, as in lme4
  expect_null(attr(ranef(r$fit, condVar = FALSE)$Subject, "postVar"))
  # Printed as lme4 prints its own: by grouping factor, without the array.
  out <- capture.output(print(mine))
  expect_identical(out[1L], "$Subject")
  expect_identical(tail(out, 1L), "with conditional variances for \"Subject\"")
  expect_false(any(grepl("postVar", out)))
})

test_that("nobs_counts_records: nobs, BIC, deviance and df.residual are lme4's", {
  r <- sleep_fit()
  expect_identical(nobs(r$fit), nobs(r$lme4))
  expect_equal(as.numeric(logLik(r$fit)), as.numeric(logLik(r$lme4)), tolerance = 1e-9)
  expect_equal(BIC(r$fit), BIC(r$lme4), tolerance = 1e-9)
  expect_equal(AIC(r$fit), AIC(r$lme4), tolerance = 1e-9)
  expect_equal(deviance(r$fit), deviance(r$lme4), tolerance = 1e-9)
  expect_identical(deviance(r$fit), -2 * r$fit$loglik)
  expect_identical(df.residual(r$fit), as.integer(df.residual(r$lme4)))
})

test_that("nobs_counts_records: units without records and missing outcomes do not count", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + ses + (1 + ses | school), data = d, quiet = TRUE)
  observed <- sum(!is.na(d$R$score))
  expect_identical(nobs(fit), observed)
  # 5 more rows of data$L2 without records: the units are counted apart.
  more <- d
  more$L2 <- rbind(d$L2, data.frame(school = 9001:9005, size = 1))
  fit5 <- mlfs(R = score ~ girl + ses + (1 + ses | school), data = more, quiet = TRUE)
  expect_identical(nobs(fit5), observed)
  expect_identical(fit5$counts[["J"]], nrow(d$L2) + 5L)
  expect_identical(fit5$counts[["empty"]], 5L)
  expect_equal(BIC(fit5), BIC(fit), tolerance = 1e-9)
  out <- capture.output(print(fit5))
  # lme4's count of observations and groups, then the records and the units
  # without records.
  expect_true(sprintf("Number of obs: %d, groups:  school, %d", observed, nrow(d$L2) + 5L)
              %in% out)
  at <- grep("^Records: ", out)
  expect_identical(out[at + 0:1], c(
    sprintf("Records: %d level-2 units, %d kind-R records (%d observed)", nrow(d$L2) + 5L,
            nrow(d$R), observed),
    "      5 level-2 units of data$L2 have no level-1 records"))
  expect_false(any(grepl("no level-1 records", capture.output(print(fit)))))
  skip_if_not_installed("broom")
  g <- broom::glance(fit5)
  expect_identical(g$nobs, observed)
  expect_identical(g$units, nrow(d$L2) + 5L)
  expect_identical(g$BIC, BIC(fit5))
  expect_identical(g$df.residual, df.residual(fit5))
})

test_that("predict_re_form_ignored: re.form = NA, ~0 and NULL are lme4's", {
  r <- sleep_fit()
  s <- sleep_data()
  without <- predict(r$lme4, re.form = NA)
  with <- predict(r$lme4, re.form = NULL)
  expect_equal(unname(predict(r$fit, re.form = NA)[, 1]), unname(without), tolerance = 1e-6)
  expect_equal(unname(predict(r$fit, re.form = NULL)[, 1]), unname(with), tolerance = 1e-6)
  expect_identical(predict(r$fit, re.form = ~0), predict(r$fit, level = 0))
  expect_identical(predict(r$fit, re.form = NA), predict(r$fit, level = 0))
  expect_identical(predict(r$fit, re.form = NULL), predict(r$fit, level = 1))
  expect_identical(predict(r$fit, newdata = s[1:5, ], re.form = NA),
                   predict(r$fit, level = 0)[1:5, , drop = FALSE])
  expect_identical(tryCatch(predict(r$fit, re.form = ~ (1 | Subject)), error = conditionMessage),
                   paste("re.form = ~(1 | Subject) is not implemented: give re.form = NULL (with",
                         "the units' deviations) or NA or ~0 (without them)"))
  expect_identical(tryCatch(predict(r$fit, level = 1, re.form = NA), error = conditionMessage),
                   "level = 1 and re.form = NA ask for different predictions: give one of them")
})

test_that("anova_refuses_nested_pair: fits of the same data compare as in lme4", {
  small <- sleep_fit("(1 | Subject)")
  big <- sleep_fit()
  mine <- anova(big$fit, small$fit)
  theirs <- anova(big$lme4, small$lme4)
  expect_identical(rownames(mine), c("small$fit", "big$fit"))
  expect_identical(mine$npar, theirs$npar)
  for (col in c("AIC", "BIC", "logLik", "deviance", "Chisq", "Pr(>Chisq)"))
    expect_equal(mine[[col]], theirs[[col]], tolerance = 1e-6, label = col)
  expect_identical(mine$Df, theirs$Df)
})

test_that("anova_refuses_nested_pair: a random slope dropped in kind C, its terms kept fixed", {
  need_programs()
  e <- read_example("sim")
  data <- list(R = e$kind_r, C = e$kind_c, L2 = e$level2)
  fR <- y ~ d1 + w1 * z1 + (1 + z1 | id)
  fit1 <- mlfs(R = fR, C = y ~ d1 + w1 * z1 + (1 + z1 | id), L2 = y ~ w1, data = data,
               quiet = TRUE, se = "opg")
  # z1 and w1:z1 are fixed level-1 terms of kind C here, the mean of the
  # random slope of z1 above: the parameters are named differently.
  fit0 <- mlfs(R = fR, C = y ~ d1 + w1 * z1 + (1 | id), L2 = y ~ w1, data = data,
               quiet = TRUE, se = "opg")
  expect_true(all(c("C fixed z1", "C fixed w1:z1") %in% names(coef(fit0))))
  a <- anova(fit0, fit1)
  expect_identical(rownames(a), c("fit0", "fit1"))
  expect_equal(a$Df[2], length(coef(fit1)) - length(coef(fit0)))
  expect_equal(a$Chisq[2], 2 * (fit1$loglik - fit0$loglik))
  # Other outcomes, or other records, are other data.
  other <- data
  first <- which(!is.na(other$C$y))[1L]
  other$C$y[first] <- other$C$y[first] + 1
  fit2 <- mlfs(R = fR, C = y ~ d1 + w1 * z1 + (1 | id), L2 = y ~ w1, data = other, quiet = TRUE,
               se = "opg")
  expect_identical(tryCatch(anova(fit0, fit2), error = conditionMessage),
                   paste("the fits are not of the same data: fit0 and fit2 differ in the kind-C",
                         "outcomes; a likelihood-ratio test compares fits of the same records",
                         "and outcomes"))
  fit3 <- mlfs(R = fR, L2 = y ~ w1, data = data, quiet = TRUE, se = "opg")
  expect_error(anova(fit0, fit3), "differ in the kinds of records", fixed = TRUE)
})

test_that("se_zero_without_variance: a parameter without a positive variance has SE NA", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + ses + (1 + ses | school), data = d, quiet = TRUE)
  k <- "var(R slope ses)"
  fit$vcov$observed[k, k] <- 0
  s <- summary(fit)$coefficients
  expect_true(all(is.na(s[k, c("Std. Error", "z value", "Pr(>|z|)")])))
  expect_false(anyNA(s[rownames(s) != k, ]))
  expect_true(all(is.na(confint(fit)[k, ])))
  expect_equal(unname(confint(fit)["R fixed girl", ]),
               coef(fit)[["R fixed girl"]] + c(-1, 1) * 1.959963984540054 * s["R fixed girl", 2])
  skip_if_not_installed("broom")
  # tidy()'s fixed effects, with a fixed term's variance set to 0.
  g <- "R fixed girl"
  fit$vcov$observed[g, g] <- 0
  t <- broom::tidy(fit, effects = "fixed", conf.int = TRUE)
  expect_true(all(is.na(unlist(t[t$term == g, c("std.error", "statistic", "p.value",
                                                 "conf.low", "conf.high")]))))
  expect_false(anyNA(unlist(t[t$term != g, -2L])))
})

test_that("arguments_swallowed: what the methods do not implement is an error", {
  need_programs()
  d <- pupils_data()
  fit <- mlfs(R = score ~ girl + ses + (1 + ses | school), data = d, quiet = TRUE)
  profile_fit <- fit_example("sim")$fit
  cases <- list(
    list(function() confint(fit, method = "profile"),
         paste("confint(method = \"profile\") is not implemented: profile and bootstrap intervals",
               "are not implemented yet; method = \"Wald\" (the default) gives Wald intervals",
               "from the covariance that type chooses (\"observed\", \"opg\" or \"robust\")")),
    list(function() confint(profile_fit, method = "boot"),
         paste("confint(method = \"boot\") is not implemented: profile and bootstrap intervals",
               "are not implemented yet; method = \"Wald\" (the default) gives Wald intervals",
               "from the covariance that type chooses (\"observed\", \"opg\" or \"robust\")")),
    list(function() mlfs(R = score ~ ses + (1 | school), data = d, REML = TRUE, loop = "squarem"),
         paste("REML = TRUE needs loop = \"newton\": the REML criterion is maximised by the",
               "Newton finish; leave loop out or give loop = \"newton\"")),
    list(function() summary(fit, REML = TRUE),
         "summary() of an mlfs fit has no argument REML; its arguments are object, type"),
    list(function() predict(fit, random.only = TRUE),
         paste("predict() of an mlfs fit has no argument random.only; its arguments are",
               "object, newdata, level, kind, re.form, allow.new.levels")),
    list(function() ranef(fit, drop = TRUE),
         "ranef() of an mlfs fit has no argument drop; its arguments are object, condVar"),
    list(function() simulate(fit, 1, 2, use.u = TRUE),
         "simulate() of an mlfs fit has no argument use.u; its arguments are object, nsim, seed"),
    list(function() vcov(profile_fit, "observed", TRUE, 1),
         paste("vcov() of an mlfs fit has no argument in that place (an unnamed one); its",
               "arguments are object, type, full")),
    list(function() anova(fit, fit, test = "F"),
         paste("anova() of mlfs fits has no argument test; its arguments are the fits to",
               "compare, and refit")),
    list(function() VarCorr(fit, sigma = 2),
         paste("VarCorr(sigma = ...) is not implemented: the covariances are those of the fit,",
               "on the outcomes' scale; leave sigma out")),
    list(function() ranef(profile_fit, condVar = TRUE),
         paste("ranef(condVar = TRUE) is not available for a fit read from a run folder: the",
               "run writes no conditional covariances (l2res.out holds the means); the fit in",
               "this process (mlfs_fit() without program, or mlfs()) gives them")))
  for (case in cases)
    expect_identical(tryCatch({ case[[1L]](); "no error" }, error = conditionMessage), case[[2L]])
  # REML = FALSE is what mlfs() does anyway.
  expect_identical(coef(mlfs(R = score ~ ses + (1 | school), data = d, REML = FALSE, quiet = TRUE)),
                   coef(mlfs(R = score ~ ses + (1 | school), data = d, quiet = TRUE)))
})

test_that("slow_fit_blames_scale: the slow-fit warning names a singular v2 when v2 is", {
  # mlfs() warns from the library's count of passes and rank of v2: here a
  # fit of the library made to report 5522 passes and rank 1 of 2.
  real <- mlfs:::fit_tables
  slow <- function(...) {
    r <- real(...)
    r$passes <- 5522L
    r$v2_rank <- 1L
    r
  }
  utils::assignInNamespace("fit_tables", slow, "mlfs")
  on.exit(utils::assignInNamespace("fit_tables", real, "mlfs"))
  s <- sleep_data()
  expect_warning(mlfs(R = Reaction ~ Days + (1 + Days | Subject), data = list(R = s), quiet = TRUE),
                 "it ends at a boundary, where v2 has rank 1 of 2 (singular)", fixed = TRUE)
  utils::assignInNamespace("fit_tables", real, "mlfs")
  # v2 of rank 2 of 3, one nearly singular (eigenvalues 2, 1 and 1e-6) and one
  # well inside.
  Q <- qr.Q(qr(matrix(c(1, 2, 0, -1, 1, 3, 2, 0, 1), 3L)))
  v2_of <- function(e) Q %*% diag(e) %*% t(Q)
  expect_warning(mlfs:::slow_fit_warning(5522L, 2L, v2_of(c(2, 1, 0))),
                 paste("the fit took 5522 passes: it ends at a boundary, where v2 has rank 2 of",
                       "3 (singular) and the loop creeps; a random coefficient without",
                       "variance, or one perfectly correlated with another, is the likely",
                       "cause: simplify the random part"), fixed = TRUE)
  expect_warning(mlfs:::slow_fit_warning(5522L, 3L, v2_of(c(2, 1, 1e-6))),
                 paste("the fit took 5522 passes: it creeps towards a boundary, where v2 is",
                       "singular (its smallest eigenvalue is 5e-07 of its largest)"), fixed = TRUE)
  scale <- paste("the fit took 1200 passes: covariates far from 0 or of very different scales",
                 "slow the loop; centring and scaling them often helps")
  expect_warning(mlfs:::slow_fit_warning(1200L, 3L, v2_of(c(2, 1, 0.5))), scale, fixed = TRUE)
  expect_warning(mlfs:::slow_fit_warning(1200L, NA_integer_, v2_of(c(2, 1, 0.5))), scale,
                 fixed = TRUE)
})
