\name{coef.mlfs}
\alias{coef.mlfs}
\alias{vcov.mlfs}
\alias{summary.mlfs}
\alias{print.summary.mlfs}
\alias{confint.mlfs}
\alias{logLik.mlfs}
\alias{nobs.mlfs}
\alias{deviance.mlfs}
\alias{df.residual.mlfs}
\alias{ranef.mlfs}
\alias{residuals.mlfs}
\alias{print.mlfs}
\title{Methods for fits of class mlfs}
\description{
The estimates of a fit by \code{\link{mlfs_fit}} and what follows from them.
}
\usage{
\method{coef}{mlfs}(object, ...)
\method{vcov}{mlfs}(object, type = c("observed", "opg", "robust"), ...)
\method{summary}{mlfs}(object, type = c("observed", "opg", "robust"), ...)
\method{print}{summary.mlfs}(x, digits = max(3L, getOption("digits") - 3L), ...)
\method{confint}{mlfs}(object, parm, level = 0.95, type = c("observed", "opg", "robust"),
        method = "Wald", ...)
\method{logLik}{mlfs}(object, ...)
\method{nobs}{mlfs}(object, ...)
\method{deviance}{mlfs}(object, ...)
\method{df.residual}{mlfs}(object, ...)
\method{ranef}{mlfs}(object, condVar = FALSE, ...)
\method{residuals}{mlfs}(object, kind = c("both", "R", "C"), ...)
\method{print}{mlfs}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{object, x}{a fit of class \code{"mlfs"}, or its summary.}
  \item{parm}{names or positions of parameters; all when missing.}
  \item{level}{confidence level of the Wald intervals.}
  \item{type}{the covariance matrix of the estimates: \code{"observed"} (the inverse of
    the observed information), \code{"opg"} (\code{S2I}) or \code{"robust"} (the
    sandwich). Missing: the observed one when the run wrote it (\code{mlfs_fit(...,
    se = "observed")}, the default), else \code{"opg"}.}
  \item{method}{\code{"Wald"}, the only intervals there are; profile and bootstrap
    intervals are not implemented yet, and asking for them is an error.}
  \item{condVar}{\code{FALSE}; a run writes no conditional covariances, so
    \code{TRUE} is an error (fits of \code{\link{mlfs}} have them).}
  \item{kind}{\code{"R"} or \code{"C"} for the residuals of one kind, \code{"both"} for a
    list of both.}
  \item{digits}{significant digits of the printed estimates.}
  \item{...}{none: an argument a method does not take is an error that names it.}
}
\details{
\code{coef} gives all npar parameters with the names of \code{mlfs_summary}, in the
order of \code{S2I}: the elements of \code{alpha} (\code{R fixed d1}, ...,
\code{C fixed d1}, ..., \code{R intercept ~ 1}, \code{R intercept ~ w1}, ...,
\code{Y2 ~ 1}, ...), the distinct elements of \code{v2} row by row along the upper
triangle (\code{var(R intercept)}, \code{cov(R intercept, R slope z1)}, ...), then
\code{var(R level-1 error)} and \code{var(C level-1 error)}. The covariates are named
by position (w1, z1, d1, ...); the summary lists which columns they are.

\code{vcov} gives one of three covariance matrices of the estimates, named by the
parameters:
\describe{
  \item{\code{"opg"}}{\code{S2I}, the inverse of the summed outer products of the units'
    scores (the outer-product information), always there. Right for many units; with
    few (under a thousand or so) its intervals tend to be too wide.}
  \item{\code{"observed"}}{the inverse of the negative Hessian of the log-likelihood at
    the final estimates, from \file{<name>.vcov_observed}. What mixed-model software
    reports by default, and the right choice when the model holds.}
  \item{\code{"robust"}}{the sandwich \eqn{H^{-1} B H^{-1}}{H^-1 B H^-1} (B the summed
    outer products of the units' scores at the final estimates), from
    \file{<name>.vcov_robust}: valid when the normal distributions or the variance model
    are wrong, as long as the units are independent; it needs more units to be stable.}
}
The last two are there when the fit ran with \code{se = "observed"} and the program
could write them; asking for one that is not there is an error that says why (the fit
ran with \code{se = "opg"}, or the program's line about a negative Hessian that is not
positive definite). The matrices are read from the program's files exactly: every
element is the double the program computed. A covariance file is read only when its
first line holds the hash of the final values of the same run; one from another run
is an error.

\code{summary} and \code{confint} use the matrix \code{type} (by default the observed
one when there, else \code{S2I}, as \code{mlfs_summary} chooses). The standard errors of
\code{summary} are the square roots of its diagonal (\code{NA} where that is not
positive), with z values, two-sided p-values and 95\% Wald intervals; the printed
summary says which matrix it used (with \code{S2I} at fewer than 1,000 level-2 units
also that its intervals tend to be too wide there), and warns, as \code{mlfs_summary}
does, when the fit lies on or near the boundary of the parameter space (a singular or
near singular \code{v2}). \code{confint} gives the matrix used as the attribute
\code{"se"} of its result.

\code{logLik} has \code{df} = npar and \code{nobs} = the number of level-1 records
(of both kinds) with an observed outcome, as \pkg{lme4} counts the rows it fits, so
\code{AIC} and \code{BIC} work as there; the level-2 units are
\code{fit$counts[["J"]]}, and \code{print} says how many of them have no level-1
records. \code{deviance} is -2 log-likelihood (the fits are by maximum likelihood),
\code{df.residual} \code{nobs} less npar, as \pkg{lme4}'s. \code{ranef} (the generic
of \pkg{nlme}, which \pkg{lme4} exports too, so attaching either keeps it working)
gives, shaped as \pkg{lme4}'s, a list with one element named after the ID column
(\code{id} by default): a data frame of the conditional means of the level-2 vector
u, a row per unit named by its ID in the order of the level-2 data frame, a column
per row of \code{v2}. \code{residuals} gives, per
observed level-1 record, the ID, the outcome and the residual from the unit's
conditional mean, grouped by unit in the program's order (not the order of the data
frame).
}
\value{As described; \code{summary} returns an object of class \code{"summary.mlfs"}
  whose \code{coefficients} matrix has the columns Estimate, Std. Error, z value,
  Pr(>|z|), lower and upper, and whose \code{se} says which matrix it used
  (\code{se$type}: \code{"observed"}, \code{"opg"} or \code{"robust"}).}
\seealso{\code{\link{mlfs_fit}}}
