\name{mlfs}
\alias{mlfs}
\title{Fit a Two-Level Normal Model Given by lme4-Style Formulas}
\description{
Fits the model of the formulas by exact maximum likelihood in this R
process, with the estimator compiled into the package: no data files and no
separate program. Any outcome may be missing. \code{mlfs(formula, data)}
takes \pkg{lme4}'s call shape, one data frame of records; the list form
\code{data = list(R =, C =, L2 =)} takes two kinds of records and level-2
outcomes.
}
\usage{
mlfs(formula, data, C = NULL, L2 = NULL, start = NULL, threads = NULL,
     se = c("observed", "opg"), loop = c("newton", "squarem", "none"), max_passes = 0L,
     quiet = NULL, accelerate = NULL, REML = FALSE, R = NULL, contrasts = NULL,
     control = NULL, verbose = 0L, ...)
}
\arguments{
  \item{formula}{with \code{data} a data frame, \pkg{lme4}'s formula:
    \code{normexam ~ standLRT * schavg + sex + (standLRT | school)}, one random
    part, \code{cbind(y1, y2) ~ ...} for several outcomes, \code{log(y) ~ ...}
    for an expression of a column. The fixed and the
    random parts go through \code{model.frame()} and \code{model.matrix()}:
    factors (treatment contrasts, \pkg{lme4}'s column names such as
    \code{sexM}), interactions, \code{I()}, \code{poly()}, \code{ns()},
    \code{offset()}. A column of the fixed model matrix that takes one value
    within every unit is a level-2 covariate in the mean of the random
    intercept; a column of the random part is the mean of its slope (a
    slope without its column in the fixed part has its mean held at 0, as
    \pkg{lme4}'s); every other column, cross-level
    products included, is a fixed level-1 covariate. The grouping column may
    be a factor, text or whole numbers. With the list form of \code{data}, the
    formula of the kind-R records, as \code{R} below.}
  \item{R}{the formula of the kind-R records of the list form (older calls
    name it \code{R}; give it once), e.g.
    \code{y ~ d1 + w1 * z1 + (1 + z1 | id)}, or \code{cbind(y1, y2) ~ ...} for
    several outcomes per record. The random part \code{(1 + z | id)} names
    the unit coefficients (an intercept and a slope for each \code{z}) and
    the column of the level-2 ID, the same in every frame. A fixed term that
    is the intercept or one \code{z}, times level-2 variables (columns of
    \code{data$L2}, looked up by ID), is a term of that coefficient's mean,
    so \code{w1 * z1} gives the intercept and the slope of \code{z1} the mean
    terms 1 and \code{w1}; every other fixed term is a fixed level-1
    covariate, products included. \code{offset(x)} terms (in any formula,
    \code{C} and \code{L2} too) are offsets, as in \pkg{lme4}: known parts of
    the mean, computed on the frame's columns (and, for records, on the
    level-2 columns by ID); the library fits the outcomes less their offsets,
    and \code{predict()}, \code{fitted()}, \code{simulate()} and
    \code{mlfs_impute()} add them back.}
  \item{C}{the formula of the kind-C records, or \code{NULL} for one kind.}
  \item{L2}{the level-2 outcomes and the terms of their means,
    \code{y ~ w1} or \code{cbind(a, b) ~ w1}; \code{~ w1} or \code{NULL}
    for none.}
  \item{data}{a data frame, a row per record, the units' columns repeated
    in each of their rows; or the list form, a list of data frames: \code{R},
    and \code{C} and \code{L2} where the model has them. Without \code{L2} the units are the IDs of
    \code{data$R}. IDs are a factor, text (an ID is the same text in every frame, a number
    as written without an exponent) or whole numbers within 32 bits (-2147483647 to
    2147483647); \code{NA} marks a missing outcome.}
  \item{start}{start values, \code{list(v2, alpha, sgRR, sgCC)}; by
    default diagonal covariances from the outcomes' variances and alpha 0.}
  \item{threads}{threads of the fit; \code{NULL}: as many as the fit's size
    gains from, up to the cores the process may run on. The estimates are the
    same doubles for any number.}
  \item{se}{\code{"observed"} also forms the observed-information and
    robust covariances; \code{"opg"} only the outer-product one.}
  \item{loop}{the loop of the fit: \code{"newton"} (the default) runs SQUAREM
    cycles until the log-likelihood rises slowly, then bounded Newton steps
    on the scale of the Cholesky factors of the covariances, to the maximum
    even where it lies on the boundary (\code{v2} singular);
    \code{"squarem"} the SQUAREM cycles alone; \code{"none"} plain scoring
    passes.}
  \item{max_passes}{a limit of passes (Newton iterations included), 0 for none.}
  \item{quiet}{left out, \code{verbose} decides; when given it wins:
    \code{FALSE} prints a line of progress per pass, \code{TRUE} silences it whatever
    \code{verbose} says.}
  \item{verbose}{\pkg{lme4}'s: 0 (the default) fits silently, as \code{lmer()} does;
    a number above 0 (or \code{TRUE}) prints a line of progress per pass.}
  \item{accelerate}{deprecated: \code{TRUE} is \code{loop = "squarem"},
    \code{FALSE} is \code{loop = "none"}; give \code{loop} instead.}
  \item{contrasts}{with \code{data} a data frame, the contrasts of its factors, as
    \code{model.matrix()} and \pkg{lme4} take them (\code{list(sex = "contr.sum")});
    \code{NULL}, treatment contrasts.}
  \item{control}{\pkg{lme4}'s \code{lmerControl()}, taken so that a session written
    for \code{lmer()} runs, and not used: it sets \pkg{lme4}'s optimiser, and the
    maximum is the same (the loop of this fit is \code{loop}).}
  \item{...}{none: \pkg{lme4}'s \code{weights}, \code{subset}, \code{na.action} and
    \code{offset} are not implemented, and each is an error that says what to give
    instead.}
  \item{REML}{\code{FALSE} (the default): maximum likelihood; \code{TRUE}: REML, as
    \code{lmer(REML = TRUE)}, which needs \code{loop = "newton"}: \code{logLik} is
    then the REML log-likelihood, \code{print} and \code{summary} give
    \pkg{lme4}'s "REML criterion at convergence", and \code{anova} refits by
    maximum likelihood (\link{mlfs-methods}).}
}
\details{
The Newton finish takes over from the SQUAREM cycles where they crawl, as
towards a maximum on the boundary, and ends at a log-likelihood as high as
theirs or higher; where the cycles converge by themselves it takes no Newton
step. When it ends with \code{v2} singular (rank below its
order: a variance at 0 or a correlation of 1) the observed-information and
robust covariances are not formed (\code{se_failure} says so) and
\code{vcov()} gives the OPG one; \code{print()} and \code{summary()} show the
rank. A fit of more than 1,000 passes warns with its likely cause: a
singular \code{v2} at the end (by the rank of the Newton finish), else
covariates far from 0 or of very different scales.
}
\value{A fit of class \code{"mlfs"} (before version 0.6.0 of the package,
\code{"mlfs_model"}), the class of every fit of the package; see \link{mlfs-methods}.
Its parameters are named by the library with the data's column names:
\code{"R slope z1 ~ w1"} (the mean of the slope of \code{z1} on \code{w1}),
\code{"R fixed d1"}, \code{"cov(R intercept, Y2)"}, \code{"var(R level-1 error)"};
\code{fixef()} and \code{vcov()} of a fit of one data frame are named as \pkg{lme4}'s
(see \link{mlfs-lme4}).
Besides the estimates
it holds \code{counts} (\code{J} the level-2 units, \code{NR} and
\code{NC} the records of each kind, \code{n1Rval} and \code{n1Cval} those
with an observed outcome, \code{empty} the units without records),
\code{loop}, \code{passes} (the passes and Newton iterations run),
\code{newton_iterations} (0 but for \code{loop = "newton"}), \code{v2_rank}
(the rank of \code{v2} at the end, by the library's rule, for any loop) and
\code{projected_gradient} (the largest element of the gradient projected on
the bounds there; \code{NA} but for \code{loop = "newton"}), and
\code{handle}, the library's fit that \code{\link{mlfs_impute}} draws
from (an external pointer, freed with the fit; it does not survive
\code{saveRDS()}).}
\examples{
set.seed(1)
schools <- data.frame(id = 1:40, size = rnorm(40))
pupils <- data.frame(id = rep(1:40, each = 10), ses = rnorm(400))
b <- rnorm(40)
pupils$score <- 50 + 2 * schools$size[pupils$id] + b[pupils$id] + 3 * pupils$ses + rnorm(400)
fit <- mlfs(score ~ size + ses + (1 + ses | id), data = list(R = pupils, L2 = schools),
            quiet = TRUE, threads = 1)
fit
# The same model in one frame, the schools' size repeated in their rows.
pupils$size <- schools$size[pupils$id]
fixef(mlfs(score ~ size + ses + (1 + ses | id), data = pupils, quiet = TRUE, threads = 1))
}
