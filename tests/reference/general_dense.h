// The general model's unit, the slow and obvious way: the vector of all of
// a unit's observed values is y = m + A u + e, with u ~ N(0, v2) and e the
// records' errors (block diagonal, Sig at the observed outcomes of each
// record), so y ~ N(m, A v2 A' + E). Its log-density and the conditional
// mean and covariance of u follow from that dense covariance, with none of
// the estimator's conditioning.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "support/general_data.h"

namespace mlfs {

struct DenseUnit {
    double loglik = 0.0;
    std::vector<double> uhat;  // E(u | y), d2
    std::vector<double> Vu;    // Var(u | y), d2 x d2
};

// Lower factor of the n x n positive-definite S (row-major); log det from it.
std::vector<double> dense_factor(const std::vector<double>& S, int n, double& logdet);
// x = S^-1 b from the factor L of S.
std::vector<double> dense_solve(const std::vector<double>& L, int n, std::vector<double> b);

// The unit's observed values y (n), their means m (n) under p, how each
// loads on u (A, n x d2) and their covariance S (n x n, row-major).
struct DenseValues {
    int n = 0;
    std::vector<double> y, m, A, S;
};

DenseValues dense_values(const RuntimeDims& dm, const UnitStore& store, size_t u,
                         const GeneralParams& p);

DenseUnit dense_unit(const RuntimeDims& dm, const UnitStore& store, size_t u,
                     const GeneralParams& p);

// sum_j X_j' S_j^-1 X_j (nalpha x nalpha) over the units, X_j the
// derivatives of the means of unit j's observed values in alpha and S_j
// their dense covariance: the alpha block of the information.
std::vector<double> dense_fixed_information(const RuntimeDims& dm, const UnitStore& store,
                                            const GeneralParams& p);

// The sum over the units of their log-densities.
double dense_loglik(const RuntimeDims& dm, const UnitStore& store, const GeneralParams& p);

}  // namespace mlfs
