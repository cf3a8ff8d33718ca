\name{mlfs_model-methods}
\alias{mlfs_model-methods}
\alias{coef.mlfs_model}
\alias{fixef.mlfs_model}
\alias{vcov.mlfs_model}
\alias{logLik.mlfs_model}
\alias{nobs.mlfs_model}
\alias{deviance.mlfs_model}
\alias{df.residual.mlfs_model}
\alias{confint.mlfs_model}
\alias{print.ranef.mlfs}
\alias{sigma.mlfs_model}
\alias{VarCorr.mlfs_model}
\alias{ranef.mlfs_model}
\alias{residuals.mlfs_model}
\alias{predict.mlfs_model}
\alias{fitted.mlfs_model}
\alias{print.mlfs_model}
\alias{summary.mlfs_model}
\alias{print.summary.mlfs_model}
\alias{anova.mlfs_model}
\alias{simulate.mlfs_model}
\alias{plot.mlfs_model}
\title{Methods for Fits of mlfs()}
\description{
\code{coef} gives every estimate (alpha, then the distinct elements of v2,
sgRR and sgCC), \code{fixef} alpha; \code{vcov} their covariance (the
observed information's by default, \code{type = "opg"} or \code{"robust"});
\code{confint} Wald intervals from it; \code{logLik}, with \code{nobs}
the number of level-1 records with an observed outcome (of either kind), as
\pkg{lme4} counts the rows it fits, so that \code{AIC} and \code{BIC} are
\pkg{lme4}'s (the level-2 units are \code{fit$counts[["J"]]}; \code{print}
shows both, and how many units have no records); \code{deviance} -2
log-likelihood (every fit is by maximum likelihood); \code{df.residual}
\code{nobs} less the number of parameters, as \pkg{lme4}'s; \code{sigma}
the level-1 standard deviations, named per kind (and outcome); \code{VarCorr}
the covariance matrices; \code{ranef} the units' conditional means of their
level-2 vector, shaped as \pkg{lme4}'s; \code{residuals} the records'
residuals from their units' conditional means in input order, with the ID
and the row; \code{predict} the records' means, also of new records, and
\code{fitted} those of level 1; \code{anova} likelihood-ratio tests of fits
of the same data; \code{simulate} draws of the outcomes from the fitted model
in the input's layout (a list of \code{nsim} lists of the data frames, their
outcome columns drawn, missing where the data miss them); \code{plot} a
caterpillar plot of the units' conditional deviations of one coefficient
with their intervals. When the package \pkg{generics} (or \pkg{broom}) is
installed, \code{tidy()} and \code{glance()} work on a fit (\code{glance}
gives \code{nobs}, \code{units}, \code{logLik}, \code{AIC}, \code{BIC},
\code{deviance}, \code{df.residual} and \code{passes}), so that pooling
tools such as \code{mice::pool()} take a list of fits.

An argument a method does not take (\code{summary(fit, REML = TRUE)}) or a
choice it does not implement (\code{confint(fit, method = "profile")}) is an
error that says so.
}
\usage{
\method{coef}{mlfs_model}(object, ...)
\method{fixef}{mlfs_model}(object, ...)
\method{vcov}{mlfs_model}(object, type = c("observed", "opg", "robust"), ...)
\method{logLik}{mlfs_model}(object, ...)
\method{nobs}{mlfs_model}(object, ...)
\method{deviance}{mlfs_model}(object, ...)
\method{df.residual}{mlfs_model}(object, ...)
\method{confint}{mlfs_model}(object, parm, level = 0.95,
        type = c("observed", "opg", "robust"), method = "Wald", ...)
\method{sigma}{mlfs_model}(object, ...)
\method{VarCorr}{mlfs_model}(x, sigma = 1, ...)
\method{ranef}{mlfs_model}(object, condVar = TRUE, ...)
\method{residuals}{mlfs_model}(object, kind = c("R", "C"), ...)
\method{predict}{mlfs_model}(object, newdata = NULL, level = 1L, kind = c("R", "C"),
        re.form = NULL, ...)
\method{fitted}{mlfs_model}(object, kind = c("R", "C"), ...)
\method{print}{mlfs_model}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{mlfs_model}(object, type = c("observed", "opg", "robust"), ...)
\method{print}{summary.mlfs_model}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{anova}{mlfs_model}(object, ...)
\method{simulate}{mlfs_model}(object, nsim = 1, seed = NULL, ...)
\method{plot}{mlfs_model}(x, which = 1L, level = 0.95, ...)
\method{print}{ranef.mlfs}(x, ...)
}
\arguments{
  \item{object, x}{a fit of \code{\link{mlfs}}, its summary, or (\code{print})
    the result of \code{ranef}.}
  \item{type}{the covariance of the estimates.}
  \item{parm}{names or positions of parameters; all when missing.}
  \item{method}{\code{"Wald"}, the only intervals there are; profile and
    bootstrap intervals are not implemented yet, and asking for them is an
    error.}
  \item{sigma}{1; another value (a scale of the covariances) is not implemented and is an error.}
  \item{condVar}{also the conditional covariances (by default, as in \pkg{lme4}).}
  \item{kind}{the kind of records.}
  \item{newdata}{records to predict: a data frame of the kind's records, or a
    list with it and \code{L2}, the frame of their units (by default the
    fit's); units that the fit does not hold get no deviation.}
  \item{level}{0 or 1 (\code{predict}: 0 the fixed part and offsets, 1 with
    the units' conditional deviations); the confidence level
    (\code{confint}); the level of the intervals (\code{plot}).}
  \item{re.form}{as in \pkg{lme4}: \code{NULL} (the default) with the
    units' deviations, \code{NA} or \code{~0} without them (level 0); other
    formulas are not implemented and are an error.}
  \item{nsim, seed}{the number of draws, and the seed of R's generator.}
  \item{which}{the coefficient: its number, its name among the rows of v2,
    or its column name in \code{ranef}.}
  \item{digits}{digits to print.}
  \item{...}{further fits for \code{anova}, graphical arguments for
    \code{plot}, arguments of \code{print.data.frame} for the result of
    \code{ranef}; else none (any is an error).}
}
\details{
\code{ranef} gives, as \pkg{lme4} does, a list with one element named after
the grouping column (\code{school} for \code{(1 + ses | school)}): a data
frame with a row per level-2 unit, its row names the units' IDs, and a column
per row of \code{v2}, named as \pkg{lme4} names them (\code{"(Intercept)"},
\code{"ses"}) when the model has one kind of records with one outcome and
no level-2 outcome, else by the rows of \code{v2} (\code{"R (Intercept)"},
\code{"C z1"}, \code{"L2 y"}). With \code{condVar = TRUE} the data frame
has the attribute \code{"postVar"}, the conditional covariances (an array
d2 x d2 x J), as \pkg{lme4}'s; \code{condVar = TRUE} is the default, as there.

\code{anova} takes fits of the same data: the same level-2 units and the same
records of each kind with the same outcome values (the formulas may differ in
any other way, e.g. a random slope dropped and its terms kept as fixed
terms), and orders them by their number of parameters; each row (named by the
fit's name in the call) tests the fit against the one before it, as in
\pkg{lme4}. Fits of other data are an error.

Standard errors (\code{summary}, \code{confint}, \code{tidy}) are the
square roots of the diagonal of the covariance; a parameter whose variance
there is not positive has \code{NA} (and \code{NA} z, p and interval).

Offsets (\code{offset()} terms of the formulas) are in \code{predict},
\code{fitted} and \code{simulate}; \code{residuals} are the outcomes less
\code{fitted}.
}
