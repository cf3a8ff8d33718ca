# ranef() is nlme's generic, which lme4 re-exports: whichever of mlfs, nlme
# and lme4 comes first on the search path, ranef() of each kind of fit
# reaches its own method.

test_that("ranef is the generic of nlme", {
  expect_identical(mlfs::ranef, nlme::ranef)
})

# Runs `code` in a fresh R with this R's libraries; its output, with "ok" as
# the last line when every check passed.
run_r <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  # A failing script gives a status, not a warning worth showing: its output says why.
  suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                           stdout = TRUE, stderr = TRUE,
                           env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
}

test_that("ranef dispatches for mlfs, nlme and lme4 fits whatever the order of attaching", {
  checks <- c(
    paste("fit <- structure(list(model = list(kinds = list(R = list(y = 'y')),",
          "design = list(R = list('(Intercept)' = 0L)), y2 = character(0), id = 'id'),",
          "v2 = matrix(1, dimnames = list('R (Intercept)', 'R (Intercept)')),",
          "units = list(id = c(3L, 1L), uhat = matrix(c(0.5, -0.5)))), class = 'mlfs')"),
    "stopifnot(identical(ranef(fit)$id[['(Intercept)']], c(0.5, -0.5)))",
    "m1 <- nlme::lme(distance ~ age, data = nlme::Orthodont, random = ~ 1 | Subject)",
    "stopifnot(is.data.frame(ranef(m1)), nrow(ranef(m1)) == 27L)",
    "m2 <- lme4::lmer(Reaction ~ Days + (1 | Subject), data = lme4::sleepstudy)",
    "stopifnot(inherits(ranef(m2), 'ranef.mer'), nrow(ranef(m2)$Subject) == 18L)",
    "cat('ok\\n')")
  orders <- list(c("mlfs", "nlme", "lme4"), c("lme4", "nlme", "mlfs"), c("nlme", "mlfs", "lme4"),
                 c("mlfs", "lme4"), c("lme4", "mlfs"))
  for (pkgs in orders) {
    attach <- sprintf("suppressPackageStartupMessages(library(%s))", pkgs)
    out <- run_r(c(attach, checks))
    expect_identical(tail(out, 1L), "ok",
                     info = paste(c(paste("attached:", paste(pkgs, collapse = ", ")), out),
                                  collapse = "\n"))
  }
})
