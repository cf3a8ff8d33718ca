\name{mlfs_fit}
\alias{mlfs_fit}
\title{Fit a two-level normal model with missing outcomes}
\description{
Fits the two-level model of an \pkg{mlfs} profile by exact maximum likelihood from
three data frames: the level-2 units, and the level-1 records of kind R and of kind C.
By default the library compiled into the package fits it in this R process, as
\code{\link{mlfs}} fits formulas. With \code{program}, the data are written to files in
the layout of the profile's program instead, the built program runs on them, and its
run folder is read. Either way the fit is of class \code{"mlfs"}, the class of every
fit of the package (\link{mlfs-methods}).
}
\usage{
mlfs_fit(level2, kind_r, kind_c = NULL, profile = NULL, id = "id", y = "y",
         w = NULL, z_r = NULL, d_r = NULL, z_c = NULL, d_c = NULL, init = NULL,
         threads = NULL, se = "observed", loop = c("newton", "squarem", "none"),
         program = NULL, dir = NULL, quiet = FALSE, accelerate = NULL, REML = FALSE)
}
\arguments{
  \item{level2}{data frame of the level-2 units: an ID, an outcome and the level-2
    covariates.}
  \item{kind_r, kind_c}{data frames of the level-1 records of kind R and kind C: the ID
    of the record's level-2 unit, an outcome, the z-covariates (coefficients varying
    over the units) and the d-covariates (fixed coefficients).}
  \item{profile}{\code{NULL} (the default): the shape follows from the columns
    given (every \code{w} in the mean of every coefficient, the \code{z}s random,
    the \code{d}s fixed; \code{kind_c} may be \code{NULL} for one kind), fitted in
    this R process as \code{\link{mlfs}} fits formulas, and the fit is one of
    \code{mlfs()}. Else \code{"sim"}, \code{"L1Cw8Rw1R2A"} or the path of a profile
    description file (lines \code{key = value} with the keys \code{name}, \code{nW2},
    \code{nZR}, \code{nDR}, \code{nZC}, \code{nDC}, \code{xbetaR_layout} (\code{full} or
    \code{first_five_and_constant}) or \code{xbetaR}, \code{xbetaC}, \code{xbetaY},
    \code{nY2}, \code{nYR}, \code{nYC}, \code{file_L2}, \code{file_L1R}, \code{file_L1C}),
    read by the library with the rules and messages of the programs
    (\code{"<file>:<line>: <what>"}); the program of a described profile is
    \code{mlfs_<name>}. A profile's data frames (and its run's files) hold one
    outcome per unit and per record of each of two kinds: a profile of other outcome
    counts is an error that says to fit it without \code{profile}.}
  \item{id, y}{names of the ID and outcome columns, the same in all three frames;
    without a profile \code{y} may also be a list by frame, \code{list(L2 =, R =, C =)},
    each several names for several outcomes (none at level 2 for no level-2
    outcome).}
  \item{w}{names of the level-2 covariate columns of \code{level2}; \code{NULL}: all
    columns other than \code{id} and \code{y}, in their order.}
  \item{z_r, d_r, z_c, d_c}{names of the z- and d-covariate columns of \code{kind_r}
    and \code{kind_c}. Where both of a kind's are \code{NULL}, the columns other than
    \code{id} and \code{y} are taken in their order, z-covariates first; where one is
    given, the other takes the remaining columns.}
  \item{init}{initial values: a list with \code{v2} (a d2 x d2 matrix), \code{alpha},
    \code{sgRR} and \code{sgCC}; \code{NULL}: identity \code{v2}, zero \code{alpha} and
    unit variances.}
  \item{threads}{number of threads: of the fit in this process (\code{NULL}: as many as
    the fit gains from), or given to the program in the environment variable
    \code{MLFS_THREADS} (\code{NULL} leaves the environment as it is). The estimates
    are the same at any number.}
  \item{se}{\code{"observed"}: the fit also forms the inverse of the observed
    information and the robust sandwich matrix (the program runs with
    \code{MLFS_SE=observed} and writes them); \code{"opg"}: only \code{S2I}
    (\code{MLFS_SE} unset for the run). See \code{\link[=vcov.mlfs]{vcov}}.}
  \item{loop}{the loop of the fit (given to the program as \code{MLFS_ACCEL}):
    \code{"newton"} (the default) SQUAREM cycles, then a bounded Newton finish on the
    scale of the Cholesky factors of the covariances; \code{"squarem"} the accelerated
    loop (SQUAREM cycles) alone; \code{"none"} the scoring passes (see
    \code{\link{mlfs}}).}
  \item{program}{\code{NULL} or \code{FALSE} (the default): the fit in this process.
    \code{TRUE}: the built program \code{mlfs_<profile>} (\code{mlfs_sim},
    \code{mlfs_w} for the shipped profiles), in the folder of the option
    \code{mlfs.program_dir}, else of the environment variable \code{MLFS_PROGRAM_DIR},
    else on the \code{PATH}; or the path of the program. Only with a profile.}
  \item{dir}{folder of the program's run, new or empty; \code{NULL}: a new temporary
    folder. Only with \code{program}: the fit in this process writes no files.}
  \item{quiet}{\code{TRUE}: no progress messages.}
  \item{accelerate}{deprecated: \code{TRUE} is \code{loop = "squarem"}, \code{FALSE}
    is \code{loop = "none"}; give \code{loop} instead.}
  \item{REML}{\code{FALSE} (the default): maximum likelihood; \code{TRUE}: REML, as
    \code{\link{mlfs}(REML = TRUE)}, with \code{loop = "newton"}. With \code{program},
    the run has \code{MLFS_REML=1}, which a profile's own program refuses with its
    message (it fits by ML only).}
}
\details{
All inputs are checked before anything is written: missing columns, the number of
covariates of the profile, covariates that are not numeric or not finite, outcomes that
are not numeric or infinite (a missing outcome is \code{NA}), IDs that are not whole
numbers from -2147483648 to 2147483647, duplicate level-2 IDs and level-1 IDs without a
level-2 unit are errors that name the data frame, the column and the first offending
row.

With \code{program}, numbers are written with 17 significant digits, so that every
double reaches the program unchanged. The program's standard output is kept in \file{console.txt} in the
run folder; each finished pass is shown as a message with its log-likelihood (one per
pass in the accelerated loop too, whose cycle lines stay in \file{console.txt}, and
one per Newton iteration, numbered on from the passes). A program that stops on a
fatal condition is an R error with the program's message.

\code{se} and \code{loop} decide \code{MLFS_SE} and \code{MLFS_ACCEL} for a run,
whatever R's environment holds. With \code{se = "observed"} the run's estimates, its
\code{S2I} and its ten output files are those of a run without it; when the negative
Hessian is not positive definite at the final estimates (a boundary fit, say) the
program writes neither extra matrix and prints why, and \code{mlfs_fit} gives that line
as a warning. The accelerated loop needs about 7 to 10 times fewer passes than the
scoring passes on fits that crawl (a variance in \code{v2} at or near 0) and somewhat
fewer on others; its estimates differ from theirs in the last digits, at a
log-likelihood that is the same or higher. The Newton finish goes on from it to the
maximum, at a log-likelihood as high or higher; where the maximum lies on the boundary
it ends there with \code{v2} singular, the program says so (\code{v2 has rank r of d2
at the maximum}) and writes no observed-information or robust matrix.
}
\value{
A fit of class \code{"mlfs"}, with the methods of \link{mlfs-methods}. Its elements
include \code{passes} (the number of passes), \code{loglik} (the log-likelihood of the
last pass), \code{v2} (as a matrix), \code{counts} (the data counts: \code{J},
\code{NR}, \code{n1Rval}, \code{NC}, \code{n1Cval}, and \code{empty}, the level-2
units without level-1 records), \code{model$covariates} (the columns taken for w, z
and d), \code{vcov} (a list of the matrices \code{opg}, \code{observed} and
\code{robust}, \code{NULL} where the fit has none), \code{se_failure} (why the last two
are missing, when asked for; else \code{""}), \code{se}, \code{loop},
\code{newton_iterations} (counted in \code{passes} too; 0 but for
\code{loop = "newton"}), \code{v2_rank} (the rank of \code{v2} at the end) and
\code{projected_gradient} (the largest element of the gradient projected on the bounds
there); the last two are \code{NA} but for \code{loop = "newton"}. A fit by the program
also holds \code{program} (its path), \code{dir} (the run folder) and
\code{accelerated} (for the SQUAREM cycles, alone or before the Newton finish, the
numbers of cycles and of fallbacks, from the program's lines). The fit in this process
and the program's give the same estimates to the last digits or so, the same labels,
boundary check and rank.
}
\seealso{\code{\link{coef.mlfs}}, \code{\link{mlfs_read}}}
\examples{
# With MLFS_PROGRAM_DIR the build folder and MLFS_SOURCE_DIR the sources:
sources <- Sys.getenv("MLFS_SOURCE_DIR")
if (nzchar(Sys.getenv("MLFS_PROGRAM_DIR")) && nzchar(sources)) {
  read <- function(f, cols) mlfs_read(file.path(sources, "examples", "sim", f), cols)
  l2 <- read("simL2.dat", c("id", "y", "w1"))
  kr <- read("simL1R.dat", c("id", "y", "z1", "d1"))
  kc <- read("simL1C.dat", c("id", "y", "z1", "d1"))
  fit <- mlfs_fit(l2, kr, kc, profile = "sim")  # in this process
  summary(fit)                      # observed-information standard errors
  run <- mlfs_fit(l2, kr, kc, profile = "sim", program = TRUE, quiet = TRUE)
  all.equal(coef(fit), coef(run))   # the program mlfs_sim, the same fit
  confint(fit, 1:2, type = "robust")
  plain <- mlfs_fit(l2, kr, kc, profile = "sim", loop = "none", quiet = TRUE)
  c(newton = fit$passes, scoring = plain$passes)
}
}
