# The input checks run before anything is written or run: each bad input is
# an R error naming the data frame, the column and the first offending row.

good <- function() {
  list(level2 = data.frame(id = c(10L, 20L, 30L), y = c(1.5, NA, 2.5), w1 = c(0.1, 0.2, 0.3)),
       kind_r = data.frame(id = c(10L, 10L, 20L, 30L), y = c(1, 2, NA, 4),
                           z1 = c(0.5, 0.6, 0.7, 0.8), d1 = c(1, 0, 1, 0)),
       kind_c = data.frame(id = c(30L, 20L, 10L), y = c(NA, 3, 1),
                           z1 = c(0.1, 0.2, 0.3), d1 = c(2, 3, 4)),
       profile = "sim", quiet = TRUE)
}

with_change <- function(f) {
  args <- good()
  f(args)
}

cases <- list(
  list("not a data frame", function(a) { a$kind_r <- as.matrix(a$kind_r); a },
       "kind_r must be a data frame, not matrix"),
  list("no rows at level 2", function(a) { a$level2 <- a$level2[0, ]; a },
       "level2 has no rows: give a row per level-2 unit"),
  list("no records of kind R", function(a) { a$kind_r <- a$kind_r[0, ]; a },
       "kind_r has no rows: give a row per kind-R record"),
  list("no records of kind C", function(a) { a$kind_c <- a$kind_c[0, ]; a },
       "kind_c has no rows: give a row per kind-C record"),
  list("missing outcome column", function(a) { a$level2$y <- NULL; a },
       "level2: no column \"y\" (id, y)"),
  list("missing id column", function(a) { names(a$kind_c)[1] <- "ID"; a },
       "kind_c: no column \"id\" (id, y)"),
  list("missing named covariate", function(a) { a$w <- "w9"; a },
       "level2: no column \"w9\" (w)"),
  list("too many columns", function(a) { a$kind_r$extra <- 1; a },
       "kind_r: profile sim needs 1 z- and 1 d-covariate(s), 2 column(s) besides \"id\" and \"y\", but there are 3 (\"z1\", \"d1\", \"extra\")"),
  list("too few level-2 covariates", function(a) { a$level2$w1 <- NULL; a },
       "level2: profile sim needs 1 level-2 covariate(s), the columns besides \"id\" and \"y\", but there are 0"),
  list("too many named z", function(a) { a$z_c <- c("z1", "d1"); a },
       "kind_c: profile sim needs 1 z-covariate(s), z_c has 2 (\"z1\", \"d1\")"),
  list("covariate named twice", function(a) { a$z_r <- "z1"; a$d_r <- "z1"; a },
       "kind_r: column \"z1\" is both a z- and a d-covariate"),
  list("character covariate", function(a) { a$kind_c$d1 <- c("a", "b", "c"); a },
       "kind_c: covariate column \"d1\" is not numeric (character)"),
  list("factor covariate", function(a) { a$level2$w1 <- factor(c("a", "b", "a")); a },
       "level2: covariate column \"w1\" is not numeric (factor)"),
  list("missing covariate", function(a) { a$kind_r$z1[3] <- NA; a },
       "kind_r: covariate column \"z1\" has NA in row 3; covariates must be finite numbers"),
  list("infinite covariate", function(a) { a$kind_c$d1[2] <- -Inf; a },
       "kind_c: covariate column \"d1\" has -Inf in row 2"),
  list("character outcome", function(a) { a$kind_r$y <- as.character(a$kind_r$y); a },
       "kind_r: outcome column \"y\" is not numeric (character)"),
  list("infinite outcome", function(a) { a$level2$y[3] <- Inf; a },
       "level2: outcome column \"y\" has Inf in row 3; a missing outcome is NA"),
  list("fractional id", function(a) { a$level2$id[2] <- 20.5; a },
       "level2: ID column \"id\" has 20.5 in row 2; IDs are whole numbers from -2147483648 to 2147483647"),
  list("id beyond 32 bits", function(a) { a$kind_r$id[4] <- 2^31; a },
       "kind_r: ID column \"id\" has 2147483648 in row 4"),
  list("missing id", function(a) { a$kind_c$id[1] <- NA; a },
       "kind_c: ID column \"id\" has NA in row 1"),
  list("character id", function(a) { a$level2$id <- c("a", "b", "c"); a },
       "level2: ID column \"id\" is not numeric (character)"),
  list("duplicate level-2 id", function(a) { a$level2$id[3] <- 10L; a },
       "level2: ID column \"id\" has 10 twice, in rows 1 and 3"),
  list("level-1 id without a unit", function(a) { a$kind_c$id[2] <- 99L; a },
       "kind_c: ID 99 in row 2 (column \"id\") has no level-2 unit in level2"),
  list("unknown profile", function(a) { a$profile <- "nope"; a },
       "unknown profile \"nope\""),
  list("init of the wrong size", function(a) {
         a$init <- list(v2 = diag(4), alpha = rep(0, 12), sgRR = 1, sgCC = 1); a },
       "init$v2 must be a numeric 5 x 5 matrix for profile sim"),
  list("init without sgCC", function(a) {
         a$init <- list(v2 = diag(5), alpha = rep(0, 12), sgRR = 1); a },
       "init: missing sgCC"),
  list("threads not a count", function(a) { a$threads <- 1.5; a },
       "threads must be a whole number from 1 to 1024, the range of MLFS_THREADS (or NULL)"),
  list("more threads than the program takes", function(a) { a$threads <- 1025; a },
       "threads must be a whole number from 1 to 1024"),
  list("se robust", function(a) { a$se <- "robust"; a },
       "se = \"observed\" gives the robust matrix too (vcov(fit, type = \"robust\"))"),
  list("se unknown", function(a) { a$se <- "hessian"; a },
       "se must be \"observed\" (the program writes the observed-information and robust matrices, MLFS_SE=observed) or \"opg\" (S2I only)"),
  list("se two values", function(a) { a$se <- c("observed", "opg"); a }, "se must be \"observed\""),
  list("se missing", function(a) { a$se <- NA_character_; a }, "se must be \"observed\""),
  list("accelerate not logical", function(a) { a$accelerate <- "yes"; a },
       "accelerate must be TRUE or FALSE"),
  list("accelerate NA", function(a) { a$accelerate <- NA; a }, "accelerate must be TRUE or FALSE"),
  list("loop unknown", function(a) { a$loop <- "fast"; a },
       "loop must be \"newton\" (SQUAREM cycles, then Newton steps: the default), \"squarem\""),
  list("loop logical", function(a) { a$loop <- TRUE; a }, "loop must be \"newton\""),
  list("loop and accelerate", function(a) { a$loop <- "none"; a$accelerate <- FALSE; a },
       "give loop or accelerate, not both"),
  list("program not there", function(a) { a$program <- file.path(tempdir(), "no-such"); a },
       "is not an executable file.\nBuild it from the mlfs sources with")
)

test_that("bad inputs are errors that name the frame, the column and the row", {
  for (case in cases) {
    args <- with_change(case[[2]])
    expect_error(do.call(mlfs_fit, args), case[[3]], fixed = TRUE, label = case[[1]])
  }
})

test_that("nothing is written before the checks pass", {
  dir <- file.path(tempdir(), "not-made")
  args <- with_change(function(a) { a$kind_c$id[2] <- 99L; a })
  args$dir <- dir
  expect_error(do.call(mlfs_fit, args), "no level-2 unit")
  expect_false(file.exists(dir))
})

test_that("a program that cannot be found says how to build it and point at it", {
  empty <- tempfile("no-programs-")
  dir.create(empty)
  old <- options(mlfs.program_dir = empty)
  on.exit(options(old))
  err <- tryCatch(do.call(mlfs_fit, c(good(), program = TRUE)), error = conditionMessage)
  expect_match(err, "mlfs_sim not found in the folder of the option mlfs.program_dir", fixed = TRUE)
  expect_match(err, "cmake --build build --target mlfs_sim", fixed = TRUE)
  expect_match(err, "MLFS_PROGRAM_DIR", fixed = TRUE)
})

# A description file in a new folder named `folder`.
description_in <- function(folder, lines) {
  dir <- file.path(tempfile("hint-"), folder)
  dir.create(dir, recursive = TRUE)
  path <- file.path(dir, "x.profile")
  writeLines(lines, path)
  normalizePath(path)
}
dims_of_sim <- c("nW2 = 1", "nZR = 1", "nDR = 1", "nZC = 1", "nDC = 1", "xbetaR_layout = full")

test_that("the build hint gives a command that builds the program of the profile", {
  need_programs()
  own <- description_in("plain", c("name = own", dims_of_sim))
  spaced <- description_in("with space", c("name = own2", dims_of_sim))
  plain <- "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target "
  cases <- list(
    list("sim", paste0(plain, "mlfs_sim\n(scripts/run-example.sh does the same)")),
    list(source_path("profiles", "L1Cw8Rw1R2A.profile"), paste0(plain, "mlfs_w\n")),
    list(own, paste0("cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMLFS_PROFILES=", own,
                     " && cmake --build build --target mlfs_own\nthen point")),
    list(spaced, paste0("-DMLFS_PROFILES='", spaced,
                        "' && cmake --build build --target mlfs_own2")),
    list(source_path("tests", "profiles", "test_now2.profile"),
         paste0("cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMLFS_BUILD_TESTS=ON && ",
                "cmake --build build --target mlfs_test_now2\n"),
         "MLFS_PROGRAM_DIR=/path/to/mlfs/build/tests/profiles"),
    list(description_in("w", c("name = w", dims_of_sim)),
         paste("names its profile \"w\", a name taken by the programs and libraries of mlfs;",
               "give it another name")),
    list(description_in("sim", c("name = sim", "nW2 = 2", dims_of_sim[-1])),
         "names its profile \"sim\", the name of a shipped profile with other dimensions or files"))
  for (case in cases) {
    hint <- mlfs:::build_hint(mlfs:::mlfs_profile(case[[1]]))
    for (text in case[-1]) expect_match(hint, text, fixed = TRUE, label = case[[1]])
  }
  # cmake takes the commands: the configure step, into a folder of its own,
  # knows the target.
  now2 <- source_path("tests", "profiles", "test_now2.profile")
  for (case in list(list(own, "mlfs_own"), list(now2, "mlfs_test_now2"))) {
    hint <- mlfs:::build_hint(mlfs:::mlfs_profile(case[[1]]))
    line <- sub("^ *", "", strsplit(hint, "\n")[[1]][2])
    build <- tempfile("hint-build-")
    configure <- sub(" -B build ", paste0(" -B ", build, " "), sub(" && .*$", "", line),
                     fixed = TRUE)
    out <- run_in(source_path(), "sh", c("-c", shQuote(configure)))
    targets <- run_in(source_path(), "cmake", c("--build", build, "--target", "help"))
    expect_true(any(grepl(paste0("\\b", case[[2]], "$"), targets)), label = configure)
    unlink(build, recursive = TRUE)
  }
})

test_that("a folder that is not empty is refused", {
  dir <- tempfile("used-")
  dir.create(dir)
  writeLines("x", file.path(dir, "old.txt"))
  args <- good()
  args$dir <- dir
  args$program <- file.path(R.home("bin"), "R")
  expect_error(do.call(mlfs_fit, args), "is not empty", fixed = TRUE)
})
