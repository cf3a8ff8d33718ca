\name{mlfs_read}
\alias{mlfs_read}
\title{Read a data file of the mlfs programs}
\description{
Reads a level-2 or level-1 data file in the layout of the programs: white-space
separated tokens, \code{length(col.names)} to a record whatever the line breaks. A
token that is not a number (\code{NA}, \code{.}, \code{?} and the like) is \code{NA}.
Numbers in fixed notation with up to 16 digits are read to the nearest double, as the
programs read them (R's own reader misses it by one unit in the last place for a few
values).
}
\usage{mlfs_read(file, col.names)}
\arguments{
  \item{file}{path of the file.}
  \item{col.names}{names of the columns of a record: the ID, the outcome, then the
    covariates.}
}
\value{A data frame of numeric columns.}
\examples{
path <- tempfile()
writeLines(c("1 0.5 2.25", "2 ? -1"), path)
mlfs_read(path, c("id", "y", "w1"))
}
