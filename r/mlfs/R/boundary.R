# Whether a fit lies on or near the boundary of the parameter space, where v2
# is singular: the library's check (mlfs_boundary_check), with the
# thresholds and rules of mlfs_summary; R names what it finds.

# The 0.975 quantile of the standard normal distribution, the library's
# (mlfs_z975), as mlfs_summary takes it for the Wald intervals.
z_975 <- function() .Call(mlfs_r_z975)

# The library's figures for v2 against V (the covariance of the estimates,
# nalpha fixed coefficients first): rows and positions from 1, NA for none.
boundary_values <- function(v2, V, nalpha) {
  storage.mode(v2) <- "double"
  storage.mode(V) <- "double"
  .Call(mlfs_r_boundary, v2, V, as.integer(nalpha))
}

# V is the covariance matrix of the estimates that the summary uses.
boundary_check <- function(object, V) {
  b <- boundary_values(object$v2, V, object$nalpha)
  list(flag = b$flag,
       flags = c(nonpositive_variance = !is.na(b$nonpositive_variance), ratio = b$ratio_flag,
                 correlation = b$correlation_flag, eigen_se = b$eigen_se_flag),
       min_eigen = b$min_eigen, max_eigen = b$max_eigen, ratio = b$eigen_ratio,
       min_eigen_se = b$min_eigen_se, max_cor = b$max_abs_cor,
       cor_pair = if (!is.na(b$max_cor_i)) rownames(object$v2)[c(b$max_cor_i, b$max_cor_j)],
       nonpositive = names(object$coefficients)[b$nonpositive])
}
