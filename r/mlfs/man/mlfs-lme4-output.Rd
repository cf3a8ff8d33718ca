\name{mlfs-lme4-output}
\alias{mlfs-lme4-output}
\alias{getME}
\alias{getME.mlfs}
\alias{drop1.mlfs}
\alias{print.VarCorr.mlfs}
\alias{as.data.frame.VarCorr.mlfs}
\title{Outputs of a fit in lme4's shape: VarCorr, getME, drop1 and tidy}
\description{
\code{VarCorr(fit)} is a list by grouping column (the level-2 ID) of the covariance
matrix of the units' coefficients (v2), each with the attributes \code{"stddev"} and
\code{"correlation"}, as \pkg{lme4}'s; the level-1 errors' covariances are in
\code{attr(, "residuals")} (group \code{"Residual"}, or \code{"Residual.R"} and
\code{"Residual.C"} with two kinds of records), and \code{attr(, "sc")} is the
residual standard deviation when there is one. It prints as \pkg{lme4}'s, and
\code{as.data.frame()} gives \pkg{lme4}'s columns \code{grp}, \code{var1},
\code{var2}, \code{vcov} and \code{sdcor}: per group the variances, then the
covariances, then the residuals' rows. The raw matrices stay in \code{fit$v2},
\code{fit$sgRR} and \code{fit$sgCC}.

\code{getME(fit, name)} gives \pkg{lme4}'s parts of a fit of one kind of record and
one outcome: \code{"X"} (the fixed effects' model matrix, a column per
\code{fixef()}), \code{"Z"} and \code{"Zt"} (the random effects' model matrix and its
transpose, sparse matrices of the package \pkg{Matrix}, a column per unit and
coefficient, as \pkg{lme4}'s), \code{"theta"} (the lower triangle, column by column,
of the Cholesky factor of v2 over the residual variance), \code{"Lambda"} and
\code{"Lambdat"} (that factor, a block per unit, sparse, and its transpose),
\code{"b"} (the units' conditional deviations, unit by unit, as the columns of
\code{"Z"}), \code{"beta"},
\code{"fixef"}, \code{"sigma"}, \code{"y"}, \code{"n"}, \code{"N"}, \code{"p"},
\code{"q"}, \code{"flist"}, \code{"cnms"}, \code{"offset"} and \code{"devcomp"} (a
few of \pkg{lme4}'s entries). The rows are every record of the frame, those with a
missing outcome too. Several names give a list of the parts, named. \pkg{lme4}'s own generic \code{getME} finds the method as well.

\code{drop1(fit, test = "Chisq")} refits the model without each fixed term that
\code{\link[stats]{drop.scope}} allows (marginality kept), by \code{update()}, and
gives \pkg{lme4}'s table: \code{npar}, \code{AIC}, and \code{LRT} and \code{Pr(Chi)}
with \code{test = "Chisq"}. Without the fixed term of a random slope, the slope's
mean is 0, as in \pkg{lme4}'s refit.

With the package \pkg{generics} (or \pkg{broom}), \code{tidy(fit, effects =)} gives
\pkg{broom.mixed}'s table of \pkg{lme4}'s fits: the columns \code{effect},
\code{group}, \code{term}, \code{estimate}, \code{std.error}, \code{statistic} (z) and
\code{p.value} (and \code{conf.low}, \code{conf.high} with \code{conf.int = TRUE});
\code{effects = "fixed"} the fixed effects, \code{"ran_pars"} the random effects'
standard deviations and correlations (\code{sd__(Intercept)},
\code{cor__(Intercept).Days}, and \code{sd__Observation} of group \code{Residual}),
without standard errors; both by default.
}
\usage{
getME(object, name, ...)
\method{getME}{mlfs}(object, name, ...)
\method{drop1}{mlfs}(object, scope, scale = 0, test = c("none", "Chisq"), k = 2,
        trace = FALSE, ...)
\method{print}{VarCorr.mlfs}(x, digits = max(3L, getOption("digits") - 2L),
        comp = "Std.Dev.", ...)
\method{as.data.frame}{VarCorr.mlfs}(x, row.names = NULL, optional = FALSE,
        order = c("cov.last", "lower.tri"), ...)
}
\arguments{
  \item{object}{a fit of \code{\link{mlfs}}.}
  \item{x}{the result of \code{VarCorr()}.}
  \item{name}{one of the names above, or several.}
  \item{scope}{the terms to drop: a formula or their labels; by default those
    \code{drop.scope} allows.}
  \item{scale}{0; another value is not implemented and is an error.}
  \item{test}{\code{"Chisq"} adds the likelihood-ratio tests.}
  \item{k}{the weight of the parameters in the AIC.}
  \item{trace}{\code{TRUE} says which term is being dropped.}
  \item{digits}{digits to print.}
  \item{comp}{\code{"Std.Dev."}, \code{"Variance"} or both.}
  \item{row.names, optional}{\code{NULL} and \code{FALSE}; other values are an error
    (the rows and names are \pkg{lme4}'s).}
  \item{order}{\code{"cov.last"} (the variances, then the covariances) or
    \code{"lower.tri"} (the lower triangle column by column), as \pkg{lme4}'s.}
  \item{...}{none (any is an error that names it).}
}
\examples{
\dontrun{
fit <- mlfs(Reaction ~ Days + (1 + Days | Subject), data = lme4::sleepstudy)
print(VarCorr(fit), comp = c("Variance", "Std.Dev."))
as.data.frame(VarCorr(fit))
getME(fit, "theta")
drop1(mlfs(normexam ~ standLRT + sex + schavg + (standLRT | school),
           data = mlmRev::Exam), test = "Chisq")
}
}
\seealso{\code{\link{mlfs-methods}}, \code{demo("lme4", package = "mlfs")}}
