// The model's parameters with each covariance on the scale of its lower
// Cholesky factor, on which a Newton maximisation with bounds runs: the
// factor's diagonal is bounded below by 0, so a singular covariance (a zero
// pivot) is a point of the scale itself, reached exactly at the bound.
//
// theta (npar): in the layout of cluster/theta_layout.h.
//
// phi (npar): alpha as it is; each covariance V by its lower factor L
// (V = L L') in V's own positions: the place of V's element (i, j), i <= j,
// holds L'(i, j) = L(j, i). A block thus runs down the columns of L, each
// from its diagonal element. theta is a polynomial of phi (degree 2), smooth
// everywhere, a zero or negative diagonal element of L included.
#pragma once

#include <vector>

#include "cluster/theta_layout.h"

namespace mlfs {

// Pivots of factor_of_matrix at or below this times their diagonal element
// of V (in absolute value) are zero.
constexpr double zero_pivot_tolerance = 1e-12;

// phiV (n(n+1)/2) = the lower factor of the symmetric positive semi-definite
// matrix with distinct elements vechV. A pivot s of column k whose absolute
// value is at most zero_pivot_tolerance * V(k, k) is zero: column k of L is
// then zero, its elements below the diagonal too: their residuals r(i, k),
// zero for a semi-definite V but for rounding, are dropped. Returns -1, or
// the first row i (V not semi-definite; phiV then partly written) whose
// V(i, i) is negative, whose pivot is below -zero_pivot_tolerance * V(i, i)
// or not finite, or whose residual beside a zero pivot k has
// r(i, k)^2 > zero_pivot_tolerance * V(k, k) V(i, i).
int factor_of_matrix(const double* vechV, int n, double* phiV);
// The rank of a covariance at a maximum, judged as lme4's isSingular judges
// a fit (a diagonal element of its relative covariance factor below 1e-4),
// on V's own scale: V's factor is formed with its rows taken in the order
// of the largest variance left (the diagonal pivoting of LAPACK's dpstrf),
// and it stops where every variance left, the square of the next pivot
// and more, is at most rank_tolerance^2 times V's largest variance: every
// pivot left is at most rank_tolerance times V's largest standard
// deviation. Those pivots count as 0; V is then within n times that
// variance of a matrix of the rank (its smallest eigenvalues are about
// 1e-8 of its largest or less). The Newton finish takes them to 0 exactly
// (fit/newton_loop.h); the programs, the C API and the front ends report
// the rank of this rule.
constexpr double rank_tolerance = 1e-4;
// nearV (n(n+1)/2) = V less what is left after the pivots of that rule, the
// semi-definite matrix of V's rank next to V (each element within
// rank_tolerance^2 * max V(k, k) of V's). Returns V's rank: the pivots taken;
// or -1 when V is not positive semi-definite within the tolerance.
int near_at_rank(const double* vechV, int n, double* nearV);
// The rank of near_at_rank, nearV kept to itself.
int covariance_rank(const double* vechV, int n);

// vechV (n(n+1)/2) = the distinct elements of L L' for the factor phiV.
void matrix_of_factor(const double* phiV, int n, double* vechV);
// G (m x m, m = n(n+1)/2, row-major) = d vechV / d phiV at phiV: row k is
// V's distinct element k, column l phiV's element l.
void factor_jacobian(const double* phiV, int n, double* G);

// theta (npar) = the parameters whose Cholesky scale is phi (npar).
void theta_of_phi(const ThetaLayout& layout, const double* phi, double* theta);
// phi (npar) = theta (npar) on the Cholesky scale. Fails (Fault) when v2,
// sgRR or sgCC of theta is not positive semi-definite.
void phi_of_theta(const ThetaLayout& layout, const double* theta, double* phi);
// J (npar x npar, row-major) = d theta / d phi at phi: J[k * npar + l] is
// d theta_k / d phi_l; block diagonal (the identity on alpha).
void theta_jacobian(const ThetaLayout& layout, const double* phi, double* J);
// g_phi (npar) = J' g_theta, the gradient on the Cholesky scale of a
// function whose gradient in theta at theta_of_phi(phi) is g_theta.
void gradient_to_phi(const ThetaLayout& layout, const double* phi, const double* g_theta, double* g_phi);
// H_phi (npar x npar, row-major) = J' H_theta J + sum over k of
// g_theta[k] d2 theta_k / d phi^2: the Hessian on the Cholesky scale of a
// function with gradient g_theta and Hessian H_theta (npar x npar,
// row-major, symmetric) in theta at theta_of_phi(phi).
void hessian_to_phi(const ThetaLayout& layout, const double* phi, const double* g_theta, const double* H_theta,
                    double* H_phi);
// The lower bounds of phi (npar): 0 for the diagonal elements of the
// factors of v2, sgRR and sgCC, -infinity (free) elsewhere.
std::vector<double> phi_lower_bounds(const ThetaLayout& layout);

}  // namespace mlfs
