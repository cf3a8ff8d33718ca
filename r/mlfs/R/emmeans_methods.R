# emmeans' methods for fits of one frame (lme4's call shape), registered in
# .onLoad when emmeans is installed: its reference grids and marginal means
# from the fixed effects and their covariance, with asymptotic degrees of
# freedom (as emmeans gives for lmer fits with lmer.df = "asymptotic").

# The data of the fit, as emmeans reads it: the frame given to mlfs() (or
# emmeans' data =), the offsets of the model frame.
recover_data.mlfs <- function(object, data = NULL, ...) {
  m <- emmeans_parts(object)
  emmeans::recover_data(object$call, stats::delete.response(m$terms), na.action = NULL,
                        data = if (is.null(data)) m$data else data, frame = m$frame, ...)
}

# The linear functions of the fixed effects on emmeans' grid: its rows'
# fixed model matrix by the fit's terms, levels and contrasts.
emm_basis.mlfs <- function(object, trms, xlev, grid, ...) {
  m <- emmeans_parts(object)
  mf <- stats::model.frame(trms, grid, na.action = stats::na.pass, xlev = xlev)
  X <- stats::model.matrix(trms, mf, contrasts.arg = m$contrasts)
  # matrix(NA): emmeans' mark of a basis in which every function is
  # estimable (estimability::all.estble), as the fixed model matrix has
  # full rank.
  list(X = X, bhat = fixef.mlfs(object), nbasis = matrix(NA), V = vcov.mlfs(object),
       dffun = function(k, dfargs) Inf, dfargs = list(),
       misc = list(estName = "emmean"))
}

emmeans_parts <- function(object) {
  m <- frame_parts(object, "emmeans")
  if (length(m$kinds$R$y) > 1L)
    stop("emmeans of a fit of several outcomes is not implemented: fit one outcome",
         call. = FALSE)
  m
}
