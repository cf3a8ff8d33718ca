# Fits by REML (the library's option reml): the argument's check, and what
# lme4's methods say of such fits.

# REML = TRUE or FALSE, with the loop it needs: the library maximises the
# REML criterion by the Newton finish only.
check_reml <- function(REML, loop) {
  if (!is.logical(REML) || length(REML) != 1L || is.na(REML))
    stop("REML must be TRUE or FALSE (FALSE, the default: maximum likelihood)", call. = FALSE)
  if (REML && loop != "newton")
    stop("REML = TRUE needs loop = \"newton\": the REML criterion is maximised by the Newton ",
         "finish; leave loop out or give loop = \"newton\"", call. = FALSE)
  REML
}

# TRUE for a fit by REML (fits made before REML existed hold no flag: ML).
is_reml <- function(x) isTRUE(x$reml)

# lme4's isREML(), registered on lme4's generic when lme4 is loaded.
isREML.mlfs <- function(x, ...) {
  no_dots("isREML()", "x", ...)
  is_reml(x)
}

# The fits of anova() as lme4 compares them: with refit, those by REML
# refitted by maximum likelihood (lme4's message says so), from the models
# they hold; without, as they are, with lme4's warning when some are by
# REML and some not.
anova_fits <- function(fits, refit) {
  if (!is.logical(refit) || length(refit) != 1L || is.na(refit))
    stop("refit must be TRUE (fits by REML refitted by maximum likelihood, as lme4's anova()) ",
         "or FALSE", call. = FALSE)
  reml <- vapply(fits, is_reml, logical(1))
  if (!refit) {
    if (any(reml) && any(!reml)) warning("some models fit with REML = TRUE, some not",
                                         call. = FALSE)
    return(fits)
  }
  if (any(reml)) message("refitting model(s) with ML (instead of REML)")
  fits[reml] <- lapply(fits[reml], function(f) {
    call <- f$call
    call$REML <- FALSE
    fit_model(call, f$model, NULL, threads = 0L, loop = "newton", se = f$se, quiet = TRUE,
              reml = FALSE)
  })
  fits
}
