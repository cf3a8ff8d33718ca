// The parameters of a fit as the imputations draw them, and the working
// scale they are drawn on.
//
// theta (npar): in the layout of cluster/theta_layout.h, the rows of the
// covariance of the estimates.
//
// phi (npar): alpha as it is; each covariance matrix V by its lower Cholesky
// factor L (V = L L'), in V's own positions: the place of V's element (i, j),
// i <= j, holds L'(i, j) = L(j, i) when i < j, and eta_i = log(L(i, i)^2),
// the log of the i-th pivot, when i == j. A block thus runs down the columns
// of L, each from its diagonal (for a 1 x 1 variance, its log). Every phi is
// the working scale of a valid theta: its V = L L' have the positive pivots
// exp(eta_i).
//
// Near the boundary a block is drawn on its own scale instead (BlockScale::
// covariance): its phi is V's distinct elements as they are, and a draw need
// not be a valid matrix (impute/parameter_draw.h says when and why).
#pragma once

#include <array>

#include "cluster/theta_layout.h"

namespace mlfs {

// phiV (n(n+1)/2) = the working scale of the matrix with distinct elements
// vechV. Returns -1, or the first row whose pivot fails quiet_cholesky's test
// (a finite number above 1e-12 times its diagonal element); phiV is then
// partly written.
int cholesky_scale_of(const double* vechV, int n, double* phiV);
// vechV (n(n+1)/2) = the distinct elements of L L' for the working scale phiV.
void matrix_of_cholesky_scale(const double* phiV, int n, double* vechV);
// G (m x m, m = n(n+1)/2, row-major) = d vechV / d phiV at phiV: row k is
// V's distinct element k, column l phiV's element l.
void cholesky_scale_jacobian(const double* phiV, int n, double* G);

// The scale each covariance block is drawn on, in the order of
// covariance_blocks: its log-Cholesky scale, or its distinct elements.
enum class BlockScale { log_cholesky, covariance };
using BlockScales = std::array<BlockScale, 3>;
inline constexpr BlockScales kLogCholeskyScales{BlockScale::log_cholesky, BlockScale::log_cholesky,
                                                BlockScale::log_cholesky};

// phi (npar) = theta (npar) on the working scale. Fails (Fault) when v2,
// sgRR or sgCC of theta is not positive definite, whatever its scale.
void to_working_scale(const ThetaLayout& layout, const double* theta, double* phi,
                      const BlockScales& scales = kLogCholeskyScales);
// theta (npar) = the parameters whose working scale is phi (npar).
void from_working_scale(const ThetaLayout& layout, const double* phi, double* theta,
                        const BlockScales& scales = kLogCholeskyScales);

// Whether v2, sgRR and sgCC of theta (npar) all pass cholesky_scale_of's
// test: a valid model.
bool is_valid_model(const ThetaLayout& layout, const double* theta);

}  // namespace mlfs
