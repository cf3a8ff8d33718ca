// The parameters of a proper imputation: each imputation first draws its own
// parameters from the large-sample normal of the estimates, then the missing
// values given them. The draw is made on the working scale of
// impute/working_scale.h, where every value is valid (each drawn covariance
// matrix is L L' with positive pivots), and mapped back to theta.
#pragma once

#include <vector>

#include "impute/counter_rng.h"
#include "impute/working_scale.h"

namespace mlfs {

// The large-sample normal of the estimates on the working scale: its mean
// phi_hat, theta_hat's working scale, and the lower Cholesky factor C of
// J Sigma J', with J = dphi/dtheta at theta_hat exactly (the delta method).
struct ParameterDraws {
    ParameterLayout layout;
    std::vector<double> phi_hat;  // npar
    std::vector<double> C;        // npar x npar, row-major, lower, upper zeroed
};

// The draws of the estimates theta_hat (npar) with covariance Sigma (npar x
// npar, row-major, symmetric). Fails (Fault, a one-line message saying why)
// when v2, sgRR or sgCC of theta_hat, or Sigma, is not positive definite.
ParameterDraws prepare_parameter_draws(const ParameterLayout& layout, const std::vector<double>& theta_hat,
                                       const std::vector<double>& Sigma);

// theta (npar) = one draw: phi = phi_hat + C z, z the next npar normals of
// `stream`, mapped back to theta.
void draw_parameters(const ParameterDraws& draws, NormalStream& stream, double* theta);

}  // namespace mlfs
