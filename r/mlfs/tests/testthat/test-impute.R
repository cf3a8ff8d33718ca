# mlfs_impute(): imputations drawn from the library's fit the fit object
# keeps, as long frames.

pupils_fit <- function(threads = 1L) {
  mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = pupils_data(), quiet = TRUE,
       threads = threads)
}

# The rows of imputation `i` of a long frame, without .imp and .id.
block <- function(long, i) {
  b <- long[long$.imp == i, -(1:2), drop = FALSE]
  rownames(b) <- NULL
  b
}

# Every block of a long frame against its input frame: the other columns as
# given, observed outcomes as given, missing ones drawn in 1..m only.
expect_blocks <- function(long, frame, outcomes, m) {
  n <- nrow(frame)
  expect_identical(names(long), c(".imp", ".id", names(frame)))
  expect_identical(long$.imp, rep(0:m, each = n))
  expect_identical(long$.id, rep(seq_len(n), m + 1L))
  rownames(frame) <- NULL
  for (i in 0:m) {
    b <- block(long, i)
    for (v in setdiff(names(frame), outcomes)) expect_identical(b[[v]], frame[[v]])
    for (v in outcomes) {
      given <- as.double(frame[[v]])
      miss <- is.na(given)
      expect_identical(b[[v]][!miss], given[!miss], label = paste(v, "observed, imputation", i))
      if (i == 0L) expect_true(all(is.na(b[[v]][miss])))
      else expect_true(all(is.finite(b[[v]][miss])), label = paste(v, "drawn, imputation", i))
    }
  }
}

test_that("imputations of the pupils keep the data, fill the gaps, and repeat by seed and m", {
  need_programs()
  d <- pupils_data()
  fit <- pupils_fit()
  imp <- mlfs_impute(fit, m = 4, seed = 7)
  expect_s3_class(imp, "mlfs_imputations")
  expect_identical(names(imp), c("R", "L2", "theta", "method", "seed"))
  expect_blocks(imp$R, d$R, "score", 4L)
  expect_blocks(imp$L2, d$L2, character(0), 4L)
  expect_identical(dim(imp$theta), c(4L, length(coef(fit))))
  expect_identical(colnames(imp$theta), names(coef(fit)))
  expect_identical(imp$method, "proper")
  # Proper draws: the parameters and the cells differ between imputations
  # and between seeds.
  miss <- is.na(d$R$score)
  expect_false(any(imp$theta[1, ] == imp$theta[2, ]))
  expect_false(any(block(imp$R, 1)$score[miss] == block(imp$R, 2)$score[miss]))
  other <- mlfs_impute(fit, m = 1, seed = 8)
  expect_false(any(block(other$R, 1)$score[miss] == block(imp$R, 1)$score[miss]))
  # The first imputations of a longer run, and any thread count, give the same draws.
  two <- mlfs_impute(fit, m = 2, seed = 7)
  expect_identical(two$theta, imp$theta[1:2, ])
  expect_identical(two$R, imp$R[imp$R$.imp <= 2L, ], ignore_attr = "row.names")
  threaded <- mlfs_impute(pupils_fit(threads = 3L), m = 4, seed = 7)
  expect_identical(threaded$theta, imp$theta)
  expect_identical(threaded$R, imp$R)
  expect_match(printed(imp), "4 imputations \\(method \"proper\", seed 7\\).*R 127, L2 0")
})

test_that("fixed imputations draw the cells from the conditional normal at the estimates", {
  need_programs()
  d <- pupils_data()
  fit <- pupils_fit()
  m <- 400L
  imp <- mlfs_impute(fit, m = m, seed = 3, method = "fixed")
  expect_identical(imp$theta, matrix(coef(fit), m, length(coef(fit)), byrow = TRUE,
                                     dimnames = list(NULL, names(coef(fit)))))
  # Given a unit's observed scores, a missing score is normal with the
  # unit's conditional mean (predict at level 1) and variance sgRR + z Vu z'.
  miss <- which(is.na(d$R$score))
  draws <- matrix(imp$R$score[imp$R$.imp > 0L], nrow(d$R))[miss, ]
  re <- ranef(fit, condVar = TRUE)$school
  Vu <- attr(re, "postVar")[, , match(d$R$school[miss], rownames(re)), drop = FALSE]
  v <- fit$sgRR[1, 1] + vapply(seq_along(miss), function(i) {
    z <- c(1, d$R$ses[miss[i]])
    sum(z * (Vu[, , i] %*% z))
  }, numeric(1))
  mu <- predict(fit, level = 1)[miss, 1]
  # Over 127 cells and 400 draws each: the standardised means are about
  # N(0, 1), the ratios of sample to model variance about 1 (sd 0.07).
  zm <- (rowMeans(draws) - mu) / sqrt(v / m)
  expect_lt(abs(mean(zm)), 0.4)
  expect_gt(mean(zm^2), 0.7)
  expect_lt(mean(zm^2), 1.4)
  expect_lt(abs(mean(apply(draws, 1, var) / v) - 1), 0.03)
})

test_that("imputations of all three frames, IDs out of order, land in input order", {
  need_programs()
  e <- read_example("sim")
  f <- y ~ d1 + w1 * z1 + (1 + z1 | id)
  fit <- mlfs(R = f, C = f, L2 = y ~ w1, data = list(R = e$kind_r, C = e$kind_c, L2 = e$level2),
              quiet = TRUE, se = "opg")
  imp <- mlfs_impute(fit, m = 2, seed = 11)
  expect_identical(names(imp)[1:3], c("R", "C", "L2"))
  expect_blocks(imp$R, e$kind_r, "y", 2L)
  expect_blocks(imp$C, e$kind_c, "y", 2L)
  expect_blocks(imp$L2, e$level2, "y", 2L)
})

test_that("bad arguments and a changed fit are errors that name them", {
  need_programs()
  fit <- pupils_fit()
  cases <- list(
    list(list(fit = list()), "fit must be a fit of mlfs\\(\\)"),
    list(list(fit = fit, m = 0), "m must be a whole number from 1 to 10000"),
    list(list(fit = fit, m = 2.5), "m must be a whole number"),
    list(list(fit = fit, m = 10001), "m must be a whole number"),
    list(list(fit = fit, m = "5"), "m must be a whole number"),
    list(list(fit = fit, m = c(1, 2)), "m must be a whole number"),
    list(list(fit = fit, seed = 1.5), "seed must be a whole number from 0 to 2\\^53"),
    list(list(fit = fit, seed = -1), "seed must be a whole number"),
    list(list(fit = fit, seed = NA_real_), "seed must be a whole number"),
    list(list(fit = fit, seed = 2^53 + 2), "seed must be a whole number"),
    list(list(fit = fit, method = "bayes"), "method must be \"proper\" or \"fixed\""))
  for (case in cases) expect_error(do.call(mlfs_impute, case[[1]]), case[[2]])
  # The largest seed converts exactly.
  expect_identical(mlfs_impute(fit, 1, seed = 2^53)$seed, 2^53)
})

test_that("imputations_refit_the_model: they draw from the kept fit, the bytes the refit gave", {
  need_programs()
  d <- pupils_data()
  fit <- pupils_fit()
  # No fit runs for the imputations.
  real <- mlfs:::fit_tables
  utils::assignInNamespace("fit_tables", function(...) stop("fitted again"), "mlfs")
  on.exit(utils::assignInNamespace("fit_tables", real, "mlfs"))
  imp <- mlfs_impute(fit, m = 3, seed = 7)
  utils::assignInNamespace("fit_tables", real, "mlfs")
  # Imputation 3 as mlfs_impute() drew it when it fitted the model again
  # for every call (before the fit was kept): parameters 1, 5 and 9, and the
  # first, second and last missing scores.
  miss <- which(is.na(d$R$score))
  expect_identical(unname(imp$theta[3, c(1, 5, 9)]),
                   c(0x1.ab9b3d10a6a06p+0, -0x1.51d21d48b7422p-1, 0x1.045022c48407ep+4))
  expect_identical(imp$R$score[3L * nrow(d$R) + miss[c(1L, 2L, length(miss))]],
                   c(0x1.abe173b62595dp+5, 0x1.ad6b3bdabce87p+5, 0x1.b3074d37da023p+5))
  # A fit of se = "opg" forms the observed information only for the draws:
  # the same draws.
  opg <- mlfs(R = score ~ girl + size * ses + (1 + ses | school), data = d, quiet = TRUE,
              threads = 1L, se = "opg")
  expect_identical(unclass(mlfs_impute(opg, m = 3, seed = 7)), unclass(imp))
})

test_that("a fit read back from a file, an older fit and a forked process cannot impute", {
  need_programs()
  fit <- pupils_fit()
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(fit, file)
  back <- readRDS(file)
  expect_identical(coef(back), coef(fit))
  again <- paste("mlfs_impute(): this fit holds no library fit of this R session: a fit read",
                 "back from a file (readRDS(), load()) keeps its results but not the fit the",
                 "imputations draw from; fit the model again with mlfs() in this session and",
                 "impute from that fit")
  expect_identical(tryCatch(mlfs_impute(back, 1), error = conditionMessage), again)
  older <- fit
  older$handle <- NULL
  expect_identical(tryCatch(mlfs_impute(older, 1), error = conditionMessage), again)
  # A forked child has none of the fit's worker threads: refused, not hung.
  job <- parallel::mcparallel(tryCatch(mlfs_impute(pupils_fit(threads = 2L), 1),
                                       error = conditionMessage))
  child <- parallel::mcparallel(tryCatch(mlfs_impute(fit, 1), error = conditionMessage))
  got <- parallel::mccollect(list(job, child), timeout = 60)
  expect_s3_class(got[[1L]], "mlfs_imputations")
  expect_identical(got[[2L]], paste(
    "mlfs_impute(): this fit's library fit belongs to the R process that made it, not to this",
    "forked one, which has none of its worker threads: impute in that process; the draws are",
    "keyed by the seed and the imputation's number, so one call of m imputations gives what",
    "separate calls would"))
  # The parent's fit still draws.
  expect_s3_class(mlfs_impute(fit, 1), "mlfs_imputations")
})

test_that("the long frames are what mice and mitml take", {
  need_programs()
  skip_if_not_installed("mice")
  skip_if_not_installed("mitml")
  imp <- mlfs_impute(pupils_fit(), m = 5, seed = 1)
  mids <- mice::as.mids(imp$R)
  expect_equal(mids$m, 5)
  pooled <- summary(mice::pool(with(mids, lm(score ~ ses + girl))))
  ses <- pooled$estimate[pooled$term == "ses"]
  expect_true(is.finite(ses) && ses > 0)
  ml <- mitml::as.mitml.list(split(imp$R, imp$R$.imp)[-1])
  expect_length(ml, 5L)
})

test_that("the README's session of imputations runs as written", {
  need_programs()
  skip_if_not_installed("mice")
  text <- readLines(source_path("README.md"))
  start <- grep("^### Multiple imputation: `mlfs_impute\\(\\)`", text)
  first <- start + grep("^```r$", text[start:length(text)])[1L] - 1L
  last <- first + grep("^```$", text[first:length(text)])[1L] - 1L
  old <- setwd(source_path())
  on.exit(setwd(old), add = TRUE)
  env <- new.env()
  shown <- capture.output(source(exprs = parse(text = text[(first + 1L):(last - 1L)]),
                                 local = env, print.eval = TRUE))
  expect_identical(nrow(env$imp$theta), 20L)
  expect_identical(env$mids$m, 20)
  expect_true(any(grepl("^20 imputations", shown)))
  expect_true(any(grepl("^2 +ses ", shown)))
})

# The long frame as mlfs_impute() built it a data frame per imputation: the
# reference for the frame built a column at a time. `drawn` is a list of
# one matrix per imputation.
long_frame_by_rows <- function(frame, y, drawn, offset) {
  n <- nrow(frame)
  m <- length(drawn)
  if (is.null(offset)) offset <- rep(0, n)
  rownames(frame) <- NULL
  long <- frame[rep(seq_len(n), m + 1L), , drop = FALSE]
  for (j in seq_along(y)) {
    given <- as.double(frame[[y[j]]])
    seen <- !is.na(given)
    with_offset <- function(d) {
      v <- d[, j] + offset
      v[seen] <- given[seen]
      v
    }
    long[[y[j]]] <- c(given, unlist(lapply(drawn, with_offset), use.names = FALSE))
  }
  long <- data.frame(.imp = rep(0:m, each = n), .id = rep(seq_len(n), m + 1L), long,
                     check.names = FALSE)
  rownames(long) <- NULL
  attr(long, "outcomes") <- y
  long
}

test_that("the long frames hold what a frame per imputation held", {
  frame <- data.frame(g = factor(c("b", "a", "b", "c", "a")), s = letters[1:5],
                      day = as.Date("2026-12-30") + 0:4, y1 = c(1L, NA, 3L, NA, 5L),
                      y2 = c(NA, 0.5, NA, NA, 2.5), x = c(0.1, 0.2, 0.3, 0.4, 0.5),
                      row.names = c("r1", "r2", "r3", "r4", "r5"))
  set.seed(4)
  cases <- list(list(y = c("y1", "y2"), m = 3L, offset = c(0.25, -1, 0, 2, 1e-3)),
                list(y = "y2", m = 1L, offset = NULL),
                list(y = character(0), m = 2L, offset = NULL))
  for (case in cases) {
    drawn <- matrix(rnorm(5L * case$m * length(case$y)), 5L * case$m, length(case$y))
    per_imputation <- lapply(seq_len(case$m), function(i) drawn[(i - 1L) * 5L + 1:5, , drop = FALSE])
    expect_identical(mlfs:::long_frame(frame, case$y, drawn, case$m, case$offset),
                     long_frame_by_rows(frame, case$y, per_imputation, case$offset),
                     label = paste("outcomes", paste(case$y, collapse = ", ")))
  }
})
