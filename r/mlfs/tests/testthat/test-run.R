# The files handed to the program and how it is run, with a stand-in program
# (a shell script) that shows what it was given.

small <- function() {
  list(level2 = data.frame(id = c(10L, -2147483648, 30L), y = c(0.1, NA, 1 / 3),
                           w1 = c(1e-300, -0, 2^60)),
       kind_r = data.frame(id = c(10L, 30L), y = c(NaN, 4), z1 = c(0.5, pi), d1 = c(1, 0)),
       kind_c = data.frame(id = 30L, y = 3, z1 = exp(1), d1 = 2))
}

stand_in <- function(body) {
  path <- tempfile("fake-mlfs-")
  writeLines(c("#!/bin/sh", body), path)
  Sys.chmod(path, "755")
  path
}

test_that("numbers are written with 17 digits and read back as the same doubles", {
  set.seed(3)
  x <- c(rnorm(1000) * 10^sample(-300:300, 1000, replace = TRUE), 0.1, 1 / 3, -0,
         .Machine$double.xmin, .Machine$double.xmax)
  expect_identical(as.numeric(mlfs:::format_number(x)), x)
  expect_identical(mlfs:::format_number(c(1, NA, NaN)), c("1", "NA", "NA"))
})

test_that("the program gets the data files, the initial values and MLFS_THREADS", {
  d <- small()
  dir <- tempfile("run-")
  program <- stand_in(c("echo \"MLFS_THREADS=${MLFS_THREADS-unset}\" > threads.txt",
                        "echo 'Input error in the stand-in!'", "exit 3"))
  err <- tryCatch(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", threads = 3,
                           program = program, dir = dir, quiet = TRUE),
                  error = conditionMessage)
  expect_match(err, "mlfs_sim stopped (exit status 3) in ", fixed = TRUE)
  expect_match(err, ":\nInput error in the stand-in!$")
  expect_identical(readLines(file.path(dir, "threads.txt")), "MLFS_THREADS=3")
  expect_identical(readLines(file.path(dir, "simL2.dat")),
                   c("10 0.10000000000000001 1e-300",
                     "-2147483648 NA -0",
                     "30 0.33333333333333331 1.152921504606847e+18"))
  expect_identical(readLines(file.path(dir, "simL1R.dat")),
                   c("10 NA 0.5 1", "30 4 3.1415926535897931 0"))
  expect_identical(readLines(file.path(dir, "simL1C.dat")), "30 3 2.7182818284590451 2")
  expect_identical(readLines(file.path(dir, "sim.init")),
                   c("1 0 0 0 0", "0 1 0 0 0", "0 0 1 0 0", "0 0 0 1 0", "0 0 0 0 1",
                     rep("0", 12), "1", "1"))
  expect_false(any(grepl("partial", list.files(dir))))
})

test_that("without threads the environment is left as it is", {
  d <- small()
  dir <- tempfile("run-")
  program <- stand_in(c("echo \"${MLFS_THREADS-unset}\" > threads.txt", "exit 1"))
  old <- Sys.getenv("MLFS_THREADS", unset = NA)
  Sys.unsetenv("MLFS_THREADS")
  on.exit(if (!is.na(old)) Sys.setenv(MLFS_THREADS = old))
  err <- tryCatch(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program,
                           dir = dir, quiet = TRUE), error = conditionMessage)
  expect_match(err, "\\(exit status 1\\) in .*\\(no message; see console.txt\\)$")
  expect_identical(readLines(file.path(dir, "threads.txt")), "unset")
})

test_that("initial values from init are written in the layout of the program", {
  d <- small()
  dir <- tempfile("run-")
  v2 <- diag(5) * 2
  v2[1, 2] <- v2[2, 1] <- 0.25
  init <- list(alpha = seq(0.1, 1.2, by = 0.1), v2 = v2, sgRR = 0.5, sgCC = 1.5)
  program <- stand_in("exit 1")
  expect_error(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", init = init,
                        program = program, dir = dir, quiet = TRUE), "stopped")
  back <- scan(file.path(dir, "sim.init"), quiet = TRUE)
  expect_identical(back, c(t(v2), seq(0.1, 1.2, by = 0.1), 0.5, 1.5))
})

test_that("an interrupted output of a pass still gives the message lines only", {
  d <- small()
  program <- stand_in(c("printf '\\nIter. # 0\\n======================\\n\\n'",
                        "printf 'newlogl: 10000.000000, logl: 0.0000000000, newlogl-logl: 1, Dpar: 1\\n'",
                        "printf 'alpha \\n   0.0000000000 \\nsgRR\\n   1.0000000000 \\n'",
                        "printf '\\nL2 ID 7 IN L1R Input Does Not Exist in L2 List!\\n'", "exit 1"))
  expect_error(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program,
                        quiet = TRUE),
               "stopped \\(exit status 1\\) in [^\n]*:\nL2 ID 7 IN L1R Input Does Not Exist in L2 List!$")
})

test_that("decimal text is read to the nearest double, as the programs read it", {
  # 0.0003986006 lies between two doubles; R's reader takes the farther one.
  expect_identical(mlfs:::parse_decimal(c("0.0003986006", "-0.0000000000", "12", "?", "1e5")),
                   c(3986006 / 1e10, -0, 12, NA, 1e5))
  path <- tempfile()
  writeLines(c("7 ? 0.0003986006", "8", "-1.5 2.25"), path)
  expect_identical(mlfs_read(path, c("id", "y", "w1")),
                   data.frame(id = c(7, 8), y = c(NA, -1.5), w1 = c(3986006 / 1e10, 2.25)))
  expect_error(mlfs_read(path, c("id", "y", "w1", "w2")), "the file ends inside a record")
})
