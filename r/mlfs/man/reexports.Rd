\docType{import}
\name{reexports}
\alias{reexports}
\alias{ranef}
\title{Objects exported from other packages}
\description{
These objects are imported from other packages and exported again by
\pkg{mlfs}, so that \code{library(mlfs)} alone gives them.
\describe{
  \item{nlme}{\code{\link[nlme:ranef]{ranef}}: the method for fits of class
    \code{"mlfs"} is \code{\link{ranef.mlfs}}.}
}}
\keyword{internal}
