# Fits in this process, by the estimator compiled into the package, against
# the programs on the same data.

columns <- function(df, prefix) {
  m <- as.matrix(df[, grep(paste0("^", prefix, "[0-9]+$"), names(df)), drop = FALSE])
  if (ncol(m) == 0L) NULL else m
}

test_that("a fit in this process gives the program's doubles on both examples", {
  need_programs()
  for (profile in names(example_info)) {
    e <- read_example(profile)
    dir <- direct_run(profile)
    text <- readLines(source_path("profiles", paste0(profile, ".profile")))
    sizes <- mlfs:::shape_sizes(text)
    init <- scan(file.path(dir, paste0(profile, ".init")), quiet = TRUE)
    d2 <- sizes[["d2"]]
    nalpha <- sizes[["nalpha"]]
    start <- list(v2 = matrix(init[seq_len(d2 * d2)], d2, byrow = TRUE),
                  alpha = init[d2 * d2 + seq_len(nalpha)],
                  sgRR = matrix(init[d2 * d2 + nalpha + 1]), sgCC = matrix(init[d2 * d2 + nalpha + 2]))
    units <- mlfs:::library_table(e$level2$id, e$level2$y, w = columns(e$level2, "w"))
    kind <- function(df) mlfs:::library_table(df$id, df$y, z = columns(df, "z"), d = columns(df, "d"))
    f <- mlfs:::fit_tables(text, units, kind(e$kind_r), kind(e$kind_c), start, accelerate = FALSE)
    expect_identical(sprintf("%15.10f ", f$alpha), readLines(file.path(dir, paste0(profile, ".alp"))),
                     label = paste(profile, "alpha"))
    expect_identical(sprintf("%15.10f ", f$sgRR), readLines(file.path(dir, paste0(profile, ".sgRR"))))
    expect_identical(f$passes, as.integer(readLines(file.path(dir, paste0(profile, ".itr")))))
  }
})

test_that("a fault of the library is an R error with its message", {
  need_programs()
  units <- mlfs:::library_table(c(1L, 1L), c(1, 2), w = matrix(0, 2, 1))
  text <- readLines(source_path("profiles", "sim.profile"))
  start <- list(v2 = diag(5), alpha = rep(0, 12), sgRR = matrix(1), sgCC = matrix(1))
  rec <- mlfs:::library_table(1L, 1, z = matrix(0, 1, 1), d = matrix(0, 1, 1))
  expect_error(mlfs:::fit_tables(text, units, rec, rec, start), "Row 2 \\(ID 1\\) of the level-2 units")
})
