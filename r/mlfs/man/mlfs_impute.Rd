\name{mlfs_impute}
\alias{mlfs_impute}
\alias{print.mlfs_imputations}
\title{Multiple Imputations of the Missing Outcomes of a Fit}
\description{
Draws \code{m} imputations of every missing outcome of a fit of
\code{\link{mlfs}}: each imputation draws the parameters (or, with
\code{method = "fixed"}, takes the estimates) and then each unit's missing
outcomes from their conditional normal given the unit's observed data. The
result is one long data frame per frame of the model, as
\code{mice::as.mids()} and \code{mitml::as.mitml.list()} take it.
}
\usage{
mlfs_impute(fit, m = 5, seed = 1, method = c("proper", "fixed"))

\method{print}{mlfs_imputations}(x, ...)
}
\arguments{
  \item{fit}{a fit made in this R process (class \code{"mlfs"}): of \code{\link{mlfs}}
    or of \code{\link{mlfs_fit}} without \code{program}. A fit of a run of the program
    (or of a run folder read by \code{\link{mlfs_read}}) holds no library fit to draw
    from, and is an error that says so.}
  \item{m}{the number of imputations, a whole number from 1 to 10000.}
  \item{seed}{the seed of the draws, a whole number from 0 to \eqn{2^{53}}.}
  \item{method}{\code{"proper"} draws each imputation's parameters from the
    large-sample normal of the estimates (from the observed information);
    \code{"fixed"} imputes from the estimates themselves, which understates
    the variance between imputations: for comparison only.}
  \item{x}{imputations from \code{mlfs_impute}.}
  \item{...}{not used.}
}
\details{
The draws come from the library's fit that the fit object keeps (an
external pointer, freed with the object): no fit runs again. That fit lives
only in the R session and process that made it: a fit read back by
\code{readRDS()} or \code{load()} keeps its results, but imputing from it
is an error that says to fit the model again; so is a call in a forked
process (\code{parallel::mcparallel()}), which has none of the fit's
worker threads.

The draws are keyed by the seed, the imputation's number and the unit's
ID: the same data, seed and \code{m} give the same draws at any number of
threads, and the first imputations of a longer run are those of a shorter
one. A proper imputation needs a positive-definite observed information;
at a boundary fit (a variance at 0) it is an error with the reason. Where
the Newton finish (\code{loop = "newton"}, the default of \code{mlfs()})
ended with \code{v2} singular, the draws fail, fixed ones too, with an
error that says so; a fit with \code{loop = "squarem"} stops short of the
boundary.
}
\value{An object of class \code{"mlfs_imputations"}: a list with one data
frame per frame of the model, \code{R}, \code{C} (where the model has kind
C) and \code{L2} (\code{data$L2}, or the units' IDs), each the rows of the
input frame for \code{.imp} 0 (the data as given, \code{NA} where missing)
and for each imputation 1 to \code{m} (the outcome columns filled), with
\code{.imp} and \code{.id} (the row of the input frame) before the frame's
own columns; \code{theta}, the parameters of each imputation (\code{m}
rows, columns named as \code{coef(fit)}); \code{method}; and \code{seed}.}
\seealso{\code{\link{mlfs}}}
\examples{
set.seed(1)
schools <- data.frame(id = 1:40, size = rnorm(40))
pupils <- data.frame(id = rep(1:40, each = 10), ses = rnorm(400))
b <- rnorm(40)
pupils$score <- 50 + 2 * schools$size[pupils$id] + b[pupils$id] + 3 * pupils$ses + rnorm(400)
pupils$score[sample(400, 60)] <- NA
fit <- mlfs(R = score ~ size + ses + (1 + ses | id), data = list(R = pupils, L2 = schools),
            quiet = TRUE, threads = 1)
imp <- mlfs_impute(fit, m = 5, seed = 1)
imp
head(imp$R)
if (requireNamespace("mice", quietly = TRUE)) {
  mids <- mice::as.mids(imp$R)
  summary(mice::pool(with(mids, lm(score ~ ses))))
}
}
