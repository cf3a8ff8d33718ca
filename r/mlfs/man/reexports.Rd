\docType{import}
\name{reexports}
\alias{reexports}
\alias{ranef}
\alias{fixef}
\alias{VarCorr}
\title{Objects exported from other packages}
\description{
These objects are imported from other packages and exported again by
\pkg{mlfs}, so that \code{library(mlfs)} alone gives them.
\describe{
  \item{nlme}{\code{\link[nlme:ranef]{ranef}}, \code{\link[nlme:fixef]{fixef}} and
    \code{\link[nlme:VarCorr]{VarCorr}}: the methods for fits of class
    \code{"mlfs"}, every fit of the package, are in \code{\link{mlfs-methods}}.}
}}
\keyword{internal}
