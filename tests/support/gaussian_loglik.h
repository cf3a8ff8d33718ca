// A smooth function of the model's parameters with exact derivatives, for
// the tests of the Cholesky scale and of the bounded Newton maximiser: the
// normal log-likelihood of vectors y_i ~ N(alpha, v2 + sgRR + R) and
// z_i ~ N(0, sgCC), with theta laid out as cluster/cholesky_scale.h says.
// alpha is 0 when nalpha is 0, sgRR is left out when nYR is 0; otherwise
// nalpha and nYR equal d2, the order of y, and nYC is the order of z.
#pragma once

#include <vector>

#include "cluster/cholesky_scale.h"

namespace mlfs_test {

struct GaussianSample {
    mlfs::ThetaLayout layout;
    std::vector<double> y;  // N x d2, row by row
    std::vector<double> R;  // d2 x d2, a fixed part of y's covariance (empty: 0)
    std::vector<double> z;  // Nz x nYC, row by row
};

// f, g (npar) and H (npar x npar, row-major) at theta; false when a
// covariance is not positive definite. g and H may be null.
bool gaussian_loglik(const GaussianSample& s, const double* theta, double& f, double* g, double* H);

}  // namespace mlfs_test
