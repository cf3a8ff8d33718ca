\name{mlfs_model-methods}
\alias{mlfs_model-methods}
\alias{coef.mlfs_model}
\alias{fixef.mlfs_model}
\alias{vcov.mlfs_model}
\alias{logLik.mlfs_model}
\alias{nobs.mlfs_model}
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
\code{logLik}, with \code{nobs} the number of level-2 units (the records of
each kind in its attribute \code{"records"}); \code{sigma} the level-1
standard deviations, named per kind (and outcome); \code{VarCorr} the
covariance matrices; \code{ranef} each unit's conditional mean of its
level-2 vector with its ID, and with \code{condVar = TRUE} the conditional
covariances in \code{attr(, "postVar")}; \code{residuals} the records'
residuals from their units' conditional means in input order, with the ID
and the row; \code{predict} the records' means (\code{level = 0} the fixed
part, \code{1} with the units' coefficients), also of new records, and \code{fitted} those of
level 1; \code{anova} likelihood-ratio tests of nested fits of the same
data; \code{simulate} draws of the outcomes from the fitted model in the
input's layout (a list of \code{nsim} lists of the data frames, their outcome
columns drawn, missing where the data miss them); \code{plot}
a caterpillar plot of the units' conditional deviations of one
coefficient with their intervals. When the package \pkg{generics} (or
\pkg{broom}) is installed, \code{tidy()} and \code{glance()} work on a fit,
so that pooling tools such as \code{mice::pool()} take a list of fits.
}
\usage{
\method{coef}{mlfs_model}(object, ...)
\method{fixef}{mlfs_model}(object, ...)
\method{vcov}{mlfs_model}(object, type = c("observed", "opg", "robust"), ...)
\method{logLik}{mlfs_model}(object, ...)
\method{nobs}{mlfs_model}(object, ...)
\method{sigma}{mlfs_model}(object, ...)
\method{VarCorr}{mlfs_model}(x, sigma = 1, ...)
\method{ranef}{mlfs_model}(object, condVar = FALSE, ...)
\method{residuals}{mlfs_model}(object, kind = c("R", "C"), ...)
\method{predict}{mlfs_model}(object, newdata = NULL, level = 1L, kind = c("R", "C"), ...)
\method{fitted}{mlfs_model}(object, kind = c("R", "C"), ...)
\method{print}{mlfs_model}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{summary}{mlfs_model}(object, type = c("observed", "opg", "robust"), ...)
\method{print}{summary.mlfs_model}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{anova}{mlfs_model}(object, ...)
\method{simulate}{mlfs_model}(object, nsim = 1, seed = NULL, ...)
\method{plot}{mlfs_model}(x, which = 1L, level = 0.95, ...)
}
\arguments{
  \item{object, x}{a fit of \code{\link{mlfs}}, or its summary.}
  \item{type}{the covariance of the estimates.}
  \item{sigma}{not used.}
  \item{condVar}{also the conditional covariances.}
  \item{kind}{the kind of records.}
  \item{newdata}{records to predict: a data frame of the kind's records, or a
    list with it and \code{L2}, the frame of their units (by default the
    fit's); units that the fit does not hold get no deviation.}
  \item{level}{0 or 1 (\code{predict}); the level of the intervals (\code{plot}).}
  \item{nsim, seed}{the number of draws, and the seed of R's generator.}
  \item{which}{the coefficient: its number or its name among the rows of v2.}
  \item{digits}{digits to print.}
  \item{...}{further fits for \code{anova}; else not used.}
}
