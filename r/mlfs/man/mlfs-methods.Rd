\name{mlfs-methods}
\alias{mlfs-methods}
\alias{coef.mlfs}
\alias{fixef.mlfs}
\alias{vcov.mlfs}
\alias{logLik.mlfs}
\alias{nobs.mlfs}
\alias{deviance.mlfs}
\alias{df.residual.mlfs}
\alias{confint.mlfs}
\alias{sigma.mlfs}
\alias{VarCorr.mlfs}
\alias{ranef.mlfs}
\alias{print.ranef.mlfs}
\alias{residuals.mlfs}
\alias{predict.mlfs}
\alias{fitted.mlfs}
\alias{print.mlfs}
\alias{summary.mlfs}
\alias{print.summary.mlfs}
\alias{coef.summary.mlfs}
\alias{anova.mlfs}
\alias{simulate.mlfs}
\alias{plot.mlfs}
\title{Methods for fits of class mlfs}
\description{
One class, \code{"mlfs"}, holds every fit: of \code{\link{mlfs}} (formulas), of
\code{\link{mlfs_fit}} with or without a profile (in this process, or by the built
program with \code{program =}), and of a run folder read by \code{\link{mlfs_read}}.
Every method answers every fit alike, with two exceptions a fit of a run folder has:
no conditional covariances of the units (\code{ranef(condVar = TRUE)}) and no library
fit to draw imputations from (\code{\link{mlfs_impute}}).

\code{coef} gives every estimate (alpha, then the distinct elements of v2, sgRR and
sgCC), \code{fixef} alpha; \code{vcov} their covariance (the observed information's by
default, \code{type = "opg"} or \code{"robust"}); \code{confint} Wald intervals from
it; \code{logLik}, with \code{nobs} the number of level-1 records with an observed
outcome (of either kind), as \pkg{lme4} counts the rows it fits, so that \code{AIC}
and \code{BIC} are \pkg{lme4}'s (the level-2 units are \code{fit$counts[["J"]]};
\code{print} shows both, and how many units have no records); \code{deviance} -2
log-likelihood (of a fit by REML, the REML criterion, with a warning, as \pkg{lme4}'s;
\code{isREML} says which, when \pkg{lme4} is loaded); \code{df.residual} \code{nobs}
less the number of parameters, as \pkg{lme4}'s; \code{sigma} the level-1 standard
deviations, named per kind (and outcome), of a fit of one data frame with one
outcome one unnamed number, as \pkg{lme4}'s; \code{VarCorr} the covariances of the
random effects and the residuals, printing as \pkg{lme4}'s (see
\code{\link{mlfs-lme4-output}});
\code{ranef} the units' conditional means of their level-2 vector, shaped as
\pkg{lme4}'s; \code{residuals} the records' residuals from their units' conditional
means in input order, with the ID and the row; \code{predict} the records' means, also
of new records, and \code{fitted} those of level 1; \code{anova} likelihood-ratio tests
of fits of the same data (fits by REML refitted by maximum likelihood first, as
\pkg{lme4}'s, unless \code{refit = FALSE}); \code{simulate} draws of the outcomes from the fitted model
in the input's layout (a list of \code{nsim} lists of the data frames, their outcome
columns drawn, missing where the data miss them); \code{plot} a caterpillar plot of
the units' conditional deviations of one coefficient with their intervals. When the
package \pkg{generics} (or \pkg{broom}) is installed, \code{tidy()} and
\code{glance()} work on a fit (\code{tidy} as \pkg{broom.mixed}'s of \pkg{lme4}'s
fits, see \code{\link{mlfs-lme4-output}}; \code{glance} gives \code{nobs}, \code{units},
\code{logLik}, \code{AIC}, \code{BIC}, \code{deviance}, \code{df.residual} and
\code{passes}), so that pooling tools such as \code{mice::pool()} take a list of fits.

An argument a method does not take (\code{summary(fit, REML = TRUE)}) or a choice it
does not implement (\code{confint(fit, method = "profile")}) is an error that says so.
}
\usage{
\method{coef}{mlfs}(object, ...)
\method{fixef}{mlfs}(object, ...)
\method{vcov}{mlfs}(object, type = c("observed", "opg", "robust"), full = FALSE, ...)
\method{logLik}{mlfs}(object, ...)
\method{nobs}{mlfs}(object, ...)
\method{deviance}{mlfs}(object, ...)
\method{df.residual}{mlfs}(object, ...)
\method{confint}{mlfs}(object, parm, level = 0.95,
        type = c("observed", "opg", "robust"), method = "Wald", ...)
\method{sigma}{mlfs}(object, ...)
\method{VarCorr}{mlfs}(x, sigma = 1, ...)
\method{ranef}{mlfs}(object, condVar = TRUE, ...)
\method{residuals}{mlfs}(object, kind = c("R", "C"), ...)
\method{predict}{mlfs}(object, newdata = NULL, level = 1L, kind = c("R", "C"),
        re.form = NULL, allow.new.levels = FALSE, ...)
\method{fitted}{mlfs}(object, kind = c("R", "C"), ...)
\method{print}{mlfs}(x, digits = max(3L, getOption("digits") - 3L),
        ranef.comp = c("Variance", "Std.Dev."), ...)
\method{summary}{mlfs}(object, type = c("observed", "opg", "robust"), ...)
\method{print}{summary.mlfs}(x, digits = max(3L, getOption("digits") - 3L),
        ranef.comp = c("Variance", "Std.Dev."), correlation = NULL, ...)
\method{coef}{summary.mlfs}(object, ...)
\method{anova}{mlfs}(object, ..., refit = TRUE)
\method{simulate}{mlfs}(object, nsim = 1, seed = NULL, ...)
\method{plot}{mlfs}(x, which = 1L, level = 0.95, ...)
\method{print}{ranef.mlfs}(x, ...)
}
\arguments{
  \item{object, x}{a fit, its summary, or (\code{print}) the result of \code{ranef}.}
  \item{type}{the covariance matrix of the estimates: \code{"observed"} (the inverse of
    the observed information), \code{"opg"} (\code{S2I}) or \code{"robust"} (the
    sandwich). Missing: the observed one when the fit has it (\code{se = "observed"},
    the default), else \code{"opg"}.}
  \item{full}{for a fit of one data frame, whose \code{vcov} is by default that of
    the fixed effects with the covariances held at their estimates (as \pkg{lme4}'s;
    with \code{type} given, the fixed block of that matrix), \code{TRUE} gives that of
    all the parameters, as every fit of the list form does.}
  \item{allow.new.levels}{for a fit of one data frame: \code{TRUE} predicts records of
    units the fit does not hold without a deviation; \code{FALSE} (as in \pkg{lme4})
    makes them an error.}
  \item{parm}{names or positions of parameters; all when missing.}
  \item{method}{\code{"Wald"}, the only intervals there are; profile and bootstrap
    intervals are not implemented yet, and asking for them is an error.}
  \item{sigma}{1; another value (a scale of the covariances) is not implemented and is
    an error.}
  \item{condVar}{also the conditional covariances (by default, as in \pkg{lme4}, when
    the fit has them: a fit of a run folder has none, and \code{condVar = TRUE} given
    for one is an error).}
  \item{kind}{the kind of records.}
  \item{newdata}{records to predict: a data frame of the kind's records, or a list with
    it and \code{L2}, the frame of their units (by default the fit's); units that the
    fit does not hold get no deviation.}
  \item{level}{0 or 1 (\code{predict}: 0 the fixed part and offsets, 1 with the units'
    conditional deviations); the confidence level (\code{confint}); the level of the
    intervals (\code{plot}).}
  \item{re.form}{as in \pkg{lme4}: \code{NULL} (the default) with the units'
    deviations, \code{NA} or \code{~0} without them (level 0); other formulas are not
    implemented and are an error.}
  \item{nsim, seed}{the number of draws, and the seed of R's generator.}
  \item{which}{the coefficient: its number, its name among the rows of v2, or its
    column name in \code{ranef}.}
  \item{digits}{digits to print.}
  \item{ranef.comp}{the columns of the random effects' table of \code{print} and
    \code{summary}: \code{"Variance"}, \code{"Std.Dev."} or both.}
  \item{correlation}{\code{summary}'s print of the correlations of the fixed effects:
    \code{TRUE}, \code{FALSE}, or \code{NULL} (the default) for them when there are at
    most 12, as \pkg{lme4}'s.}
  \item{refit}{\code{anova}: \code{TRUE} (the default, as \pkg{lme4}'s) refits fits by
    REML by maximum likelihood, with \pkg{lme4}'s message; \code{FALSE} compares them as
    they are.}
  \item{...}{further fits for \code{anova}, graphical arguments for \code{plot},
    arguments of \code{print.data.frame} for the result of \code{ranef}; else none (any
    is an error that names it).}
}
\details{
The names of the estimates are the library's, in the scheme of \code{mlfs_summary} and
in the order of \code{S2I}, with the data's column names: the elements of \code{alpha}
(\code{R fixed girl}, ..., \code{C fixed d1}, ..., \code{R intercept ~ 1},
\code{R slope ses ~ size}, ..., \code{Y2 ~ 1}, ...), the distinct elements of \code{v2}
row by row along the upper triangle (\code{var(R intercept)},
\code{cov(R intercept, R slope ses)}, ...), then \code{var(R level-1 error)} and
\code{var(C level-1 error)}; several outcomes of a kind are named in brackets
(\code{R[read] intercept ~ 1}, \code{cov(R[read], R[math] level-1 errors)}). A fit read
from a run folder has the generic names (w1, z1, d1, ...), as \code{mlfs_summary}
prints them.

\code{vcov} gives one of three covariance matrices of the estimates, named by the
parameters:
\describe{
  \item{\code{"opg"}}{\code{S2I}, the inverse of the summed outer products of the units'
    scores (the outer-product information), always there. Right for many units; with
    few (under a thousand or so) its intervals tend to be too wide.}
  \item{\code{"observed"}}{the inverse of the negative Hessian of the log-likelihood at
    the final estimates (a run's \file{<name>.vcov_observed}). What mixed-model software
    reports by default, and the right choice when the model holds.}
  \item{\code{"robust"}}{the sandwich \eqn{H^{-1} B H^{-1}}{H^-1 B H^-1} (B the summed
    outer products of the units' scores at the final estimates; a run's
    \file{<name>.vcov_robust}): valid when the normal distributions or the variance
    model are wrong, as long as the units are independent; it needs more units to be
    stable.}
}
The last two are there when the fit ran with \code{se = "observed"} and could form
them; asking for one that is not there is an error that says why (the fit ran with
\code{se = "opg"}, or a negative Hessian that is not positive definite). A run's
matrices are read from the program's files exactly: every element is the double the
program computed; a covariance file is read only when its first line holds the hash of
the final values of the same run, and one from another run is an error.

\code{summary} and \code{confint} use the matrix \code{type} (by default the observed
one when there, else \code{S2I}, as \code{mlfs_summary} chooses). The standard errors
are the square roots of its diagonal; a parameter whose variance there is not positive
has \code{NA} (and \code{NA} z, p and interval). The summary adds z values, two-sided
p-values and 95\% Wald intervals (the normal quantile the library's), by block of
parameters; its print says which matrix it used (with \code{S2I} at fewer than 1,000
level-2 units also that its intervals tend to be too wide there), and gives the
library's boundary check of \code{mlfs_summary}: it warns when the fit lies on or near
the boundary of the parameter space (a singular or near singular \code{v2}).
\code{confint} gives the matrix used as the attribute \code{"se"} of its result.

\code{ranef} gives, as \pkg{lme4} does, a list with one element named after the
grouping column (\code{school} for \code{(1 + ses | school)}, the \code{id} column of
\code{mlfs_fit}): a data frame with a row per level-2 unit in input order, its row names
the units' IDs, and a column per row of \code{v2}, named as \pkg{lme4} names them
(\code{"(Intercept)"}, \code{"ses"}) when the model has one kind of records with one
outcome and no level-2 outcome, else by the rows of \code{v2} (\code{"R intercept"},
\code{"C slope z1"}, \code{"Y2"}). With
\code{condVar = TRUE} the data frame has the attribute \code{"postVar"}, the
conditional covariances (an array d2 x d2 x J), as \pkg{lme4}'s.

\code{residuals} gives a data frame with a row per record of the kind in input order:
the ID, the row of the input frame and a column per outcome, \code{NA} where the
outcome is missing (and, for a fit of a run folder, at a record the run's residual
file does not hold).

\code{anova} takes fits of the same data: the same level-2 units and the same records
of each kind with the same outcome values (the formulas may differ in any other way,
e.g. a random slope dropped and its terms kept as fixed terms), and orders them by
their number of parameters; each row (named by the argument as written in the call,
\code{anova(m0, m1)} giving rows \code{m0} and \code{m1}) tests the fit against the
one before it, as in \pkg{lme4}, under \pkg{lme4}'s heading (the data, then each
model's formula). Fits of other data are an error.

\code{print} is headed as \pkg{lme4}'s print of its fits: the title, the formula and
the data (a profile's fit: its call), the AIC, BIC, log-likelihood, deviance and
residual degrees of freedom, the random effects (\code{VarCorr}, with variances and
standard deviations by default), the counts of observations and groups, and the fixed
effects; then the records and units, the passes and the loop. \code{summary} has
\pkg{lme4}'s summary head (without the scaled residuals) and table of the fixed
effects (with z values and p-values) and their correlations, then the standard errors' notes, every estimate
with its interval, and the boundary check.

Offsets (\code{offset()} terms of the formulas) are in \code{predict}, \code{fitted}
and \code{simulate}; \code{residuals} are the outcomes less \code{fitted}.
}
\value{As described; \code{summary} returns an object of class \code{"summary.mlfs"}
  whose \code{coefficients} matrix has the columns Estimate, Std. Error, z value,
  Pr(>|z|), lower and upper (a row per parameter), whose \code{fixed} is \pkg{lme4}'s
  table of the fixed effects (Estimate, Std. Error, z value, Pr(>|z|)) named and
  ordered as \code{fixef()}, whose \code{se} says which matrix it used
  (\code{se$type}: \code{"observed"}, \code{"opg"} or \code{"robust"}), and whose
  \code{boundary} holds the boundary check (\code{boundary$flag}: \code{NULL} for
  none). \code{coef()} of the summary of a fit of one frame is \code{fixed}, as
  \code{coef()} of \pkg{lme4}'s summary; of other fits, \code{coefficients}.}
\seealso{\code{\link{mlfs}}, \code{\link{mlfs_fit}}, \code{\link{mlfs_read}}}
