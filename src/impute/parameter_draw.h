// The parameters of a proper imputation: each imputation first draws its own
// parameters from the large-sample normal of the estimates, then the missing
// values given them. The draw is made on the working scale of
// impute/working_scale.h and mapped back to theta.
//
// Each covariance block is drawn on its log-Cholesky scale (every value a
// valid matrix, L L' with positive pivots, and the right skew for a variance
// known to a few degrees of freedom) unless one of its pivots has a
// delta-method standard error on the log scale above kMaxLogPivotSE, that is,
// its estimate lies within one standard error of 0. Near the boundary the log
// scale is the wrong picture: the log-likelihood flattens towards log 0 = -inf
// instead of falling, so its normal is far too wide (an SE of 163 on the log of
// a pivot draws exp(+-400): overflow, or a variance of 0), while on the
// covariance scale the log-likelihood runs smoothly up to and across the
// boundary and the observed information is the curvature of just that. Such a
// block is drawn on its distinct elements, the scale of the observed
// information itself, and a draw outside the valid models is drawn again
// (impute/imputation.h): the large-sample normal cut to the parameter space,
// the posterior under a flat prior on it. The Cholesky scale without logs
// would not do: the SE of a root pivot, SE(d) / (2 sqrt(d)), grows without
// bound as d goes to 0 too. Folding a draw back into the valid region instead
// of drawing again would pile the mirrored tail up against the boundary.
// Fits away from the boundary keep the log-Cholesky scale, and their draws,
// as they were.
#pragma once

#include <vector>

#include "impute/counter_rng.h"
#include "impute/working_scale.h"

namespace mlfs {

// The largest standard error of a log pivot whose block keeps the
// log-Cholesky scale: SE(log d) = SE(d) / d, so 1 puts the estimate of d one
// standard error from 0.
inline constexpr double kMaxLogPivotSE = 1.0;

// The large-sample normal of the estimates on the working scale: each
// block's scale, its mean phi_hat, theta_hat's working scale, and the lower
// Cholesky factor C of J Sigma J', with J = dphi/dtheta at theta_hat exactly
// (the delta method; the identity for a block on the covariance scale).
struct ParameterDraws {
    ThetaLayout layout;
    BlockScales scales = kLogCholeskyScales;
    std::vector<double> phi_hat;  // npar
    std::vector<double> C;        // npar x npar, row-major, lower, upper zeroed
};

// The draws of the estimates theta_hat (npar) with covariance Sigma (npar x
// npar, row-major, symmetric). Fails (Fault, a one-line message saying why)
// when v2, sgRR or sgCC of theta_hat, or Sigma, is not positive definite.
// Should J Sigma J' not be positive definite in floating point where Sigma
// is, every block is drawn on the covariance scale.
ParameterDraws prepare_parameter_draws(const ThetaLayout& layout, const std::vector<double>& theta_hat,
                                       const std::vector<double>& Sigma);

// theta (npar) = one draw: phi = phi_hat + C z, z the next npar normals of
// `stream`, mapped back to theta. Returns whether theta is a valid model
// (is_valid_model); a draw on the covariance scale may not be.
bool draw_parameters(const ParameterDraws& draws, NormalStream& stream, double* theta);

}  // namespace mlfs
