# Whether a fit lies on or near the boundary of the parameter space, where v2
# is singular, with the thresholds and rules of mlfs_summary.

eigen_ratio_bound <- 1e-4
correlation_margin <- 1e-3
# The 0.975 quantile of the standard normal distribution, as mlfs_summary has it.
z_975 <- 1.959963984540054

# V is the covariance matrix of the estimates that the summary uses.
boundary_check <- function(object, V) {
  p <- object$profile
  v2 <- object$v2
  n <- p$d2
  d <- diag(v2)
  nonpositive_variance <- unname(which(!(d > 0)))[1L]
  e <- eigen(v2, symmetric = TRUE)
  min_eigen <- e$values[n]
  max_eigen <- e$values[1L]
  ratio <- if (max_eigen > 0) min_eigen / max_eigen else 0
  # The smallest eigenvalue is e' v2 e for its unit eigenvector e; its
  # derivative is e_i^2 for a variance and 2 e_i e_j for a covariance.
  ev <- e$vectors[, n]
  g <- numeric(0)
  for (i in seq_len(n))
    for (j in i:n) g <- c(g, if (i == j) ev[i]^2 else 2 * ev[i] * ev[j])
  block <- p$nalpha + seq_len(p$nv2)
  var <- sum(g * (V[block, block, drop = FALSE] %*% g))
  min_eigen_se <- if (var > 0) sqrt(var) else NA_real_
  max_cor <- NA_real_
  cor_pair <- NULL
  if (is.na(nonpositive_variance)) {
    cor <- v2 / sqrt(outer(d, d))
    off <- abs(cor)
    off[lower.tri(off, diag = TRUE)] <- -Inf
    k <- which(off == max(off), arr.ind = TRUE)[1L, ]
    max_cor <- off[k[1L], k[2L]]
    cor_pair <- c(p$v2_rows[k[1L]], p$v2_rows[k[2L]])
  }
  flags <- c(
    nonpositive_variance = !is.na(nonpositive_variance),
    ratio = ratio < eigen_ratio_bound,
    correlation = !is.na(max_cor) && max_cor >= 1 - correlation_margin,
    eigen_se = !is.na(min_eigen_se) && min_eigen < z_975 * min_eigen_se)
  singular <- any(flags[c("nonpositive_variance", "ratio", "correlation")])
  bad <- which(!(diag(V) > 0))
  list(flag = if (singular) "boundary (singular) fit" else if (flags[["eigen_se"]])
         "near the boundary" else NULL,
       flags = flags, min_eigen = min_eigen, max_eigen = max_eigen, ratio = ratio,
       min_eigen_se = min_eigen_se, max_cor = max_cor, cor_pair = cor_pair,
       nonpositive = p$labels[bad])
}
