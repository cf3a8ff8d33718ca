\name{mlfs_read}
\alias{mlfs_read}
\title{Read a data file or a run folder of the mlfs programs}
\description{
Reads a data file of the programs into a data frame, or the folder of a finished run
of a profile's program into a fit.

A data file (\code{path} a file, with \code{col.names}) is read in the layout of the
programs: white-space separated tokens, \code{length(col.names)} to a record whatever
the line breaks. A token that is not a number (\code{NA}, \code{.}, \code{?} and the
like) is \code{NA}. The library reads every number to the nearest double, as the
programs read them (R's own reader misses it by one unit in the last place for a few
values).

A run folder (\code{path} a folder, with \code{profile}) is read into a fit of class
\code{"mlfs"} (\link{mlfs-methods}), as \code{\link{mlfs_fit}(..., program = TRUE)}
reads the folder of its own run: the data files of the profile in it (their columns
named \code{id}, \code{y}, \code{w1}, ..., \code{z1}, ..., \code{d1}, ...), the final
values, \code{S2I}, the report and the unit result files, and the observed-information
and robust matrices where the run wrote them (\code{MLFS_SE=observed}); the loop it ran
is that of the lines of its \file{console.txt}, the scoring passes without them.
}
\usage{mlfs_read(path, col.names = NULL, profile = NULL)}
\arguments{
  \item{path}{path of a data file, or of a run folder.}
  \item{col.names}{for a data file: names of the columns of a record, the ID, the
    outcome, then the covariates.}
  \item{profile}{for a run folder: its profile, \code{"sim"}, \code{"L1Cw8Rw1R2A"} or
    the path of a profile description file.}
}
\value{A data frame of numeric columns (a data file), or a fit of class \code{"mlfs"}
  (a run folder).}
\examples{
path <- tempfile()
writeLines(c("1 0.5 2.25", "2 ? -1"), path)
mlfs_read(path, c("id", "y", "w1"))
}
