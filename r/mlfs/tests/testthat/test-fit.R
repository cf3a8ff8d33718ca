# Fits of the bundled examples through R against direct runs of the programs
# on the examples' own files.

for (profile in c("sim", "L1Cw8Rw1R2A")) {
  test_that(paste("a fit through R gives the doubles of a direct run:", profile), {
    need_programs()
    r <- fit_example(profile)
    fit <- r$fit
    direct <- r$direct
    # The data written with 17 digits reach the program as the same doubles,
    # so every output file is the same, byte for byte (MLFS_SE=observed, the
    # default of mlfs_fit, adds two files and changes none).
    same_bytes(output_files(profile), fit$dir, direct)

    num <- function(f) numbers_of(file.path(direct, f))
    d2 <- fit$profile$d2
    v2 <- matrix(num(paste0(profile, ".v2")), d2, d2, byrow = TRUE)
    upper <- unlist(lapply(seq_len(d2), function(i) v2[i, i:d2]))
    expect_identical(unname(coef(fit)),
                     c(num(paste0(profile, ".alp")), upper, num(paste0(profile, ".sgRR")),
                       num(paste0(profile, ".sgCC"))))
    npar <- fit$profile$npar
    expect_identical(unname(vcov(fit, "opg")), matrix(num(paste0(profile, ".S2I")), npar, npar,
                                                      byrow = TRUE))
    expect_identical(dimnames(vcov(fit, "opg")), list(names(coef(fit)), names(coef(fit))))

    report <- readLines(file.path(direct, paste0(profile, ".out")))
    ll <- numbers_of_text(sub("^newlogl: ([^,]*),.*$", "\\1", grep("^newlogl: ", report,
                                                              value = TRUE)))
    expect_identical(as.numeric(logLik(fit)), ll)
    expect_identical(attr(logLik(fit), "df"), npar)
    # nobs: the level-1 records with an observed outcome, as lme4 counts rows.
    d <- read_example(profile)
    observed <- sum(!is.na(d$kind_r$y)) + sum(!is.na(d$kind_c$y))
    expect_identical(nobs(fit), as.integer(observed))
    expect_identical(attr(logLik(fit), "nobs"), nobs(fit))
    expect_identical(AIC(fit), -2 * ll + 2 * npar)
    expect_identical(BIC(fit), -2 * ll + log(observed) * npar)
    expect_identical(deviance(fit), -2 * ll)
    expect_identical(df.residual(fit), observed - npar)
    expect_identical(fit$passes, as.integer(num(paste0(profile, ".itr"))))

    l2 <- matrix(num("l2res.out"), ncol = 2 + d2, byrow = TRUE)
    # As lme4 shapes them: by the ID column, a row per unit named by its ID.
    re <- ranef(fit)
    expect_identical(names(re), "id")
    re <- re$id
    expect_identical(names(re), fit$profile$v2_rows)
    expect_identical(rownames(re), sprintf("%.0f", d$level2$id))  # in the order of level2
    k <- match(d$level2$id, l2[, 1])
    expect_identical(unname(as.matrix(re)), l2[k, -(1:2)])

    # The records' residuals in input order, keyed by ID and row, NA at a
    # missing outcome: the residuals of l1Rres.out (observed records unit by
    # unit) in their places.
    res <- residuals(fit)
    expect_identical(names(res), c("id", "row", "y"))
    expect_identical(res$id, as.integer(d$kind_r$id))
    expect_identical(res$row, seq_len(nrow(d$kind_r)))
    expect_identical(is.na(res$y), is.na(d$kind_r$y))
    l1R <- matrix(num("l1Rres.out"), ncol = 3, byrow = TRUE)
    expect_identical(sort(res$y), sort(l1R[, 3]))
    expect_identical(res$y[match(paste(l1R[, 1], sprintf("%.10f", l1R[, 2])),
                                 paste(d$kind_r$id, sprintf("%.10f", d$kind_r$y)))], l1R[, 3])
    expect_identical(nrow(residuals(fit, "C")), nrow(d$kind_c))
  })

  test_that(paste("names and numbers agree with mlfs_summary for each type of SE:", profile), {
    need_programs()
    fit <- fit_example(profile)$fit
    summary_program <- file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_summary")
    # Without --se mlfs_summary takes the observed-information matrix, as
    # summary() does without type.
    for (type in c("default", "observed", "opg", "robust")) {
      csv <- tempfile(paste0(profile, "-", type, "-"), fileext = ".csv")
      out <- run_in(fit$dir, summary_program,
                    c(profile, "--csv", csv, if (type != "default") c("--se", type)))
      table <- utils::read.csv(csv, check.names = FALSE, colClasses = "character")
      expect_identical(names(coef(fit)), table$name)
      expect_identical(summary(fit)$blocks, table$block)
      # The CSV holds the shortest text that reads back to each double; R's
      # own reader of such text can miss by a unit in the last place, so the
      # doubles are compared by printing them to the CSV's digits instead.
      s <- if (type == "default") summary(fit) else summary(fit, type = type)
      for (k in c("estimate", "se", "z", "lower", "upper")) {
        col <- c(estimate = "Estimate", se = "Std. Error", z = "z value", lower = "lower",
                 upper = "upper")[[k]]
        expect_identical(print_like(unname(s$coefficients[, col]), table[[k]]), table[[k]],
                         label = paste(type, k))
      }
      # The same choice, named the same way.
      said <- grep("^Standard errors: ", out, value = TRUE)
      expect_length(said, 1L)
      expect_output(print(s), said, fixed = TRUE)
      expect_identical(is.null(s$boundary$flag), any(grepl("^No boundary flag", out)))
      expect_output(print(s), "No boundary flag")
    }
    expect_output(print(fit), paste0("Passes: ", fit$passes, " +log-likelihood: ",
                                     format(fit$loglik, nsmall = 6)))
    expect_output(print(fit), paste("Run folder:", fit$dir), fixed = TRUE)
  })
}

# The fit in this process and the program with mlfs_summary on its run
# folder: one library, the same answers.
for (profile in c("sim", "L1Cw8Rw1R2A")) {
  test_that(paste("the fit in this process has the labels, boundary flag and v2 rank of the",
                  "program and mlfs_summary:", profile), {
    need_programs()
    r <- fit_example(profile)
    csv <- tempfile(paste0(profile, "-"), fileext = ".csv")
    out <- run_in(r$fit$dir, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_summary"),
                  c(profile, "--csv", csv))
    table <- utils::read.csv(csv, check.names = FALSE, colClasses = "character")
    flag <- sub("^Warning: BOUNDARY FLAG \\(([^)]*)\\).*$", "\\1",
                grep("^Warning: BOUNDARY FLAG", out, value = TRUE))
    rank <- sub("^ *v2 has rank ([0-9]+) of .*$", "\\1", grep("v2 has rank", out, value = TRUE))
    fit <- r$library
    expect_null(fit$dir)
    expect_identical(names(coef(fit)), table$name)
    expect_identical(summary(fit)$blocks, table$block)
    expect_identical(summary(fit)$boundary$flag, if (length(flag)) flag)
    expect_identical(fit$v2_rank, if (length(rank)) as.integer(rank) else r$fit$profile$d2)
    expect_identical(fit$v2_rank, r$fit$v2_rank)
    expect_identical(fit$passes, r$fit$passes)
    expect_equal(coef(fit), coef(r$fit), tolerance = 1e-8)
    expect_equal(vcov(fit), vcov(r$fit), tolerance = 1e-6)
  })
}

test_that("shuffled rows give the same estimates to 1e-8", {
  need_programs()
  ref <- fit_example("sim")$fit
  d <- read_example("sim")
  set.seed(11)
  shuffle <- function(x) x[sample(nrow(x)), , drop = FALSE]
  fit <- mlfs_fit(shuffle(d$level2), shuffle(d$kind_r), shuffle(d$kind_c), profile = "sim",
                  quiet = TRUE)
  expect_lt(max(abs(coef(fit) - coef(ref))), 1e-8)
  expect_lt(max(abs(vcov(fit) - vcov(ref))), 1e-8)
  expect_lt(abs(as.numeric(logLik(fit)) - as.numeric(logLik(ref))), 1e-6)
  re <- ranef(fit)$id
  expect_lt(max(abs(as.matrix(re[rownames(ranef(ref)$id), ]) - as.matrix(ranef(ref)$id))), 1e-8)
})

test_that("covariates named in another column order give the same doubles", {
  need_programs()
  ref <- fit_example("L1Cw8Rw1R2A")$fit
  d <- read_example("L1Cw8Rw1R2A")
  l2 <- d$level2[, c("w3", "id", "w7", "w1", "y", "w2", "w6", "w5", "w4")]
  kr <- d$kind_r[, c("d5", "d1", "y", "d4", "z1", "d3", "id", "d2")]
  kc <- d$kind_c[, rev(names(d$kind_c))]
  names(kr)[names(kr) == "d2"] <- "dose"
  fit <- mlfs_fit(l2, kr, kc, profile = "L1Cw8Rw1R2A", program = TRUE,
                  w = paste0("w", 1:7), z_r = "z1", d_r = c("d1", "dose", "d3", "d4", "d5"),
                  z_c = paste0("z", 1:3), d_c = paste0("d", 1:8), quiet = TRUE)
  # Named by the columns, as the fit in this process is.
  expect_identical(unname(coef(fit)), unname(coef(ref)))
  expect_identical(names(coef(fit))[1:5], paste("R fixed", c("d1", "dose", "d3", "d4", "d5")))
  expect_identical(names(coef(fit)), names(coef(fit_example("L1Cw8Rw1R2A")$library))
                   |> sub(pattern = "R fixed d2", replacement = "R fixed dose"))
  expect_identical(unname(vcov(fit)), unname(vcov(ref)))
  expect_identical(ranef(fit), ranef(ref))
  expect_identical(fit$model$covariates$d_r, c("d1", "dose", "d3", "d4", "d5"))
})

test_that("progress shows one line per pass, and nothing when quiet", {
  need_programs()
  d <- read_example("sim")
  msgs <- character(0)
  fit <- withCallingHandlers(
    mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", threads = 2, loop = "none",
             program = TRUE),
    message = function(m) {
      msgs <<- c(msgs, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_length(msgs, fit$passes)
  expect_match(msgs[1], "^pass +1 +log-likelihood -12417\\.725171\n$")
  expect_match(msgs[fit$passes], "pass +22 +log-likelihood -10023\\.954052 +rise 0\\.0000007933 +\\(converged\\)")
  expect_identical(coef(fit), coef(plain_example("sim")))
  expect_silent(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", quiet = TRUE))
})

test_that("a program that stops becomes an R error with its message", {
  need_programs()
  d <- read_example("sim")
  bad <- list(v2 = matrix(c(1, 2, 0, 0, 0,
                            2, 1, 0, 0, 0,
                            0, 0, 1, 0, 0,
                            0, 0, 0, 1, 0,
                            0, 0, 0, 0, 1), 5, 5), alpha = rep(0, 12), sgRR = 1, sgCC = 1)
  expect_error(mlfs_fit(d$level2, d$kind_r, d$kind_c, profile = "sim", init = bad, quiet = TRUE,
                        program = TRUE),
               paste0("mlfs_sim stopped \\(exit status 1\\) in .*:\n",
                      "Row i = 1 causes singularity.*in chol\\(\\)!\n.*",
                      "Matrix, v211 in update_par\\(\\), Not Positive Definite!!!"))
})

test_that("the boundary and S2I flags of summary() are those of mlfs_summary", {
  need_programs()
  fit <- fit_example("sim")$fit
  p <- fit$profile
  e <- eigen(fit$v2, symmetric = TRUE)
  singular <- fit$v2
  singular[5, ] <- singular[1, ]
  singular[, 5] <- singular[, 1]  # Y2 the same as the kind-R intercept: correlation 1
  near <- e$vectors %*% diag(c(e$values[1:4], 0.01)) %*% t(e$vectors)
  near <- (near + t(near)) / 2
  S2I <- vcov(fit, "opg")
  bad_S2I <- S2I
  bad_S2I[3, 3] <- -1e-4
  cases <- list(
    list(v2 = singular, S2I = S2I, flag = "boundary (singular) fit", s2i = FALSE),
    list(v2 = near, S2I = S2I, flag = "near the boundary", s2i = FALSE),
    list(v2 = fit$v2, S2I = bad_S2I, flag = NULL, s2i = TRUE))
  write_matrix <- function(m, path)
    writeLines(apply(m, 1, function(r) paste0(sprintf("%15.10f ", r), collapse = "")), path)
  for (case in cases) {
    dir <- tempfile("flag-")
    dir.create(dir)
    file.copy(list.files(fit$dir, full.names = TRUE), dir)
    write_matrix(case$v2, file.path(dir, "sim.v2"))
    write_matrix(case$S2I, file.path(dir, "sim.S2I"))
    out <- run_in(dir, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_summary"),
                  c("--se", "opg"))
    changed <- fit
    changed$v2 <- matrix(numbers_of(file.path(dir, "sim.v2")), p$d2, byrow = TRUE,
                         dimnames = dimnames(fit$v2))
    changed$vcov$opg <- matrix(numbers_of(file.path(dir, "sim.S2I")), p$npar, byrow = TRUE)
    s <- summary(changed, type = "opg")
    expect_identical(s$boundary$flag, case$flag)
    if (is.null(case$flag)) {
      expect_false(any(grepl("BOUNDARY FLAG", out)))
    } else {
      expect_true(paste("BOUNDARY FLAG:", case$flag) %in% out)
      expect_output(print(s), paste0("Warning: BOUNDARY FLAG (", case$flag, ")"), fixed = TRUE)
    }
    expect_identical(any(grepl("^S2I FLAG", out)), case$s2i)
    if (case$s2i) {
      expect_output(print(s), "Warning: S2I FLAG: no standard error for R intercept ~ 1",
                    fixed = TRUE)
      expect_true(is.na(s$coefficients[3, "Std. Error"]))
    }
  }
})

test_that("summary()'s boundary check of the stored runs is mlfs_summary's, to the printed digit", {
  need_programs()
  # The library's check on the v2 and S2I of the runs whose reports
  # mlfs_summary stored (tests/summary/fixtures): the sim run inside, the w
  # run near the boundary. python/tests/test_boundary.py holds Python to the
  # same reports.
  for (case in list(list(profile = "sim", folder = "sim", flag = NULL),
                    list(profile = "L1Cw8Rw1R2A", folder = "w", flag = "near the boundary"))) {
    fit <- plain_example(case$profile)
    dir <- source_path("tests", "summary", "fixtures", case$folder)
    p <- fit$profile
    fit$v2 <- matrix(numbers_of(file.path(dir, paste0(p$name, ".v2"))), p$d2, byrow = TRUE,
                     dimnames = dimnames(fit$v2))
    fit$vcov$opg <- matrix(numbers_of(file.path(dir, paste0(p$name, ".S2I"))), p$npar,
                           byrow = TRUE)
    b <- summary(fit, type = "opg")$boundary
    text <- readLines(file.path(dir, "expected_summary.txt"))
    expect_identical(b$flag, case$flag, label = case$folder)
    expect_identical(any(grepl("^BOUNDARY FLAG: ", text)), !is.null(case$flag), label = case$folder)
    if (!is.null(case$flag)) expect_true(paste("BOUNDARY FLAG:", case$flag) %in% text)
    expect_true(sprintf("  eigenvalues of v2: smallest %.6g, largest %.6g, ratio %.6g",
                        b$min_eigen, b$max_eigen, b$ratio) %in% text, label = case$folder)
    expect_true(sprintf("  se of the smallest eigenvalue: %.6g, so it is %.2f se from 0",
                        b$min_eigen_se, b$min_eigen / b$min_eigen_se) %in% text,
                label = case$folder)
    expect_true(sprintf("  largest |correlation|: %.6f (%s, %s)", b$max_cor, b$cor_pair[1],
                        b$cor_pair[2]) %in% text, label = case$folder)
    expect_identical(b$nonpositive, character(0))
  }
})

test_that("the description files of the shipped profiles give the shipped profiles", {
  need_programs()
  for (name in c("sim", "L1Cw8Rw1R2A")) {
    p <- mlfs:::mlfs_profile(source_path("profiles", paste0(name, ".profile")))
    shipped <- mlfs:::mlfs_profile(name)
    p$description <- p$text <- p$text_name <- NULL
    shipped$text <- shipped$text_name <- NULL
    expect_identical(p[sort(names(p))], shipped[sort(names(shipped))], label = name)
  }
})

test_that("a profile given by its description file fits as its own program does", {
  need_programs()
  # test_mixed differs from both shipped profiles in every dimension.
  description <- source_path("tests", "profiles", "test_mixed.profile")
  bin <- Sys.getenv("MLFS_PROGRAM_DIR")
  program <- file.path(bin, "tests", "profiles", "mlfs_test_mixed")
  data <- tempfile("mixed-")
  run_in(tempdir(), file.path(bin, "tools", "mlfs_simulate_test_mixed"),
         c("--out", data, "--units", "300", "--seed", "11"))
  l2 <- mlfs_read(file.path(data, "mixed_units.txt"), c("id", "y", "w1", "w2"))
  kr <- mlfs_read(file.path(data, "mixed_R.txt"), c("id", "y", "z1", "z2", "d1", "d2", "d3"))
  kc <- mlfs_read(file.path(data, "mixed_C.txt"), c("id", "y", "z1", "z2", "d1", "d2"))
  fit <- mlfs_fit(l2, kr, kc, profile = description, program = program, quiet = TRUE)
  run_in(data, program, env = "MLFS_ACCEL=newton")  # the loop of mlfs_fit's default
  files <- c(paste0("test_mixed", c(".out", ".alp", ".sgRR", ".sgCC", ".v2", ".S2I", ".itr")),
             "l2res.out", "l1Rres.out", "l1Cres.out")
  for (f in files)
    expect_identical(readBin(file.path(fit$dir, f), "raw", 1e8),
                     readBin(file.path(data, f), "raw", 1e8), label = f)
  csv <- tempfile(fileext = ".csv")
  run_in(fit$dir, file.path(bin, "mlfs_summary"), c("--profile", description, "--csv", csv))
  table <- utils::read.csv(csv, check.names = FALSE, colClasses = "character")
  expect_identical(names(coef(fit)), table$name)
  expect_identical(print_like(unname(coef(fit)), table$estimate), table$estimate)
  expect_identical(nobs(fit), sum(!is.na(kr$y)) + sum(!is.na(kc$y)))
  expect_identical(fit$counts[["J"]], 300L)
  expect_identical(names(ranef(fit)$id), c("R intercept", "R slope z1", "R slope z2",
                                           "C intercept", "C slope z1", "C slope z2", "Y2"))
})

test_that("a profile with v2 of even order fits as its own program does", {
  need_programs()
  # test_now2: no level-2 covariates, one z of kind R and two of kind C, so
  # v2 has order 6 and 21 distinct elements.
  description <- source_path("tests", "profiles", "test_now2.profile")
  program <- file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "tests", "profiles", "mlfs_test_now2")
  fixture <- source_path("tests", "program", "fixtures", "test_now2")
  read <- function(f, cols) mlfs_read(file.path(fixture, f), cols)
  l2 <- read("test_now2L2.dat", c("id", "y"))
  kr <- read("test_now2L1R.dat", c("id", "y", "z1", "d1", "d2"))
  kc <- read("test_now2L1C.dat", c("id", "y", "z1", "z2", "d1"))
  start <- numbers_of(file.path(fixture, "test_now2.init"))
  init <- list(v2 = matrix(start[1:36], 6, 6, byrow = TRUE), alpha = start[36 + 1:9],
               sgRR = start[46], sgCC = start[47])
  fit <- mlfs_fit(l2, kr, kc, profile = description, init = init, program = program,
                  quiet = TRUE)
  direct <- tempfile("direct-now2-")
  dir.create(direct)
  file.copy(list.files(fixture, full.names = TRUE), direct)
  run_in(direct, program, env = c("MLFS_SE=observed", "MLFS_ACCEL=newton"))
  same_bytes(c(output_files("test_now2"), se_files("test_now2")), fit$dir, direct)

  num <- function(f) numbers_of(file.path(direct, paste0("test_now2.", f)))
  v2 <- matrix(num("v2"), 6, 6, byrow = TRUE)
  upper <- unlist(lapply(1:6, function(i) v2[i, i:6]))
  expect_length(coef(fit), 9 + 21 + 2)
  expect_identical(unname(coef(fit)), c(num("alp"), upper, num("sgRR"), num("sgCC")))
  expect_identical(unname(vcov(fit, "opg")), matrix(num("S2I"), 32, 32, byrow = TRUE))
  expect_identical(sprintf("%.16e", t(unname(vcov(fit, "robust")))),
                   tokens_of(file.path(direct, "test_now2.vcov_robust")))
  expect_identical(names(coef(fit))[10:12], c("var(R intercept)", "cov(R intercept, R slope z1)",
                                              "cov(R intercept, C intercept)"))
  expect_identical(names(ranef(fit)$id), c("R intercept", "R slope z1", "C intercept",
                                           "C slope z1", "C slope z2", "Y2"))
  expect_identical(rownames(ranef(fit)$id), sprintf("%.0f", l2$id))
})

test_that("a profile with level-2 designs of its own fits as its own program does", {
  need_programs()
  # test_design: each kind-R coefficient on its own level-2 terms, the kind-C
  # slope on the constant alone, the level-2 outcome on 1 and w2.
  description <- source_path("tests", "profiles", "test_design.profile")
  program <- file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "tests", "profiles", "mlfs_test_design")
  fixture <- source_path("tests", "program", "fixtures", "test_design")
  read <- function(f, cols) mlfs_read(file.path(fixture, f), cols)
  l2 <- read("test_designL2.dat", c("id", "y", "w1", "w2", "w3"))
  kr <- read("test_designL1R.dat", c("id", "y", "z1", "z2", "d1", "d2"))
  kc <- read("test_designL1C.dat", c("id", "y", "z1", "d1"))
  start <- numbers_of(file.path(fixture, "test_design.init"))
  init <- list(v2 = matrix(start[1:36], 6, 6, byrow = TRUE), alpha = start[36 + 1:15],
               sgRR = start[52], sgCC = start[53])
  fit <- mlfs_fit(l2, kr, kc, profile = description, init = init, program = program,
                  se = "opg", quiet = TRUE)
  direct <- tempfile("direct-design-")
  dir.create(direct)
  file.copy(list.files(fixture, full.names = TRUE), direct)
  run_in(direct, program, env = "MLFS_ACCEL=newton")
  same_bytes(output_files("test_design"), fit$dir, direct)
  # The names are those of mlfs_summary, in the order of the design keys.
  run_in(direct, file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_summary"),
         args = c("--profile", description, "--csv", "t.csv"))
  expect_identical(names(coef(fit)), read.csv(file.path(direct, "t.csv"))$name)
  expect_identical(names(coef(fit))[4:8],
                   c("R intercept ~ 1", "R intercept ~ w1", "R intercept ~ w3",
                     "R slope z1 ~ 1", "R slope z2 ~ w2"))
})

test_that("a folder whose last writes failed is not read as a finished run", {
  need_programs()
  dir <- tempfile("unfinished-")
  dir.create(dir)
  file.copy(list.files(source_path("examples", "sim"), full.names = TRUE), dir)
  # A folder where the temporary covariance file goes: the ten files are
  # written, the covariance file cannot be, and the report stays empty.
  dir.create(file.path(dir, "sim.vcov_observed.tmp", "in the way"), recursive = TRUE)
  owd <- setwd(dir)
  out <- suppressWarnings(system2(file.path(Sys.getenv("MLFS_PROGRAM_DIR"), "mlfs_sim"),
                                  stdout = TRUE, env = "MLFS_SE=observed"))
  setwd(owd)
  expect_identical(attr(out, "status"), 1L)
  expect_identical(tail(out, 1L), "Cannot create output file sim.vcov_observed!")
  expect_identical(file.size(file.path(dir, "sim.out")), 0)
  expect_error(mlfs_read(dir, profile = source_path("profiles", "sim.profile")),
               paste(file.path(dir, "sim.out"), "is not a report of a finished run"), fixed = TRUE)
})
