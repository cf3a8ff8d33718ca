// One unit's log-likelihood, score and Hessian in closed form, and its
// conditional moments, at given parameter values, for the first model's
// store and the general one alike. The unit's n observed values
// are y ~ N(M alpha, S) with S = A v2 A' + E: A (n x d2) says how each value
// loads on u, M (n x nalpha) how its mean depends on alpha, and E holds
// each record's Sig at its observed outcomes. With P = S^-1, q = P (y - M
// alpha) and S linear in every covariance parameter t,
//   dL/dalpha = M' q,                 d2L/dalpha dalpha' = -M' P M,
//   dL/dt = -tr(P S_t)/2 + q' S_t q/2, d2L/dalpha dt = -M' P S_t q,
//   d2L/dt du = tr(P S_t P S_u)/2 - (S_t q)' P (S_u q),
// each S_t a sum of outer products of columns of A (v2) or of unit vectors
// at a record's outcomes (Sig). Positions follow the score of a pass:
// alpha, then the distinct elements of v2, sgRR and sgCC.
#pragma once

#include <cstddef>
#include <vector>

#include "data/unit_store.h"
#include "profile/dims.h"

namespace mlfs {

// The parameter values: alpha, v2 (d2 x d2) and each kind's Sig (nY x nY).
struct GeneralPoint {
    std::vector<double> alpha, v2, Sig[2];
};

// s (npar) = the unit's score; its Hessian is added into the upper
// triangle (column >= row) of H (npar x npar), and, when logl is given,
// *logl = -(n log 2 pi + log det S + r' S^-1 r) / 2 with r = y - M alpha.
// Returns false, with s, H and logl untouched, when the unit's covariance is
// not positive definite.
bool general_unit_score_hessian(const Dims& dm, const UnitStore& store, size_t u,
                                const GeneralPoint& pt, double* s, double* H, double* logl = nullptr);

// The unit's conditional moments given its observed values, from S alone
// (so v2 may be singular): uhat (d2) = E(u | y) = v2 A' S^-1 r; at each
// observed value of its records ro = r - A uhat, at ro_kind[record * nY +
// outcome] of the store's array of that kind (the others are not touched);
// and, when Vu (d2 x d2) is given, Var(u | y) = v2 - v2 A' S^-1 A v2.
// Returns false when S is not positive definite.
// The unit's terms of the derivatives of the REML criterion
// (fit/reml_sums.h) at the covariances of pt (its alpha is not read), for C
// (nalpha x nalpha, symmetric) the inverse of the information of alpha.
// With W = P M C M' P and S_t as above, for each covariance parameter t
// (nt of them, in the score's order after alpha):
//   F (nt blocks of nalpha x nalpha) += M' P S_t P M,
//   T (nt x nt, upper triangle)     += tr(W S_t P S_u).
// Returns false, with F and T untouched, when the unit's covariance is not
// positive definite.
bool general_unit_reml_terms(const Dims& dm, const UnitStore& store, size_t u, const GeneralPoint& pt,
                             const double* C, double* F, double* T);

bool general_unit_moments(const Dims& dm, const UnitStore& store, size_t u, const GeneralPoint& pt,
                          double* uhat, double* Vu, double* roR, double* roC);

}  // namespace mlfs
