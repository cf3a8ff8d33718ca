// The REML criterion of the whole store at given covariances, with its
// gradient and Hessian in the covariance parameters, alpha profiled out.
// With l the log-likelihood of the observed values, alpha_hat(theta) the
// GLS estimate of all mean parameters alpha (p = nalpha of them) for the
// covariances theta (v2, sgRR, sgCC) and I_alpha(theta) = sum over units of
// M_j' S_j^-1 M_j the information of alpha (which does not depend on alpha),
//   l_R(theta) = l(alpha_hat(theta), theta) - 1/2 log det I_alpha(theta)
//                + (p/2) log(2 pi),
// which is -1/2 of lme4's REML criterion (REMLcrit). l is quadratic in
// alpha, so alpha_hat is one Newton step in alpha from any alpha0:
// alpha0 + C s_alpha(alpha0) with C = I_alpha^-1. At alpha_hat the score in
// alpha is 0, so l's part of the gradient in a covariance t is l's score
// s_t there, and its Hessian the Schur complement H_tu + H_ta C H_au of the
// joint Hessian (cluster/general_hessian.h). The log-determinant's part,
// with F_t = sum_j M_j' P_j S_t P_j M_j (dI_alpha/dt = -F_t) and W_j = P_j
// M_j C M_j' P_j:
//   d/dt   (-1/2 log det I_alpha) = tr(C F_t)/2,
//   d2/dtdu(-1/2 log det I_alpha) = tr(C F_u C F_t)/2 - sum_j tr(W_j S_t P_j S_u).
// Each evaluation sums the units three times: the joint score and Hessian
// at alpha0 (for alpha_hat), again at alpha_hat, and the determinant's
// terms (for C). The units are summed in blocks fixed by their number, each
// block's units in list order, the blocks in block order: the same numbers
// on any number of threads.
#pragma once

#include <vector>

#include "fit/loglik_sums.h"

namespace mlfs {

struct RemlSums {
    double f = 0.0;            // l_R
    double loglik = 0.0;       // l at alpha_hat
    std::vector<double> alpha; // alpha_hat (nalpha)
    std::vector<double> g;     // ncov = npar - nalpha
    std::vector<double> H;     // ncov x ncov, symmetric
    std::vector<double> C;     // nalpha x nalpha: I_alpha^-1, symmetric
};

// What sum_reml returns beside the list position of a unit whose covariance
// is not positive definite.
inline constexpr long reml_ok = -1;
inline constexpr long reml_information_singular = -2;

// Fills sums at the covariances cov (ncov: the distinct elements of v2,
// sgRR and sgCC, as theta after alpha), the GLS step taken from alpha0
// (nalpha). Returns reml_ok; the list position of the first unit whose
// covariance is not positive definite; or reml_information_singular when
// I_alpha is not positive definite (the fixed effects are not identified).
long sum_reml(const Dims& dm, const UnitStore& store, WorkerPool& pool, const double* alpha0,
              const double* cov, RemlSums& sums);

}  // namespace mlfs
