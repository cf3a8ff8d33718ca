# mlfs() and lme4's lmer(REML = FALSE) on the same sessions: mlmRev's Exam
# and bdf, and lme4's sleepstudy. Each fit is written as for lme4, changing
# only the function's name; the table at the end sets the log-likelihoods,
# the largest difference of the fixed effects and the times side by side.
# Run it with demo("lme4", package = "mlfs"); the package's tests run it too.
library(mlfs)
library(lme4)

# One session: the mlfs() fit of `formula` on `data` and lme4's, with their
# times (seconds, elapsed).
side_by_side <- function(name, formula, data) {
  t_mlfs <- system.time(fit <- mlfs(formula, data = data, quiet = TRUE))[["elapsed"]]
  t_lme4 <- system.time(peer <- lmer(formula, data = data, REML = FALSE))[["elapsed"]]
  cat("\n==", name, "\n")
  print(fit)
  print(cbind(mlfs = fixef(fit), lme4 = fixef(peer)[names(fixef(fit))]), digits = 8)
  data.frame(session = name, logLik_mlfs = as.numeric(logLik(fit)),
             logLik_lme4 = as.numeric(logLik(peer)),
             fixef_max_diff = max(abs(fixef(fit) - fixef(peer)[names(fixef(fit))])),
             seconds_mlfs = t_mlfs, seconds_lme4 = t_lme4)
}

sessions <- rbind(
  side_by_side("sleepstudy", Reaction ~ Days + (1 + Days | Subject), sleepstudy),
  # Exam: a factor at level 1 (sex), a unit-level column (schavg, constant
  # within each school: a covariate of the intercept's mean) and a random
  # slope.
  side_by_side("Exam", normexam ~ standLRT * schavg + sex + (standLRT | school), mlmRev::Exam),
  # bdf, one outcome at a time, as lme4 fits them.
  side_by_side("bdf langPOST", langPOST ~ IQ.verb + sex + schoolSES + (1 | schoolNR),
               mlmRev::bdf),
  side_by_side("bdf aritPOST", aritPOST ~ IQ.verb + sex + schoolSES + (1 | schoolNR),
               mlmRev::bdf))

# bdf's two outcomes in one fit: their schools' deviations and their pupils'
# errors correlate. lme4 fits one outcome at a time; the joint fit's
# log-likelihood is at least the sum of the two (each a joint model with
# the correlations held at 0).
both <- mlfs(cbind(langPOST, aritPOST) ~ IQ.verb + sex + schoolSES + (1 | schoolNR),
             data = mlmRev::bdf, quiet = TRUE)
print(both)
print(VarCorr(both), comp = c("Variance", "Std.Dev."))
joint_gain <- as.numeric(logLik(both)) - sum(sessions$logLik_mlfs[3:4])
cat("\nbdf, both outcomes: log-likelihood", format(as.numeric(logLik(both)), nsmall = 4),
    "against", format(sum(sessions$logLik_mlfs[3:4]), nsmall = 4), "for the two apart\n\n")

print(sessions, digits = 10, row.names = FALSE)
