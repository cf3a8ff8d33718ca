# The files handed to the program and how it is run, with a stand-in program
# (a shell script) that shows what it was given.

small <- function() {
  list(level2 = data.frame(id = c(10L, -2147483648, 30L), y = c(0.1, NA, 1 / 3),
                           w1 = c(1e-300, -0, 2^60)),
       kind_r = data.frame(id = c(10L, 30L), y = c(NaN, 4), z1 = c(0.5, pi), d1 = c(1, 0)),
       kind_c = data.frame(id = 30L, y = 3, z1 = exp(1), d1 = 2))
}

test_that("numbers are written with 17 digits and read back as the same doubles", {
  set.seed(3)
  x <- c(rnorm(1000) * 10^sample(-300:300, 1000, replace = TRUE), 0.1, 1 / 3, -0,
         .Machine$double.xmin, .Machine$double.xmax)
  expect_identical(as.numeric(mlfs:::format_number(x)), x)
  expect_identical(mlfs:::format_number(c(1, NA, NaN)), c("1", "NA", "NA"))
})

# The stand-in's record of the environment variables it was given.
env_record <- "echo \"${MLFS_THREADS-unset} ${MLFS_SE-unset} ${MLFS_ACCEL-unset}\" > env.txt"

test_that("the program gets the data files, the initial values and its environment", {
  d <- small()
  dir <- tempfile("run-")
  program <- stand_in(c(env_record, "echo 'Input error in the stand-in!'", "exit 3"))
  err <- tryCatch(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", threads = 3,
                           program = program, dir = dir, quiet = TRUE),
                  error = conditionMessage)
  expect_match(err, "mlfs_sim stopped (exit status 3) in ", fixed = TRUE)
  expect_match(err, ":\nInput error in the stand-in!$")
  expect_identical(readLines(file.path(dir, "env.txt")), "3 observed newton")
  # loop, or the deprecated accelerate.
  for (case in list(list(se = "opg", accelerate = TRUE, threads = 1, env = "1 unset squarem"),
                    list(se = "observed", accelerate = TRUE, threads = 1024,
                         env = "1024 observed squarem"),
                    list(se = "opg", accelerate = FALSE, threads = 1, env = "1 unset none"),
                    list(se = "opg", loop = "none", threads = 2, env = "2 unset none"),
                    list(se = "observed", loop = "squarem", threads = 2,
                         env = "2 observed squarem"),
                    list(se = "opg", loop = "newton", threads = 2, env = "2 unset newton"))) {
    other <- tempfile("run-")
    expect_error(do.call(mlfs_fit, c(list(d$level2, d$kind_r, d$kind_c, profile = "sim",
                                          program = program, dir = other, quiet = TRUE),
                                     case[setdiff(names(case), "env")])),
                 "Input error in the stand-in!")
    expect_identical(readLines(file.path(other, "env.txt")), case$env)
  }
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

test_that("without threads MLFS_THREADS is left as it is", {
  d <- small()
  program <- stand_in(c(env_record, "exit 1"))
  old <- Sys.getenv("MLFS_THREADS", unset = NA)
  on.exit(if (is.na(old)) Sys.unsetenv("MLFS_THREADS") else Sys.setenv(MLFS_THREADS = old))
  for (threads in c(NA, "5")) {
    if (is.na(threads)) Sys.unsetenv("MLFS_THREADS") else Sys.setenv(MLFS_THREADS = threads)
    dir <- tempfile("run-")
    err <- tryCatch(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program,
                             dir = dir, quiet = TRUE), error = conditionMessage)
    expect_match(err, "\\(exit status 1\\) in .*\\(no message; see console.txt\\)$")
    expect_identical(readLines(file.path(dir, "env.txt")),
                     paste(if (is.na(threads)) "unset" else threads, "observed newton"))
  }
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

test_that("the lines of the accelerated loop and the Newton finish are log lines, not messages", {
  d <- small()
  pass <- function(k, ll) c(sprintf("printf '\\nIter. # %d\\n======================\\n\\n'", k),
                            sprintf("printf 'newlogl: %s, logl: 0.0, newlogl-logl: 1, Dpar: 1\\n'", ll),
                            "printf 'alpha \\n   0.0000000000 \\nsgRR\\n   1.0000000000 \\n'")
  # The Newton iteration's block and the pass at the maximum after it carry
  # the same number: it is shown once.
  program <- stand_in(c(pass(0, "10000.000000"), pass(1, "-12.500000"),
                        "printf '\\nSQUAREM cycle 1: alpha -1.000000, step taken\\n'",
                        pass(2, "-11.250000"),
                        "printf '\\nSQUAREM cycle 2: alpha -3.517220, fell back: the pass at the step failed\\n'",
                        pass(3, "-11.000000"),
                        "printf '\\nNewton finish after pass 3: the rise 0.25 is below the switch point 0.01\\n'",
                        "printf '\\nNewton phase on the Cholesky scale: log-likelihood -11.000000, projected gradient 0.02\\n'",
                        pass(4, "-10.900000"),
                        "printf '\\nNewton iteration 1 (Cholesky scale): rise 0.1, projected gradient 1e-07, v2 rank 4 of 5, 0 halvings\\n'",
                        "printf '\\nNewton finish: converged after 1 iterations, projected gradient 1e-07\\n'",
                        pass(4, "-10.900000"),
                        "printf '\\nMLFS_ACCEL=newton: 4 passes, 1 Newton iterations, 2 cycles, 1 fallbacks; converged, projected gradient 1e-07\\n'",
                        "printf '\\nv2 has rank 4 of 5 at the maximum\\n'",
                        "printf '\\nMatrix, v211 in update_par(), Not Positive Definite!!!\\n'",
                        "exit 1"))
  msgs <- character(0)
  err <- withCallingHandlers(
    tryCatch(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program),
             error = conditionMessage),
    message = function(m) {
      msgs <<- c(msgs, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_match(err, ":\nMatrix, v211 in update_par\\(\\), Not Positive Definite!!!$")
  expect_identical(msgs, c("pass   1  log-likelihood -12.500000\n",
                           "pass   2  log-likelihood -11.250000  rise 1\n",
                           "pass   3  log-likelihood -11.000000  rise 1\n",
                           "pass   4  log-likelihood -10.900000  rise 1\n"))
})

test_that("decimal text is read to the nearest double, as the programs read it", {
  # 0.0003986006 lies between two doubles; R's reader takes the farther one.
  expect_identical(numbers_of_text(c("0.0003986006", "-0.0000000000", "12", "?", "1e5")),
                   c(3986006 / 1e10, -0, 12, NA, 1e5))
  path <- tempfile()
  writeLines(c("7 ? 0.0003986006", "8", "-1.5 2.25"), path)
  expect_identical(mlfs_read(path, c("id", "y", "w1")),
                   data.frame(id = c(7, 8), y = c(NA, -1.5), w1 = c(3986006 / 1e10, 2.25)))
  expect_error(mlfs_read(path, c("id", "y", "w1", "w2")), "the file ends inside a record")
})

test_that("17 significant digits in exponent notation are read to the double they came from", {
  x <- c(0.1, 1 / 3, -2^-1074, 2^-1022, .Machine$double.xmax / 2, -0.5e-7, 4, 123456.789, -0)
  expect_identical(numbers_of_text(sprintf("%.16e", x)), x)
})

# Runs `code` with the package's writer opening `opener(path)` instead of
# the file `path`.
with_opener <- function(opener, code) {
  old <- get("open_for_writing", asNamespace("mlfs"))
  utils::assignInNamespace("open_for_writing", opener, "mlfs")
  on.exit(utils::assignInNamespace("open_for_writing", old, "mlfs"))
  code
}

# A writer whose file is created but whose every byte goes to /dev/full, a
# device that always answers "no space left".
to_dev_full <- function(path) {
  file.create(path)
  file("/dev/full", "w", raw = TRUE)
}

full_disk <- "the disk is full or the write failed ("

# A tmpfs of 64 kB mounted on a new folder, when this runs as root and the
# mount succeeds; else NULL.
small_disk <- function() {
  if (Sys.info()[["effective_user"]] != "root") return(NULL)
  disk <- tempfile("tmpfs-")
  dir.create(disk)
  out <- suppressWarnings(system2("mount", c("-t", "tmpfs", "-o", "size=64k", "tmpfs", disk),
                                  stdout = TRUE, stderr = TRUE))
  if (!is.null(attr(out, "status"))) return(NULL)
  normalizePath(disk)
}

empty_folder <- function(path) {
  dir.create(path)
  normalizePath(path)
}

test_that("a write that fails is an error, and the cut file is removed, never renamed", {
  # A few lines fail only when the connection is closed; many fail in writeLines.
  for (n in c(3, 1e5)) {
    dir <- tempfile("full-")
    dir.create(dir)
    path <- file.path(dir, "simL2.dat")
    err <- tryCatch(with_opener(to_dev_full,
                                mlfs:::write_lines_atomically(rep("1 2.5 3", n), path)),
                    error = conditionMessage)
    expect_match(err, paste0("cannot write ", path, ": ", full_disk), fixed = TRUE, label = n)
    expect_match(err, "No space left on device); free some space or give another dir$",
                 label = n)
    expect_identical(list.files(dir, all.files = TRUE, no.. = TRUE), character(0), label = n)
  }
  err <- tryCatch(mlfs:::write_lines_atomically("x", file.path(tempfile(), "no-folder", "a.dat")),
                  error = conditionMessage)
  expect_match(err, paste0("^cannot create .*/no-folder/a\\.dat\\.partial \\(cannot open file ",
                           ".*No such file or directory\\); give another dir$"))
})

test_that("a full disk while the data files are written stops mlfs_fit, naming the file", {
  program <- stand_in("exit 1")
  set.seed(5)
  big <- data.frame(id = 1:3000, y = rnorm(3000), w1 = rnorm(3000))  # over 100 kB as text
  d <- small()
  disk <- small_disk()
  if (!is.null(disk)) {
    on.exit(system2("umount", disk), add = TRUE)
    # A real full disk of 64 kB, first with room for part of the level-2
    # file, then full before its first line is written.
    run <- empty_folder(file.path(disk, "big"))
    expect_error(mlfs_fit(big, d$kind_r, d$kind_c, profile = "sim",
                          program = program, dir = run, quiet = TRUE),
                 paste0("cannot write ", run, "/simL2.dat: ", full_disk), fixed = TRUE)
    expect_identical(list.files(run, all.files = TRUE, no.. = TRUE), character(0))
    filler <- file(file.path(disk, "filler"), "wb")
    suppressWarnings(try(writeBin(raw(1e6), filler), silent = TRUE))
    suppressWarnings(close(filler))
    run <- empty_folder(file.path(disk, "small"))
    expect_error(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", program = program,
                          dir = run, quiet = TRUE),
                 paste0("cannot write ", run, "/simL2.dat: ", full_disk), fixed = TRUE)
    expect_identical(list.files(run, all.files = TRUE, no.. = TRUE), character(0))
  } else {
    # Without a small disk of its own, /dev/full stands in for it.
    for (x in list(big, d$level2)) {
      run <- empty_folder(tempfile("full-"))
      expect_error(with_opener(to_dev_full,
                               mlfs_fit(x, d$kind_r, d$kind_c, profile = "sim",
                                        program = program, dir = run, quiet = TRUE)),
                   paste0("cannot write ", run, "/simL2.dat: ", full_disk),
                   fixed = TRUE)
      expect_identical(list.files(run, all.files = TRUE, no.. = TRUE), character(0))
    }
  }
})
