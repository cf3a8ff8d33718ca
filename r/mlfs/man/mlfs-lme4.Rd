\name{mlfs-lme4}
\alias{mlfs-lme4}
\alias{formula.mlfs}
\alias{terms.mlfs}
\alias{model.frame.mlfs}
\alias{model.matrix.mlfs}
\alias{update.mlfs}
\title{lme4's helpers and emmeans for fits of one data frame}
\description{
A fit of \code{mlfs(formula, data)} with \code{data} one data frame answers
\pkg{lme4}'s helpers as an \code{lmer(REML = FALSE)} fit does: \code{fixef} is
named and ordered as the columns of the fixed model matrix (\code{"(Intercept)"},
\code{"sexM"}, \code{"standLRT:schavg"}; with several outcomes the outcome, a colon
and the column, \code{"y1:(Intercept)"}); \code{vcov} is \pkg{lme4}'s, the fixed
effects' covariance named as \code{fixef} with the covariances held at their
estimates (the inverse of the fixed effects' own block of the observed information),
and \code{summary}'s table of the fixed effects and their correlations,
\code{tidy(effects = "fixed")} and \pkg{emmeans} use it (\code{vcov(fit, type =
"observed")}, the fixed block of the inverse information of all the parameters, allows
for the uncertainty of the covariances too, and its standard errors are a few percent
larger with few units); \code{sigma} of one outcome is one unnamed number; \code{predict}, \code{fitted} and \code{residuals} are vectors
named by the rows; \code{ranef} rows are named by the user's IDs; \code{coef} is
the units' coefficients, a data frame by the grouping column with a row per unit and
a column per fixed effect (the fixed effect plus the unit's deviation where it has
one); every estimate, named by the library, is \code{fit$coefficients}; \code{simulate}
is a data frame of the draws, \code{sim_1}, \code{sim_2}, ..., a row per record
(several outcomes: the list of frames of the list form).
\code{formula} gives the formula, \code{terms} the fixed part's terms (the random
part's with \code{random.only = TRUE}, the whole formula's with
\code{fixed.only = FALSE}), \code{model.frame} the model frame (the fixed part's
variables, the random part's and the grouping column), \code{model.matrix} the fixed
model matrix, and \code{update} the fit again with a formula updated
(\code{. ~ . - x}) or other arguments (\code{data =}). When \pkg{emmeans} is
installed, \code{emmeans(fit, ~ sex)} gives the marginal means with asymptotic
degrees of freedom (\pkg{lme4}'s \code{lmer.df = "asymptotic"}), of one outcome.
\code{formula} and \code{update} take fits of the list form too.
}
\usage{
\method{formula}{mlfs}(x, ...)
\method{terms}{mlfs}(x, fixed.only = TRUE, random.only = FALSE, ...)
\method{model.frame}{mlfs}(formula, ...)
\method{model.matrix}{mlfs}(object, type = "fixed", ...)
\method{update}{mlfs}(object, formula., ..., evaluate = TRUE)
}
\arguments{
  \item{x, formula, object}{a fit of \code{\link{mlfs}}.}
  \item{fixed.only, random.only}{which terms: the fixed part's (the default), the
    random part's, or (both \code{FALSE}) the whole formula's.}
  \item{type}{\code{"fixed"}, the only one (the random part's columns are those of
    the random part's \code{model.matrix} of the model frame).}
  \item{formula.}{changes to the formula, as \code{update.formula} reads them.}
  \item{evaluate}{\code{FALSE} returns the updated call.}
  \item{...}{for \code{update}, arguments of \code{mlfs} to replace; else none.}
}
\examples{
sleep <- data.frame(Subject = factor(rep(1:10, each = 6)), Days = rep(0:5, 10))
set.seed(2)
sleep$Reaction <- 250 + 10 * sleep$Days + rnorm(10, 0, 20)[sleep$Subject] + rnorm(60, 0, 10)
fit <- mlfs(Reaction ~ Days + (1 | Subject), data = sleep, quiet = TRUE, threads = 1)
fixef(fit)
vcov(fit)
predict(fit, newdata = data.frame(Days = 2, Subject = c("1", "new")), allow.new.levels = TRUE)
formula(update(fit, . ~ . - Days))
}
