library(testthat)
library(mlfs)

test_check("mlfs")
