# Models the data cannot identify: the library refuses them before the first
# pass, in the names the tables carry, where the first pass ended in the
# dump of S2 ("Row i = 8 causes singularity ... Matrix, S2 in
# estimate_S2I(), Not Positive Definite!!!").

# J schools of `per` pupils in the tables of the sim profile (one w, one z
# and one d per record of either kind), named as a user's columns.
school_tables <- function(J, per = 5L, seed = 7L) {
  set.seed(seed)
  n <- J * per
  school <- rep(seq_len(J), each = per)
  pupils <- function(z) {
    mlfs:::library_table(school, cbind(score = rnorm(n)), z = cbind(ses = z),
                         d = cbind(girl = rnorm(n)), col_names = list(id = "school"))
  }
  list(units = mlfs:::library_table(seq_len(J), cbind(size = rnorm(J)), w = cbind(urban = rnorm(J)),
                                    col_names = list(id = "school")),
       R = pupils(rnorm(n)), C = pupils(rnorm(n)), school = school)
}

sim_start <- list(v2 = diag(5), alpha = rep(0, 12), sgRR = matrix(1), sgCC = matrix(1))

too_few <- function(npar, have) {
  paste0("^Too few units of school: this model has ", npar, " parameters, and its scoring ",
         "passes need data in at least as many units \\(their information matrix sums one ",
         "outer product of scores per unit\\); ", have, " data\\. Give more units, or fewer ",
         "random coefficients\\.$")
}

test_that("unidentified models are errors in the columns' names, before the first pass", {
  sim <- readLines(source_path("profiles", "sim.profile"))
  # A random intercept and three random slopes (v2 4 x 4): npar 16.
  four <- c("name = four", "nW2 = 0", "nZR = 3", "nDR = 1", "nZC = 0", "nDC = 0", "nY2 = 0",
            "nYR = 1", "nYC = 0", "xbetaR_layout = full")
  four_tables <- function(J, per = 5L) {
    set.seed(3)
    n <- J * per
    list(units = mlfs:::library_table(seq_len(J), col_names = list(id = "school")),
         R = mlfs:::library_table(rep(seq_len(J), each = per), cbind(score = rnorm(n)),
                                  z = cbind(ses = rnorm(n), age = rnorm(n), iq = rnorm(n)),
                                  d = cbind(girl = rnorm(n)), col_names = list(id = "school")))
  }
  four_start <- list(v2 = diag(4), alpha = rep(0, 5), sgRR = matrix(1))
  constant <- school_tables(40L)
  constant$C$z <- as.double(0.1 * constant$school)
  cases <- list(
    list(what = "slope of a school-level variable", text = sim, t = constant, start = sim_start,
         message = paste0("^ses is constant within every school; its random slope cannot be ",
                          "told apart from the intercept\\. Drop it from the random part \\(it ",
                          "may stay a fixed term\\)\\.$")),
    list(what = "one school", text = sim, t = school_tables(1L), start = sim_start,
         message = too_few(29, "1 unit has")),
    list(what = "three schools", text = sim, t = school_tables(3L), start = sim_start,
         message = too_few(29, "3 units have")),
    list(what = "a 4 x 4 random part on 10 schools", text = four, t = four_tables(10L),
         start = four_start, message = too_few(16, "10 units have")))
  for (case in cases) {
    expect_error(mlfs:::fit_tables(case$text, case$t$units, case$t$R, case$t$C, case$start,
                                   loop = "none"),
                 case$message, info = case$what)
  }
})

test_that("tables without names get the library's generic ones", {
  t <- school_tables(40L)
  t$R$z <- as.double(0.1 * t$school)
  t$R$names <- NULL
  t$units$names <- NULL
  t$C$names <- NULL
  expect_error(mlfs:::fit_tables(readLines(source_path("profiles", "sim.profile")), t$units, t$R,
                                 t$C, sim_start, loop = "none"),
               "^z-covariate 1 of kind R is constant within every level-2 unit; its random slope")
})

test_that("a formula's random slope of a unit-level variable is named in the user's columns", {
  d <- pupils_data()
  d$R$size <- d$L2$size[match(d$R$school, d$L2$school)]
  expect_error(mlfs(R = score ~ girl + size + (1 + size | school), data = d, quiet = TRUE),
               "^size is constant within every school; its random slope cannot be told apart from the intercept")
  # The library's message stands alone, with no internal call before it.
  e <- tryCatch(mlfs(R = score ~ girl + size + (1 + size | school), data = d, quiet = TRUE),
                error = identity)
  expect_null(conditionCall(e))
})
