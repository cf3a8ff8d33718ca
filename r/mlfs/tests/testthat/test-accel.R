# The loops: the accelerated loop (MLFS_ACCEL=squarem, loop = "squarem" or
# the deprecated accelerate = TRUE) against direct runs of the program, and
# the Newton finish (MLFS_ACCEL=newton), the default of mlfs_fit() and
# mlfs().

# The messages of an expression, kept apart from its value.
with_messages <- function(expr) {
  msgs <- character(0)
  value <- withCallingHandlers(expr, message = function(m) {
    msgs <<- c(msgs, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  list(value = value, messages = msgs)
}

# The progress must show each pass once: the pass numbers 1, 2, ..., the
# last one marked as converged.
expect_one_line_per_pass <- function(msgs, passes) {
  expect_length(msgs, passes)
  expect_identical(as.integer(sub("^pass +([0-9]+) .*$", "\\1", msgs)), seq_len(passes))
  expect_match(msgs[passes], "(converged)", fixed = TRUE)
}

# "MLFS_ACCEL=squarem: N passes, C cycles, F fallbacks" of a console.
accel_line <- function(dir) {
  grep("^MLFS_ACCEL=squarem: ", readLines(file.path(dir, "console.txt")), value = TRUE)
}

for (profile in c("sim", "L1Cw8Rw1R2A")) {
  test_that(paste("accelerate = TRUE gives the doubles of a direct run with MLFS_ACCEL=squarem:",
                  profile), {
    need_programs()
    d <- read_example(profile)
    r <- with_messages(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = profile, program = TRUE,
                                accelerate = TRUE, threads = 2))
    fit <- r$value
    direct <- direct_run(profile, c("MLFS_ACCEL=squarem", "MLFS_SE=observed"))
    same_bytes(c(output_files(profile), se_files(profile)), fit$dir, direct)
    expect_identical(readLines(file.path(fit$dir, "console.txt")),
                     readLines(file.path(direct, "console.txt")))
    expect_identical(unname(coef(fit)[seq_len(fit$profile$nalpha)]),
                     numbers_of(file.path(direct, paste0(profile, ".alp"))))
    expect_identical(fit$passes, as.integer(numbers_of(file.path(direct, paste0(profile, ".itr")))))
    expect_one_line_per_pass(r$messages, fit$passes)
    counts <- as.integer(regmatches(accel_line(direct),
                                    gregexpr("[0-9]+", accel_line(direct)))[[1]])
    expect_identical(counts[1], fit$passes)
    expect_identical(fit$accelerated, c(cycles = counts[2], fallbacks = counts[3]))
    expect_output(print(fit), sprintf(
      "accelerated loop (MLFS_ACCEL=squarem): %d cycles, %d fallbacks", counts[2], counts[3]),
      fixed = TRUE)
    # The same fit as the scoring passes', to a fraction of a standard error,
    # in fewer passes, at an equal or higher log-likelihood.
    ref <- plain_example(profile)
    expect_lt(fit$passes, ref$passes)
    expect_gte(as.numeric(logLik(fit)), as.numeric(logLik(ref)) - 1e-9)
    expect_lt(max(abs(coef(fit) - coef(ref)) / sqrt(diag(vcov(ref)))), 0.05)
    expect_null(ref$accelerated)
  })
}

# What print() says of n Newton iterations after the passes.
newton_part <- function(n) {
  if (n == 0L) ", no Newton iteration needed" else sprintf(" and %d Newton iteration", n)
}

for (profile in c("sim", "L1Cw8Rw1R2A")) {
  test_that(paste("the default loop is the Newton finish, the same doubles at 1 and 7 threads:",
                  profile), {
    need_programs()
    d <- read_example(profile)
    run <- function(...) mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = profile, quiet = TRUE,
                                  program = TRUE,
                                  ...)
    one <- run(threads = 1)
    seven <- run(threads = 7)
    same_bytes(c(output_files(profile), se_files(profile)), one$dir, seven$dir)
    expect_identical(coef(seven), coef(one))
    expect_identical(coef(one), coef(fit_example(profile)$fit))
    expect_identical(one$loop, "newton")
    line <- grep("^MLFS_ACCEL=newton: ", readLines(file.path(one$dir, "console.txt")), value = TRUE)
    expect_length(line, 1L)
    n <- as.integer(regmatches(line, gregexpr("[0-9]+", line))[[1]][1:4])
    expect_match(line, "; converged, projected gradient ")
    expect_identical(c(one$passes - one$newton_iterations, one$newton_iterations,
                       one$accelerated[["cycles"]], one$accelerated[["fallbacks"]]), n)
    expect_gt(one$passes, one$newton_iterations)
    expect_gte(one$newton_iterations, 0L)
    expect_identical(one$v2_rank, one$profile$d2)
    expect_identical(one$projected_gradient,
                     as.numeric(sub("^.*projected gradient ", "", line)))
    expect_true(grepl(paste0(sprintf(paste("Loop: newton, Newton finish (MLFS_ACCEL=newton):",
                                           "%d passes (%d cycles, %d fallbacks)"), n[1], n[3], n[4]),
                             newton_part(n[2])), printed(one), fixed = TRUE))
    squarem <- run(threads = 1, loop = "squarem")
    expect_gte(as.numeric(logLik(one)), as.numeric(logLik(squarem)) - 1e-9)
  })
}

test_that("mlfs() fits by the Newton finish by default, the same doubles at 1 and 7 threads", {
  need_programs()
  d <- pupils_data()
  f <- score ~ girl + size * ses + (1 + ses | school)
  one <- mlfs(R = f, data = d, quiet = TRUE, threads = 1)
  seven <- mlfs(R = f, data = d, quiet = TRUE, threads = 7)
  kept <- c("coefficients", "vcov", "loglik", "passes", "newton_iterations", "v2_rank",
            "projected_gradient", "units", "residuals")
  expect_identical(seven[kept], one[kept])
  expect_identical(one$loop, "newton")
  expect_gt(one$passes, one$newton_iterations)
  expect_gte(one$newton_iterations, 0L)
  expect_identical(one$v2_rank, 2L)
  # Converged: the projected gradient within the finish's tolerance.
  expect_true(one$projected_gradient >= 0 &&
                one$projected_gradient <= 1e-7 * max(1, abs(one$loglik)))
  # The library's counts of the warm start's SQUAREM cycles too.
  expect_true(grepl(paste0(sprintf("Loop: newton, Newton finish: %d passes (%d cycles, %d %s)",
                                   one$passes - one$newton_iterations, one$accelerated[["cycles"]],
                                   one$accelerated[["fallbacks"]], "fallbacks"),
                           newton_part(one$newton_iterations)), printed(one), fixed = TRUE))
  squarem <- mlfs(R = f, data = d, quiet = TRUE, threads = 1, loop = "squarem")
  expect_gte(one$loglik, squarem$loglik - 1e-9)
  expect_identical(squarem[c("loop", "newton_iterations", "v2_rank", "projected_gradient")],
                   list(loop = "squarem", newton_iterations = 0L, v2_rank = 2L,
                        projected_gradient = NA_real_))
  expect_true(grepl("Loop: squarem, accelerated loop", printed(summary(squarem)), fixed = TRUE))
  # The deprecated accelerate: TRUE the SQUAREM cycles, FALSE the scoring passes.
  old <- mlfs(R = f, data = d, quiet = TRUE, threads = 1, accelerate = TRUE)
  expect_identical(old[c("loop", "coefficients")], squarem[c("loop", "coefficients")])
  plain <- mlfs(R = f, data = d, quiet = TRUE, threads = 1, accelerate = FALSE)
  expect_identical(plain$loop, "none")
  expect_true(grepl("Loop: none, scoring passes", printed(plain), fixed = TRUE))
  # Each loop's fit imputes: the refit runs the fit's loop, to the same bits.
  for (fit in list(one, squarem, plain))
    expect_identical(nrow(mlfs_impute(fit, m = 1, seed = 2)$theta), 1L)
})

test_that("a Newton finish at a singular v2 says so, and keeps the OPG covariance", {
  need_programs()
  # Slopes of z that do not vary over the 40 units: from this draw the
  # maximum has var(z) and cov(1, z) on the boundary of a rank-1 v2.
  set.seed(3)
  units <- data.frame(id = 1:40, w = rnorm(40))
  recs <- data.frame(id = rep(1:40, each = 8), z = rnorm(320))
  recs$y <- rnorm(40)[recs$id] + 0.5 * recs$z + rnorm(320)
  f <- y ~ w + z + (1 + z | id)
  fit <- mlfs(R = f, data = list(R = recs, L2 = units), quiet = TRUE)
  squarem <- mlfs(R = f, data = list(R = recs, L2 = units), quiet = TRUE, loop = "squarem")
  expect_identical(fit$v2_rank, 1L)
  expect_gte(fit$loglik, squarem$loglik - 1e-9)
  expect_match(fit$se_failure, "v2 has rank 1 of 2 at the final estimates", fixed = TRUE)
  expect_null(fit$vcov$observed)
  expect_false(is.null(fit$vcov$opg))
  rank <- "v2 has rank 1 of 2 at the maximum"
  expect_true(grepl(rank, printed(fit), fixed = TRUE))
  expect_true(grepl(rank, printed(summary(fit)), fixed = TRUE))
  expect_false(grepl("v2 has rank", printed(squarem), fixed = TRUE))
  expect_error(mlfs_impute(fit, m = 1, method = "fixed"),
               "v2 has rank 1 of 2 at this fit's maximum; a fit with loop = \"squarem\"")
})

test_that("a trial pass that fails does not break the progress or the fit", {
  need_programs()
  # From a v2 with every correlation 1 - 1e-5 the accelerated loop on this
  # 60-unit set meets a trial pass that fails, and many steps that leave the
  # parameter space, before it ends after some 1,900 passes on the boundary,
  # where the negative Hessian is not positive definite: the program writes
  # no observed-information matrix and says why.
  fixture <- source_path("tests", "program", "fixtures", "sim")
  read <- function(f, cols) mlfs_read(file.path(fixture, f), cols)
  l2 <- read("simL2.dat", c("id", "y", "w1"))
  kr <- read("simL1R.dat", c("id", "y", "z1", "d1"))
  kc <- read("simL1C.dat", c("id", "y", "z1", "d1"))
  v2 <- matrix(0.1 * 0.99999, 5, 5)
  diag(v2) <- 0.1
  init <- list(v2 = v2, alpha = rep(0, 12), sgRR = 3, sgCC = 3)
  expect_warning(r <- with_messages(mlfs_fit(l2, kr, kc, profile = "sim", init = init,
                                             accelerate = TRUE, program = TRUE)),
                 "^MLFS_SE=observed: sim.vcov_observed and sim.vcov_robust not written: ")
  fit <- r$value
  direct <- tempfile("direct-")
  dir.create(direct)
  file.copy(file.path(fixture, c("simL2.dat", "simL1R.dat", "simL1C.dat")), direct)
  writeLines(c(apply(v2, 1, function(x) paste(sprintf("%.17g", x), collapse = " ")),
               rep("0", 12), "3", "3"), file.path(direct, "sim.init"))
  console <- run_in(direct, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_sim"),
                    env = c("MLFS_ACCEL=squarem", "MLFS_SE=observed"))
  writeLines(console, file.path(direct, "console.txt"))
  expect_true(any(grepl("fell back: the pass at the step failed", console, fixed = TRUE)))
  same_bytes(c(output_files("sim"), "console.txt"), fit$dir, direct)
  expect_one_line_per_pass(r$messages, fit$passes)
  expect_gt(fit$accelerated[["fallbacks"]], 0L)
  why <- grep("^MLFS_SE=observed: .* not written: ", console, value = TRUE)
  expect_length(why, 1L)
  expect_identical(fit$se_failure, why)
  expect_error(vcov(fit, "observed"), why, fixed = TRUE)
  expect_error(confint(fit, type = "robust"), why, fixed = TRUE)
  expect_identical(vcov(fit), vcov(fit, "opg"))
  out <- printed(summary(fit))
  expect_true(grepl("Standard errors: OPG (sim.S2I)", out, fixed = TRUE))
  expect_true(grepl(paste("The observed-information matrix is missing:", why), out, fixed = TRUE))
})

test_that("from the same start the Newton finish goes on past where the SQUAREM cycles stop", {
  need_programs()
  # The start of the test above: the SQUAREM cycles end on the boundary far
  # below the maximum, which the Newton finish reaches with v2 of full rank.
  fixture <- source_path("tests", "program", "fixtures", "sim")
  read <- function(f, cols) mlfs_read(file.path(fixture, f), cols)
  frames <- list(read("simL2.dat", c("id", "y", "w1")),
                 read("simL1R.dat", c("id", "y", "z1", "d1")),
                 read("simL1C.dat", c("id", "y", "z1", "d1")))
  v2 <- matrix(0.1 * 0.99999, 5, 5)
  diag(v2) <- 0.1
  init <- list(v2 = v2, alpha = rep(0, 12), sgRR = 3, sgCC = 3)
  run <- function(...) mlfs_fit(frames[[1]], frames[[2]], frames[[3]], profile = "sim",
                                init = init, quiet = TRUE, program = TRUE, ...)
  newton <- run()
  squarem <- suppressWarnings(run(loop = "squarem"))
  expect_gt(newton$newton_iterations, 0L)
  expect_gt(newton$passes, newton$newton_iterations)
  expect_gt(newton$loglik, squarem$loglik)
  expect_identical(newton$v2_rank, 5L)
  expect_identical(newton$se_failure, "")
  expect_true(grepl(sprintf(" and %d Newton iteration", newton$newton_iterations), printed(newton),
                    fixed = TRUE))
})
