# mlfs_impute(): imputations from a refit of the same start, as long frames.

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
  changed <- fit
  changed$loglik <- fit$loglik + 1e-9
  expect_error(mlfs_impute(changed, 1), "not the fit's .*fit the model again")
  old <- fit
  old$start <- NULL
  expect_error(mlfs_impute(old, 1), "no start values")
  # The largest seed converts exactly.
  expect_identical(mlfs_impute(fit, 1, seed = 2^53)$seed, 2^53)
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
