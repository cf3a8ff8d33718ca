# Sessions written for lme4, run with mlfs() in place of lmer(): one data
# frame, factors at both levels, formula functions, factor or character IDs.
# Each fit equals lmer(REML = FALSE) run to its optimiser's limit (lmer_ml):
# the log-likelihood to 1e-6 relative, the fixed effects by name to 1e-4
# (the two maxima agree to about 1e-8), and so do predict(newdata) and the
# marginal means of emmeans.

sessions <- list(
  sleepstudy = list(formula = Reaction ~ Days + (Days | Subject),
                    data = function() lme4::sleepstudy, emmeans = NULL),
  # sexM at level 1; schavg and vr constant within schools (level 2); the
  # cross-level product standLRT:schavg.
  cross_level = list(formula = normexam ~ standLRT * schavg + sex + vr + (standLRT | school),
                     data = exam, emmeans = list(~ sex, ~ vr)),
  functions = list(formula = normexam ~ standLRT + I(standLRT^2) + splines::ns(schavg, 3) +
                     offset(0.1 * standLRT) + sex + (standLRT | school),
                   data = exam, emmeans = list(~ sex)),
  # A factor's random slope, with character IDs.
  factor_slope = list(formula = normexam ~ poly(standLRT, 2) + sex + (sex | school),
                      data = function() transform(exam(), school = as.character(school)),
                      emmeans = list(~ sex))
)

session_fits <- new.env()
session_fit <- function(name) {
  if (is.null(session_fits[[name]])) {
    s <- sessions[[name]]
    d <- s$data()
    session_fits[[name]] <- list(fit = mlfs(s$formula, data = d, quiet = TRUE),
                                 lme4 = suppressMessages(lmer_ml(s$formula, d)), data = d)
  }
  session_fits[[name]]
}

test_that("lme4 sessions: logLik, fixed effects by name, nobs and ranef as lmer's", {
  for (name in names(sessions)) {
    r <- session_fit(name)
    expect_equal(as.numeric(logLik(r$fit)), as.numeric(logLik(r$lme4)), tolerance = 1e-6,
                 label = name)
    expect_identical(names(fixef(r$fit)), names(lme4::fixef(r$lme4)), label = name)
    expect_equal(fixef(r$fit), lme4::fixef(r$lme4), tolerance = 1e-4, label = name)
    expect_identical(dimnames(vcov(r$fit)), rep(list(names(lme4::fixef(r$lme4))), 2L),
                     label = name)
    # vcov_is_lme4s: the covariances held at their estimates (X' V^-1 X),
    # not the fixed block of the whole inverse information (up to 7% off).
    expect_equal(vcov(r$fit), as.matrix(vcov(r$lme4)), tolerance = 1e-4, label = name)
    expect_equal(sqrt(diag(vcov(r$fit))), sqrt(diag(as.matrix(vcov(r$lme4)))), tolerance = 1e-4,
                 label = name)
    # sigma_is_unnamed: one kind, one outcome, as lme4's.
    expect_identical(names(sigma(r$fit)), NULL, label = name)
    expect_equal(sigma(r$fit), sigma(r$lme4), tolerance = 1e-4, label = name)
    expect_identical(nobs(r$fit), nobs(r$lme4), label = name)
    expect_identical(colnames(model.matrix(r$fit)), colnames(lme4::getME(r$lme4, "X")),
                     label = name)
    expect_equal(coef(r$fit), lapply(coef(r$lme4), as.data.frame), tolerance = 1e-4,
                 label = name)
    re <- ranef(r$fit)[[1L]]
    theirs <- lme4::ranef(r$lme4)[[1L]]
    expect_identical(dimnames(re), dimnames(theirs), label = name)
    expect_equal(as.matrix(re), as.matrix(theirs), tolerance = 1e-4, label = name)
  }
})

test_that("lme4 sessions: predict() of the records and of newdata, new units included", {
  for (name in names(sessions)) {
    r <- session_fit(name)
    expect_equal(predict(r$fit), predict(r$lme4), tolerance = 1e-6, label = name)
    nd <- r$data[c(1, 2, 30, 170), ]
    expect_equal(predict(r$fit, newdata = nd), predict(r$lme4, newdata = nd), tolerance = 1e-6,
                 label = name)
    expect_equal(predict(r$fit, newdata = nd, re.form = NA),
                 predict(r$lme4, newdata = nd, re.form = NA), tolerance = 1e-6, label = name)
    # Rows 3 and 4 of units the fit does not hold: their fixed part only.
    id <- all.vars(lme4::findbars(sessions[[name]]$formula)[[1L]][[3L]])
    nd[[id]] <- as.character(nd[[id]])
    nd[[id]][3:4] <- "new"
    ours <- predict(r$fit, newdata = nd, allow.new.levels = TRUE)
    expect_equal(ours, predict(r$lme4, newdata = nd, allow.new.levels = TRUE), tolerance = 1e-6,
                 label = name)
    expect_identical(ours[3:4], predict(r$fit, newdata = nd, re.form = NA)[3:4], label = name)
    expect_error(predict(r$fit, newdata = nd), paste0("^new levels detected in newdata: new; ",
                 "allow.new.levels = TRUE predicts them without a deviation$"), label = name)
  }
})

test_that("lme4 sessions: emmeans' marginal means as lme4's", {
  skip_if_not_installed("emmeans")
  for (name in names(sessions)) {
    r <- session_fit(name)
    for (means_formula in sessions[[name]]$emmeans) {
      ours <- as.data.frame(emmeans::emmeans(r$fit, means_formula))
      theirs <- as.data.frame(emmeans::emmeans(r$lme4, means_formula, lmer.df = "asymptotic",
                                                data = r$data))
      expect_identical(ours[[1L]], theirs[[1L]], label = name)
      expect_equal(ours$emmean, theirs$emmean, tolerance = 1e-6, label = name)
      expect_identical(ours$df, theirs$df, label = name)
      # emmeans_se_is_lme4s: from vcov(), lme4's covariance of the fixed effects.
      expect_equal(ours$SE, theirs$SE, tolerance = 1e-4, label = name)
    }
  }
})

test_that("update(), formula(), terms() and model.frame() as lme4's", {
  r <- session_fit("cross_level")
  Exam <- r$data
  fit <- mlfs(normexam ~ standLRT * schavg + sex + vr + (standLRT | school), data = Exam,
              quiet = TRUE)
  expect_identical(deparse(formula(fit)), deparse(sessions$cross_level$formula))
  expect_identical(attr(terms(fit), "term.labels"),
                   attr(terms(r$lme4), "term.labels"))
  expect_identical(names(model.frame(fit)), names(model.frame(r$lme4)))
  expect_identical(dim(model.frame(fit)), dim(model.frame(r$lme4)))
  smaller <- update(fit, . ~ . - sex)
  theirs <- lmer_ml(update(formula(r$lme4), . ~ . - sex), Exam)
  expect_identical(names(fixef(smaller)), names(lme4::fixef(theirs)))
  expect_equal(as.numeric(logLik(smaller)), as.numeric(logLik(theirs)), tolerance = 1e-6)
  # New data: the schools of the first half.
  half <- Exam[as.integer(Exam$school) <= 30, ]
  sub <- update(fit, data = half)
  expect_identical(nobs(sub), nrow(half))
  expect_equal(as.numeric(logLik(sub)), as.numeric(logLik(lmer_ml(formula(fit), half))),
               tolerance = 1e-6)
  # update() of the list form too.
  s <- transform(lme4::sleepstudy, Subject = as.integer(as.character(Subject)))
  listed <- mlfs(R = Reaction ~ Days + (Days | Subject), data = list(R = s), quiet = TRUE)
  fewer <- update(listed, data = list(R = s[s$Days < 8, ]))
  expect_identical(nobs(fewer), sum(s$Days < 8))
  expect_identical(deparse(formula(fewer)), "Reaction ~ Days + (Days | Subject)")
  # Without the random slope's column its mean is 0, as lme4's (regression:
  # refused); anova() of the two fits is lme4's, and the list form fits the
  # same model.
  sleep <- lme4::sleepstudy
  full <- list(fit = mlfs(Reaction ~ Days + (Days | Subject), data = sleep, quiet = TRUE),
               lme4 = lmer_ml(Reaction ~ Days + (Days | Subject), sleep))
  zero <- update(full$fit, . ~ . - Days)
  theirs <- lmer_ml(update(formula(full$lme4), . ~ . - Days), sleep)
  expect_identical(deparse(formula(zero)), deparse(formula(theirs)))
  expect_identical(names(fixef(zero)), names(lme4::fixef(theirs)))
  expect_equal(fixef(zero), lme4::fixef(theirs), tolerance = 1e-4)
  expect_equal(as.numeric(logLik(zero)), as.numeric(logLik(theirs)), tolerance = 1e-6)
  expect_identical(names(coef(zero)$Subject), names(coef(theirs)$Subject))
  columns <- c("npar", "AIC", "BIC", "logLik", "deviance", "Chisq", "Df", "Pr(>Chisq)")
  expect_equal(as.matrix(anova(zero, full$fit)[, columns]),
               as.matrix(anova(theirs, full$lme4)[, columns]), tolerance = 1e-6,
               ignore_attr = TRUE)
  listed0 <- mlfs(R = Reaction ~ 1 + (Days | Subject), data = list(R = s), quiet = TRUE)
  expect_equal(listed0$loglik, zero$loglik, tolerance = 1e-10)
  # The map of each column to its element of the library's estimates: sexM
  # fixed at level 1, schavg and vr in the intercept's mean, standLRT the
  # slope's mean, the cross-level product fixed.
  map <- fit$model$fixed_map
  expect_identical(names(fit$coefficients)[map$alpha],
                   c("R intercept ~ 1", "R slope standLRT ~ 1", "R intercept ~ schavg",
                     "R fixed sexM", "R intercept ~ vrmid 50%", "R intercept ~ vrtop 25%",
                     "R fixed standLRT:schavg"))
})

test_that("an outcome that is an expression of columns, log(y), as lme4 takes it", {
  f <- log(Reaction) ~ Days + (Days | Subject)
  fit <- mlfs(f, data = lme4::sleepstudy, quiet = TRUE)
  theirs <- lmer_ml(f, lme4::sleepstudy)
  expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(theirs)), tolerance = 1e-6)
  expect_equal(fixef(fit), lme4::fixef(theirs), tolerance = 1e-4)
  expect_equal(predict(fit), predict(theirs), tolerance = 1e-6)
  expect_identical(tryCatch(mlfs_impute(fit, 2), error = conditionMessage),
                   paste("mlfs_impute(): the outcome log(Reaction) is not a column of the data;",
                         "the imputations fill in columns: compute it as a column of its own",
                         "and fit again"))
  s <- lme4::sleepstudy
  s$Reaction[4] <- -1
  expect_identical(tryCatch(suppressWarnings(mlfs(f, data = s, quiet = TRUE)),
                            error = conditionMessage),
                   paste("the outcome column \"log(Reaction)\" of s is NaN in row 4; a missing",
                         "outcome is NA"))
})

test_that("the list form takes factor and text IDs, coded alike in every frame", {
  s <- transform(lme4::sleepstudy, Subject = as.integer(as.character(Subject)))
  units <- data.frame(Subject = unique(s$Subject), w = seq(-1, 1, length.out = 18))
  f <- Reaction ~ w + Days + (Days | Subject)
  numbers <- mlfs(R = f, data = list(R = s, L2 = units), quiet = TRUE)
  named <- mlfs(R = f, data = list(R = transform(s, Subject = factor(paste0("s", Subject))),
                                   L2 = transform(units, Subject = paste0("s", Subject))),
                quiet = TRUE)
  expect_equal(coef(named), coef(numbers), tolerance = 1e-10)
  expect_identical(rownames(ranef(named)$Subject), paste0("s", rownames(ranef(numbers)$Subject)))
  expect_identical(residuals(named)$Subject, paste0("s", residuals(numbers)$Subject))
  # New records of a unit named by text: its deviation, and none for a new one.
  nd <- data.frame(Subject = c("s308", "new"), Days = 3)
  p <- predict(named, newdata = list(R = nd, L2 = data.frame(Subject = c("s308", "new"),
                                                             w = 0)))
  b <- ranef(named)$Subject["s308", ]
  expect_equal(unname(p[1, 1] - p[2, 1]), b[["(Intercept)"]] + 3 * b[["Days"]],
               tolerance = 1e-9)
  # 100000 as a number and as text is one ID.
  big <- s
  big$Subject[big$Subject == 308] <- 100000
  u2 <- transform(units, Subject = replace(Subject, Subject == 308, 100000))
  fit <- mlfs(R = f, data = list(R = big, L2 = transform(u2, Subject = sprintf("%d", Subject))),
              quiet = TRUE)
  expect_identical(nobs(fit), nobs(numbers))
})

test_that("several outcomes of one frame: fixef() names outcome:column", {
  d <- exam()[1:800, ]
  d$other <- d$standLRT + stats::rnorm(nrow(d))
  d$girl <- as.numeric(d$sex == "F")
  f <- cbind(normexam, other) ~ girl + (1 | school)
  fit <- mlfs(f, data = d, quiet = TRUE)
  expect_identical(names(fixef(fit)), c("normexam:(Intercept)", "normexam:girl",
                                        "other:(Intercept)", "other:girl"))
  expect_identical(names(fit$coefficients)[fit$model$fixed_map$alpha],
                   c("R[normexam] intercept ~ 1", "R[normexam] fixed girl",
                     "R[other] intercept ~ 1", "R[other] fixed girl"))
  # The same model in the list form (every covariate at level 1).
  d$school <- as.integer(d$school)
  list_fit <- mlfs(R = f, data = list(R = d), quiet = TRUE)
  expect_equal(fit$loglik, list_fit$loglik, tolerance = 1e-10)
  expect_identical(dim(predict(fit)), c(800L, 2L))
})

test_that("the messages of one frame name it, the column and the row", {
  d <- lme4::sleepstudy
  na_id <- transform(d, Subject = as.character(Subject))
  na_id$Subject[7] <- NA
  f <- Reaction ~ Days + (Days | Subject)
  sleep <- d
  cases <- list(
    list(quote(mlfs(f, data = na_id)),
         paste("the ID column \"Subject\" of na_id is missing (NA) in row 7; every row needs",
               "the ID of its unit: give it, or leave the row out")),
    list(quote(mlfs(Reaction ~ Dys + (1 | Subject), data = sleep)),
         "sleep has no column \"Dys\"; did you mean \"Days\"?"),
    list(quote(mlfs(Reaction ~ Days + (Days | Subjet), data = sleep)),
         paste("the grouping column \"Subjet\" of the random part ((Days | Subjet)) is not a",
               "column of sleep; did you mean \"Subject\"?")),
    list(quote(mlfs(Reaction ~ log(Days - 1) + (1 | Subject), data = sleep)),
         paste("the fixed-part column \"log(Days - 1)\" is NaN in row 1 of sleep; every record",
               "needs its covariates (only outcomes may be missing): give them, or leave the",
               "row out")),
    list(quote(mlfs(Reaction ~ Days + (Days || Subject), data = sleep)),
         paste("the random part (Days || Subject) is not implemented: the model's unit",
               "coefficients are correlated; give (1 + x | id)")),
    list(quote(mlfs(Reaction ~ Days + (1 | Subject) + (0 + Days | Subject), data = sleep)),
         "the formula needs one random part (1 + x | id), not 2"),
    list(quote(mlfs(f, data = sleep, weights = Days)),
         paste("weights = is not implemented: mlfs() fits records of equal weight; leave",
               "weights out")),
    list(quote(mlfs(f, data = sleep, subset = Days > 2)),
         "subset = is not implemented: give data = the rows to fit, data[rows, ]"),
    list(quote(mlfs(f, data = sleep, verbose = "yes")),
         "verbose must be one number (lme4's: 0 silent, more than 0 prints a line per pass)"),
    list(quote(mlfs(f, data = sleep, quiet = NA)),
         "quiet must be TRUE or FALSE (or left out: then verbose decides)"),
    list(quote(mlfs(f, data = sleep, control = list(maxit = 5))),
         paste("control takes lme4's lmerControl(), which mlfs() accepts and does not use",
               "(its own loop is loop =)")),
    list(quote(mlfs(f, data = sleep, REML = NA)),
         "REML must be TRUE or FALSE (FALSE, the default: maximum likelihood)"),
    list(quote(mlfs(f, data = sleep, REML = TRUE, loop = "none")),
         paste("REML = TRUE needs loop = \"newton\": the REML criterion is maximised by the",
               "Newton finish; leave loop out or give loop = \"newton\"")))
  for (case in cases)
    expect_identical(suppressWarnings(tryCatch(eval(case[[1L]]), error = conditionMessage)),
                     case[[2L]], label = deparse(case[[1L]]))
})

test_that("mlfs() is silent by default, as lmer(); verbose > 0 prints a line per pass", {
  f <- Reaction ~ Days + (Days | Subject)
  lines <- function(...)
    capture.output(fit <- mlfs(f, data = lme4::sleepstudy, ...), type = "message")
  # quiet, when given, wins over verbose.
  cases <- list(list(args = list(), lines = FALSE), list(args = list(verbose = 1L), lines = TRUE),
                list(args = list(verbose = TRUE), lines = TRUE),
                list(args = list(quiet = FALSE), lines = TRUE),
                list(args = list(verbose = 2L, quiet = TRUE), lines = FALSE),
                list(args = list(verbose = 0L, quiet = FALSE), lines = TRUE))
  for (case in cases) {
    out <- do.call(lines, case$args)
    expect_identical(length(out) > 0L, case$lines, label = deparse(case$args))
    if (case$lines) expect_match(out[1L], "^pass 1: log-likelihood -1195\\.527767, rise 1")
  }
})

test_that("lme4's control = lmerControl() is taken and changes nothing", {
  r <- session_fit("sleepstudy")
  fit <- mlfs(sessions$sleepstudy$formula, data = lme4::sleepstudy, quiet = TRUE,
              control = lme4::lmerControl(optimizer = "bobyqa"))
  expect_identical(fixef(fit), fixef(r$fit))
})

test_that("a unit-level column must hold one value per unit of newdata", {
  r <- session_fit("cross_level")
  nd <- r$data[1:2, ]
  nd$schavg[2] <- nd$schavg[2] + 1
  expect_identical(tryCatch(predict(r$fit, newdata = nd), error = conditionMessage),
                   paste("the unit-level column \"schavg\" takes two values in unit 1 of newdata",
                         "(rows 1 and 2); a unit holds one value of it"))
  expect_equal(predict(r$fit, newdata = nd, re.form = NA),
               predict(r$lme4, newdata = nd, re.form = NA), tolerance = 1e-6)
})

test_that("fitted(), residuals() and simulate() of one frame", {
  r <- session_fit("sleepstudy")
  expect_equal(fitted(r$fit), fitted(r$lme4), tolerance = 1e-6)
  expect_equal(residuals(r$fit), residuals(r$lme4), tolerance = 1e-4)
  sims <- simulate(r$fit, nsim = 2, seed = 3)
  expect_identical(dim(sims), dim(simulate(r$lme4, nsim = 2, seed = 3)))
  expect_identical(names(sims), c("sim_1", "sim_2"))
  expect_false(identical(sims$sim_1, r$data$Reaction))
  expect_identical(simulate(r$fit, nsim = 1, seed = 3)$sim_1, sims$sim_1)
})

test_that("contrasts as lme4 takes them, kept for predict() and emmeans", {
  skip_if_not_installed("emmeans")
  d <- exam()
  f <- normexam ~ standLRT + vr + sex + (1 | school)
  cs <- list(vr = "contr.sum", sex = "contr.sum")
  fit <- mlfs(f, data = d, contrasts = cs, quiet = TRUE)
  theirs <- lme4::lmer(f, d, REML = FALSE, contrasts = cs)
  expect_identical(names(fixef(fit)), names(lme4::fixef(theirs)))
  expect_equal(fixef(fit), lme4::fixef(theirs), tolerance = 1e-4)
  nd <- d[c(5, 900), ]
  expect_equal(predict(fit, newdata = nd), predict(theirs, newdata = nd), tolerance = 1e-5)
  expect_equal(as.data.frame(emmeans::emmeans(fit, ~ vr))$emmean,
               as.data.frame(emmeans::emmeans(theirs, ~ vr, data = d,
                                             lmer.df = "asymptotic"))$emmean, tolerance = 1e-5)
})
